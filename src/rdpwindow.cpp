/*
 * Turns a remote action on a device into a management API request and takes the answer to the
 * desktop. An action first records itself in pendingAction and its parameters in members, then
 * gets a client from initManageApi and sends; the routes bound in the constructor bring the answer
 * back. A session answer goes to openUrl, or to downloadConnectionFile when sessionType is the
 * connection-file type. A failure goes to handleErrorMessage, which either starts sign-in recovery
 * with the action kept, or forgets it and shows the text. A token grant drops the client and runs
 * the recorded action again, so the members must be set before the request goes out.
 */
#include "rdpwindow.h"

#include "OXCredentialReference.h"
#include "OXDeviceCredentialOptions.h"
#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXLink.h"
#include "OXManagementApi.h"
#include "OXUrlRedaction.h"
#include "apifailure.h"
#include "credentiallistmodel.h"
#include "httpdownload.h"
#include "messagebox.h"
#include "oxusersession.h"
#include "urlopener.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimer>
#include <QUrl>

using namespace Oxvel;

namespace {

// Sent as the session type by connectRDP and compared when an answer arrives: this value is what
// sends the URL to a download instead of straight to the desktop.
const QString rdpFileType = QStringLiteral("RDP_FILE");

// The text as the contents of a JSON string: quotes, backslashes and control characters
// escaped, so a role or gateway text cannot change the shape of the request.
QString jsonStringContents(const QString &text)
{
    // The text travels as a one-element array and the brackets are cut off again. For a"b the
    // array is ["a\"b"], 8 bytes, and the 4 bytes from offset 2 are a\"b. An empty text gives
    // [""], 4 bytes, and so an empty result. The cut is made on UTF-8 bytes, before decoding.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // ["..."]: the contents lie between the two quotes.
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

// The API objects hand out their texts as pointers that may be null; null reads as an empty string
// here, so callers test only for emptiness.
QString textOf(const QString *text)
{
    return text ? *text : QString();
}

} // namespace

RdpWindow::RdpWindow(QObject *parent)
    : QObject(parent)
    , m_credentialListModel(new CredentialListModel)
    , authRecovery([this] { forgetPendingAction(); }, [this] { emit showLogin(); })
{
    // A token grant has repeated the pending action on a new client, or the account has signed
    // out: an older client's answer would open a session twice, or for the previous account,
    // and its expired sign-in would end the session that has just been refreshed.
    managementApi.route(&OXManagementApi::requestDeviceSessionSignal,
                        &RdpWindow::onRequestDeviceSessionSignal,
                        &OXManagementApi::requestDeviceSessionSignalEFull,
                        &RdpWindow::onRequestDeviceSessionSignalEFull, ReplacedReply::Drop);
    managementApi.route(&OXManagementApi::requestScriptingOptionsSignal,
                        &RdpWindow::onRequestScriptingOptionsSignal,
                        &OXManagementApi::requestScriptingOptionsSignalEFull,
                        &RdpWindow::onRequestScriptingOptionsSignalEFull, ReplacedReply::Drop);
    managementApi.route(&OXManagementApi::getDeviceLinkSignal, &RdpWindow::onGetDeviceLinkSignal,
                        &OXManagementApi::getDeviceLinkSignalEFull, &RdpWindow::onGetDeviceLinkSignalEFull,
                        ReplacedReply::Drop);
    // The first model has no parent when it is made in the initializer list; from here on the
    // window owns it, as it does each later one given to setCredentialListModel.
    m_credentialListModel->setParent(this);
    auto *session = OXUserSession::GetInstance();
    // The signal's flag is ignored: a grant drops the client even when no action is pending, so
    // the next request is made on a new one.
    connect(session, &OXUserSession::tokenReceived, this, [this](bool) { repeatPendingAction(); });
    connect(session, &OXUserSession::onAuthError, this, [this](const QString &text) {
        showError(tr("Authentication error"), text);
        // With no action recorded, a later grant has nothing to repeat.
        pendingAction = None;
    });
    // Signed out: an action of this account must never replay for the next one, and the
    // client carries a token that is gone.
    connect(session, &OXUserSession::tokenInvalidated, this, [this] {
        forgetPendingAction();
        managementApi.reset();
        // The replies still owed to the retired client are dropped, so nothing will end a
        // Remote Desktop request of this account; a connection file still on its way is not
        // opened for whoever signs in next.
        for (HttpDownload *download : findChildren<HttpDownload *>(QString(), Qt::FindDirectChildrenOnly)) {
            // downloadConnectionFile makes its downloads children of this window, which is how
            // they are found here.
            download->cancelDownload();
            download->deleteLater();
        }
        // Cleared directly and not through connectionRequestLost, so signing out brings up no
        // error box.
        connectionAnswerAwaited = false;
        setIsRDPRequesting(false);
    });
}

RdpWindow::~RdpWindow() = default;

// Takes ownership by making the model a child of the window. Setting the model already in place
// keeps it and still emits the change.
void RdpWindow::setCredentialListModel(CredentialListModel *model)
{
    CredentialListModel *previous = m_credentialListModel;
    m_credentialListModel = model;
    if (model)
        model->setParent(this);
    emit credentialListModelChanged();
    // The views have moved to the new model by now; the old one goes at the next turn.
    if (previous && previous != model)
        previous->deleteLater();
}

void RdpWindow::setIsRDPRequesting(bool value)
{
    m_isRDPRequesting = value;
    emit isRDPRequestingChanged();
}

// Emits even when the number is unchanged: after a new list arrives, row 0 may stay row 0 but
// stand for another credential.
void RdpWindow::setSelectedCredential(int value)
{
    m_selectedCredential = value;
    emit selectedCredentialChanged();
}

// Keeps an existing client, so actions share one until a token grant or a sign-out resets it. Code
// that needs a client with the new sign-in must reset the old one first.
void RdpWindow::initManageApi()
{
    if (managementApi)
        return;
    // A dropped client still delivers the replies it has in flight, and frees itself after.
    managementApi.reset(OXUserSession::GetInstance()->newApiClient<OXManagementApi>());
}

// connectRDP takes its device from here, and answers with credentials for another device are
// dropped by comparing with this value.
void RdpWindow::setNodeId(int t_nodeId)
{
    nodeId = t_nodeId;
}

void RdpWindow::requestCredentials(int t_nodeId)
{
    pendingAction = RequestCredentials;
    nodeId = t_nodeId;
    // An empty list replaces the old one at once, so rows of the previous device cannot be picked
    // while the answer is on its way.
    setCredentialListModel(new CredentialListModel);
    initManageApi();
    qDebug() << "Start request credentials";
    managementApi->requestScriptingOptions(nodeId, QLocale::system().name());
}

void RdpWindow::openSession(PendingAction action, int t_nodeId, const char *name, const QString &type,
                            const QString &body)
{
    pendingAction = action;
    qDebug().noquote() << QStringLiteral("Open %1 for node id =").arg(QLatin1String(name)) << t_nodeId;
    nodeId = t_nodeId;
    initManageApi();
    // Before the request goes out, because the answer is judged by sessionType and a Connect still
    // waiting has to be given up first.
    takeSessionType(type);
    qDebug().noquote() << QStringLiteral("Start %1 request").arg(QLatin1String(name));
    managementApi->requestDeviceSession(nodeId, sessionType, body);
}

void RdpWindow::openTeamViewer(int t_nodeId)
{
    openSession(TeamViewer, t_nodeId, "TeamViewer", QStringLiteral("TEAMVIEWER"), QString());
}

void RdpWindow::openSplashtop(int t_nodeId)
{
    openSession(Splashtop, t_nodeId, "Splashtop", QStringLiteral("SPLASHTOP"), QString());
}

void RdpWindow::openOxvelConnect(int t_nodeId)
{
    openSession(RemoteTool, t_nodeId, "Oxvel Connect", QStringLiteral("OXVEL"),
                QStringLiteral("{\"nc\":{}}"));
}

// Asks for a device link, not a session, so sessionType stays as it is and a Connect answer still
// on its way can be taken. The recorded action does change: a token grant before that answer
// repeats this one and gives Connect up.
void RdpWindow::openInOxvel(int t_nodeId)
{
    pendingAction = OpenInWebDashboard;
    qDebug() << "Open in Oxvel for node id =" << t_nodeId;
    nodeId = t_nodeId;
    initManageApi();
    qDebug() << "Start Oxvel request";
    managementApi->getDeviceLink(nodeId, false);
}

// A non-zero id wins and goes in as a number; otherwise the role goes in as a quoted string. An
// empty role, or "null" in any letter case, means no credential. The piece ends in a comma and a
// space because rdpRequestBody puts it right before the next key: id 7 gives "credentialId": 7,
// and id 0 with role "NULL" gives nothing.
QString RdpWindow::credentialPiece(int credId, const QString &role)
{
    if (credId != 0)
        return QStringLiteral("\"credentialId\": %1, ").arg(credId);
    if (!role.isEmpty() && role.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("\"credentialId\": \"%1\", ").arg(jsonStringContents(role));
    return QString();
}

// The credential piece must be empty or end in a comma, as credentialPiece makes it. For id 7,
// gateway "eu", auto-provision on and no admin session the body is {"rdp": {"credentialId": 7,
// "gatewayRegion": "eu", "autoProvision": true, "connectionSettings": {"administrative_session":
// false} }}. The parts are joined with +, so a "%1" inside a gateway text is not taken for a
// placeholder.
QString RdpWindow::rdpRequestBody(const QString &credentialPiece, const QString &gateway,
                                  bool isAutoProvision, bool isAdminSession)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("{\"rdp\": {") + credentialPiece + QStringLiteral("\"gatewayRegion\": \"") +
           jsonStringContents(gateway) + QStringLiteral("\", \"autoProvision\": ") + flag(isAutoProvision) +
           QStringLiteral(", \"connectionSettings\": {\"administrative_session\": ") + flag(isAdminSession) +
           QStringLiteral("} }}");
}

// Stores its arguments so that repeatPendingAction can call it again with the same ones. The
// device is not among them: it must have been set by setNodeId or an earlier action.
void RdpWindow::connectRDP(int t_credentialIndex, bool t_isAdminSession, QString t_gateway,
                           bool t_isAutoProvision)
{
    pendingAction = ConnectRdp;
    credentialIndex = t_credentialIndex;
    isAdminSession = t_isAdminSession;
    gateway = t_gateway;
    isAutoProvision = t_isAutoProvision;
    setIsRDPRequesting(true);
    sessionType = rdpFileType;
    connectionAnswerAwaited = true;
    // Only the row's index is remembered, not its credential: a repeat looks the index up again in
    // the list installed at that time.
    const CredentialRowItem row = m_credentialListModel->atIndex(t_credentialIndex);
    const QString body =
        rdpRequestBody(credentialPiece(row.credId, row.role), t_gateway, t_isAutoProvision, t_isAdminSession);
    qDebug() << "Start RDP request for node id =" << nodeId << ", parameters:" << body;
    initManageApi();
    managementApi->requestDeviceSession(nodeId, sessionType, body);
}

void RdpWindow::openTerminal(int t_nodeId)
{
    nodeId = t_nodeId;
    openTerminalAs(USER);
}

void RdpWindow::openSystemTerminal(int t_nodeId)
{
    nodeId = t_nodeId;
    openTerminalAs(SYSTEM);
}

void RdpWindow::openPowershell(int t_nodeId)
{
    nodeId = t_nodeId;
    openPowershellAs(USER);
}

void RdpWindow::openSystemPowershell(int t_nodeId)
{
    nodeId = t_nodeId;
    openPowershellAs(SYSTEM);
}

// The user is part of the recorded action: a repeat after a token grant goes through the slot for
// that action and so asks for the same user again.
void RdpWindow::openTerminalAs(OXTerminalSessionUser user)
{
    pendingAction = user == SYSTEM ? SystemTerminal : Terminal;
    requestTerminal("Terminal", user, QString());
}

void RdpWindow::openPowershellAs(OXTerminalSessionUser user)
{
    pendingAction = user == SYSTEM ? SystemPowershell : Powershell;
    requestTerminal("Powershell", user, QStringLiteral("POWERSHELL"));
}

// Works on the nodeId its callers have stored. An empty shell leaves the field unset in the
// request, which is how Terminal differs from Powershell.
void RdpWindow::requestTerminal(const char *name, OXTerminalSessionUser user, const QString &shell)
{
    qDebug().noquote() << QStringLiteral("Open %1 for node id =").arg(QLatin1String(name)) << nodeId;
    takeSessionType(QStringLiteral("TERMINAL_WEB"));
    initManageApi();
    terminalRequest = std::make_unique<OXTerminalSessionRequest>();
    terminalRequest->setUser(user);
    if (!shell.isEmpty())
        terminalRequest->setShell(new QString(shell));
    const QString body = terminalRequest->asJson();
    qDebug().noquote() << QStringLiteral("Start %1 request").arg(QLatin1String(name))
                       << ", parameters:" << body;
    managementApi->requestDeviceSession(nodeId, sessionType, body);
}

void RdpWindow::repeatPendingAction()
{
    qDebug() << "RDPWindow.tokenReceived";
    // Must come before the switch: initManageApi keeps a client that exists, so the repeated
    // action would otherwise go out on the old one.
    managementApi.reset();
    // The dropped client's answers are dropped with it: Connect's own is taken only from the
    // repeat, and without one it never is.
    if (connectionAnswerAwaited && pendingAction != ConnectRdp)
        connectionRequestLost();
    // The stored members serve as arguments, and the repeated action records itself again, so it
    // stays pending until its answer arrives.
    switch (pendingAction) {
    case RequestCredentials:
        requestCredentials(nodeId);
        break;
    case TeamViewer:
        openTeamViewer(nodeId);
        break;
    case Splashtop:
        openSplashtop(nodeId);
        break;
    case OpenInWebDashboard:
        openInOxvel(nodeId);
        break;
    case ConnectRdp:
        connectRDP(credentialIndex, isAdminSession, gateway, isAutoProvision);
        break;
    case Terminal:
        openTerminal(nodeId);
        break;
    case SystemTerminal:
        openSystemTerminal(nodeId);
        break;
    case Powershell:
        openPowershell(nodeId);
        break;
    case SystemPowershell:
        openSystemPowershell(nodeId);
        break;
    case RemoteTool:
        openOxvelConnect(nodeId);
        break;
    default:
        break;
    }
}

// Called before a session request of another kind is sent. With Connect waiting, a TEAMVIEWER
// request ends the wait with an error, while a request for the connection file leaves it running.
void RdpWindow::takeSessionType(const QString &type)
{
    // Session answers are taken by the type asked for last: Connect's can no longer be told as
    // its own.
    if (connectionAnswerAwaited && type.compare(rdpFileType, Qt::CaseInsensitive) != 0)
        connectionRequestLost();
    sessionType = type;
}

// Leaves pendingAction alone, since it may already name the action that displaced Connect.
// Clearing the awaited flag keeps the same loss from being reported twice.
void RdpWindow::connectionRequestLost()
{
    qWarning() << "The Remote Desktop request's answer is lost";
    connectionAnswerAwaited = false;
    setIsRDPRequesting(false);
    // At the next turn: the request or repeat that made it lost goes out first.
    QTimer::singleShot(0, this, [this] { showError(tr("Error"), tr("Error occurred. Please try again.")); });
}

// An answer without a worker or without a "node_id" property is accepted, as nothing speaks
// against it. If credentials were asked for device 5 and then for 8, the answer for 5 is dropped
// and the request for 8 stays pending.
bool RdpWindow::isForTheDialogsDevice(const OXHttpRequestWorker *worker) const
{
    const QVariant device = worker ? worker->property("node_id") : QVariant();
    if (!device.isValid() || device.toInt() == nodeId)
        return true;
    qDebug() << "Credentials of device" << device.toInt() << "dropped: the dialog is for" << nodeId;
    return false;
}

// nodeId and the Connect parameters stay: the dialog still needs the device after its credentials
// have arrived.
void RdpWindow::forgetPendingAction()
{
    pendingAction = None;
    terminalRequest.reset();
}

void RdpWindow::onRequestDeviceSessionSignal(OXLink *summary)
{
    qDebug() << "Device session url received";
    forgetPendingAction();
    // Without a client there is no type to compare with, so the answer is not used in that case
    // either.
    if (!managementApi || sessionType != managementApi->currentDeviceSessionType()) {
        // Every later answer of this client fails the same test, Connect's too.
        if (connectionAnswerAwaited)
            connectionRequestLost();
        return;
    }
    const QString url = textOf(summary ? summary->getUrl() : nullptr);
    if (sessionType.compare(rdpFileType, Qt::CaseInsensitive) == 0) {
        // The answer is taken, so a session started during the download no longer counts Connect
        // as lost. The busy flag stays on until the download reports its result.
        connectionAnswerAwaited = false;
        downloadConnectionFile(url);
    } else {
        openUrl(url);
    }
}

void RdpWindow::downloadConnectionFile(const QString &url)
{
    auto *download = new HttpDownload(this);
    download->downloadLabel = QStringLiteral("RDP");
    // Whatever the URL's name, the file opens with the Remote Desktop handler, never as a
    // program.
    download->requiredSuffix = QStringLiteral(".rdp");
    connect(download, &HttpDownload::onReady, this, [this, download](const QString &fileName) {
        // Deleted at a later turn because the download is still emitting this signal.
        download->deleteLater();
        qDebug() << "RDP downloading is completed" << fileName;
        setIsRDPRequesting(false);
        UrlOpener::openFile(fileName);
    });
    connect(download, &HttpDownload::onError, this, [this, download](const QString &errorMessage) {
        download->deleteLater();
        qWarning() << "RDP downloading error" << errorMessage;
        setIsRDPRequesting(false);
        showError(tr("Error"), errorMessage);
    });
    // Last, so that the suffix rule and both handlers are in place before the transfer can report
    // anything.
    download->getData(url);
}

void RdpWindow::openUrl(const QString &url)
{
    QString reason;
    bool opened = false;
    // An empty URL never reaches the opener and gets its own reason; when the opener refuses a
    // URL, the reason stays empty and the box falls back to the general text.
    if (url.isEmpty())
        reason = tr("Received URL is empty");
    else
        opened = UrlOpener::openUrl(QUrl(url, QUrl::TolerantMode));
    if (opened)
        return;
    // A session URL carries the session's credentials in its query; the box names the URL
    // without them.
    const QString shown = Oxvel::OXUrlRedaction::shownUrl(QUrl(url, QUrl::TolerantMode));
    MessageBox::warning(tr("Unable to handle url"),
                        (reason.isEmpty() ? tr("There is no application set to open the URL") : reason) +
                            QLatin1Char(' ') + shown);
}

void RdpWindow::onGetDeviceLinkSignal(OXDeviceLink *summary)
{
    qDebug() << "Device Oxvel url received";
    pendingAction = None;
    openUrl(textOf(summary ? summary->getUrl() : nullptr));
}

void RdpWindow::onRequestDeviceSessionSignalEFull(OXHttpRequestWorker *worker,
                                                  QNetworkReply::NetworkError error_type, QString &error_str)
{
    const ApiFailure failure = ApiFailure::of(worker, error_type, error_str);
    qWarning() << "Device session error" << error_str << failure.body;
    // Done for an expired sign-in too: the dialog stops being busy, and connectRDP sets both flags
    // again when the action is repeated.
    connectionAnswerAwaited = false;
    setIsRDPRequesting(false);
    handleErrorMessage(failure);
}

void RdpWindow::onGetDeviceLinkSignalEFull(OXHttpRequestWorker *worker,
                                           QNetworkReply::NetworkError error_type, QString &error_str)
{
    const ApiFailure failure = ApiFailure::of(worker, error_type, error_str);
    qWarning() << "Device Oxvel url error" << error_str << failure.body;
    handleErrorMessage(failure);
}

void RdpWindow::onRequestScriptingOptionsSignal(OXDeviceScriptingOptions *summary)
{
    // Tested before anything changes, so a late answer for another device leaves the list and the
    // pending action untouched.
    if (!isForTheDialogsDevice(managementApi->answering()))
        return;
    pendingAction = None;
    auto *model = new CredentialListModel;
    int defaultRow = 0;
    const OXDeviceCredentialOptions *options = summary ? summary->getCredentials() : nullptr;
    if (options && options->getRoles()) {
        const QList<QString *> &roles = *options->getRoles();
        for (int i = 0; i < roles.size(); ++i) {
            const QString role = textOf(roles.at(i));
            // The role name doubles as the translation key, so a role without a translation shows
            // its raw name. Its id is 0, which makes credentialPiece send the role instead.
            model->addData({role, 0, QCoreApplication::translate("RdpWindow", role.toUtf8().constData())});
            // The preselected row is one past the role's index in the answer: found at index 1 it
            // gives 2. When the role is missing the selection is 0.
            if (role.compare(QLatin1String("SR_RDP_ACCESS"), Qt::CaseInsensitive) == 0)
                defaultRow = i + 1;
        }
    }
    if (options && options->getCredentials()) {
        for (const OXCredentialReference *credential : *options->getCredentials()) {
            if (credential)
                model->addData({QString(), credential->getId(), textOf(credential->getName())});
        }
    }
    // The list goes in before the selection, so the row number is announced when the views already
    // hold the rows it refers to.
    setCredentialListModel(model);
    setSelectedCredential(defaultRow);
}

void RdpWindow::onRequestScriptingOptionsSignalEFull(OXHttpRequestWorker *worker,
                                                     QNetworkReply::NetworkError error_type,
                                                     QString &error_str)
{
    // A late failure for another device shows no box and does not cancel the request now pending.
    if (!isForTheDialogsDevice(worker))
        return;
    const ApiFailure failure = ApiFailure::of(worker, error_type, error_str);
    qWarning() << "Scripting options error" << error_str << failure.body;
    handleErrorMessage(failure);
}

void RdpWindow::handleErrorMessage(const ApiFailure &failure)
{
    qWarning() << "handleErrorMessage" << failure.errorText << failure.error << failure.body;
    // Returns before forgetPendingAction: the action has to survive so that the token grant can
    // repeat it. Other failures are final, and the action is dropped before the box is shown.
    if (failure.authError) {
        onAuthenticationRequiredError();
        return;
    }
    forgetPendingAction();
    showError(tr("Error"), failure.message());
}

void RdpWindow::onAuthenticationRequiredError()
{
    // A renewal's grant repeats the pending action.
    authRecovery.recover();
}

void RdpWindow::showError(const QString &title, const QString &text)
{
    MessageBox::warning(title, text);
}
