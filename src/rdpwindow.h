#pragma once

#include "OXHttpRequest.h"
#include "OXManagementApi.h"
#include "OXTerminalSessionRequest.h"
#include "authrecovery.h"
#include "replyrouter.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CredentialListModel;

namespace Oxvel {
class OXDeviceLink;
class OXDeviceScriptingOptions;
class OXLink;
} // namespace Oxvel

// The remote-session launcher: turns a remote action on a device into one request of the
// management API and hands the answer's URL to the desktop; for Remote Desktop it downloads the
// connection file first and opens that. It remembers the action it started and repeats it after
// the next token grant, so an action refused for an expired sign-in completes after a refresh.
// It also carries the Remote Desktop dialog's credential list and busy flag.
class RdpWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CredentialListModel *credentialListModel READ credentialListModel WRITE setCredentialListModel
                   NOTIFY credentialListModelChanged)
    Q_PROPERTY(
        bool isRDPRequesting READ isRDPRequesting WRITE setIsRDPRequesting NOTIFY isRDPRequestingChanged)
    Q_PROPERTY(int selectedCredential READ selectedCredential WRITE setSelectedCredential NOTIFY
                   selectedCredentialChanged)

public:
    enum PendingAction
    {
        None = 0,
        RequestCredentials = 1,
        TeamViewer = 2,
        Splashtop = 3,
        OpenInWebDashboard = 4,
        ConnectRdp = 5,
        Terminal = 6,
        SystemTerminal = 7,
        Powershell = 8,
        SystemPowershell = 9,
        RemoteTool = 10,
    };

    explicit RdpWindow(QObject *parent = nullptr);
    ~RdpWindow() override;

    CredentialListModel *credentialListModel() const { return m_credentialListModel; }
    void setCredentialListModel(CredentialListModel *model);
    bool isRDPRequesting() const { return m_isRDPRequesting; }
    void setIsRDPRequesting(bool value);
    int selectedCredential() const { return m_selectedCredential; }
    void setSelectedCredential(int value);

    // The action repeated after the next token grant (PendingAction).
    int pendingActionCode() const { return pendingAction; }

    // The body of a Remote Desktop session request; texts go in as JSON string contents.
    static QString rdpRequestBody(const QString &credentialPiece, const QString &gateway,
                                  bool isAutoProvision, bool isAdminSession);
    // The "credentialId" piece of that body for a credential row (empty for none).
    static QString credentialPiece(int credId, const QString &role);

signals:
    void credentialListModelChanged();
    void selectedCredentialChanged();
    void isRDPRequestingChanged();
    void showLogin();

public slots:
    void setNodeId(int t_nodeId);
    void requestCredentials(int t_nodeId);
    void openTeamViewer(int t_nodeId);
    void openSplashtop(int t_nodeId);
    void openOxvelConnect(int t_nodeId);
    void openInOxvel(int t_nodeId);
    void connectRDP(int t_credentialIndex, bool t_isAdminSession, QString t_gateway, bool t_isAutoProvision);
    void openTerminal(int t_nodeId);
    void openSystemTerminal(int t_nodeId);
    void openPowershell(int t_nodeId);
    void openSystemPowershell(int t_nodeId);

private slots:
    void onRequestDeviceSessionSignal(Oxvel::OXLink *summary);
    void onRequestDeviceSessionSignalEFull(Oxvel::OXHttpRequestWorker *worker,
                                           QNetworkReply::NetworkError error_type, QString &error_str);
    void onGetDeviceLinkSignal(Oxvel::OXDeviceLink *summary);
    void onGetDeviceLinkSignalEFull(Oxvel::OXHttpRequestWorker *worker,
                                    QNetworkReply::NetworkError error_type, QString &error_str);
    void onRequestScriptingOptionsSignal(Oxvel::OXDeviceScriptingOptions *summary);
    void onRequestScriptingOptionsSignalEFull(Oxvel::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);

private:
    void initManageApi();
    void openSession(PendingAction action, int t_nodeId, const char *name, const QString &type,
                     const QString &body);
    void openTerminalAs(Oxvel::OXTerminalSessionUser user);
    void openPowershellAs(Oxvel::OXTerminalSessionUser user);
    void requestTerminal(const char *name, Oxvel::OXTerminalSessionUser user, const QString &shell);
    void openUrl(const QString &url);
    void downloadConnectionFile(const QString &url);
    void handleErrorMessage(const ApiFailure &failure);
    void onAuthenticationRequiredError();
    void repeatPendingAction();
    // The answer to Connect will never be taken: the dialog stops waiting, with the error.
    void connectionRequestLost();
    void takeSessionType(const QString &type);
    // An answer of the credentials request is for the device the dialog is for.
    bool isForTheDialogsDevice(const Oxvel::OXHttpRequestWorker *worker) const;
    void forgetPendingAction();
    void showError(const QString &title, const QString &text);

    ReplyRouter<Oxvel::OXManagementApi> managementApi{this};
    CredentialListModel *m_credentialListModel = nullptr;
    int m_selectedCredential = 0;
    bool m_isRDPRequesting = false;
    // The session request of Connect is out and its answer not yet taken.
    bool connectionAnswerAwaited = false;
    QString sessionType;
    int pendingAction = None;
    int nodeId = 0;
    int credentialIndex = 0;
    bool isAdminSession = false;
    QString gateway;
    bool isAutoProvision = false;
    std::unique_ptr<Oxvel::OXTerminalSessionRequest> terminalRequest;
    AuthRecovery authRecovery;
};
