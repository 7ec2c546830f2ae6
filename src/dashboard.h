#pragma once

#include "authrecovery.h"
#include "devicerowitem.h"
#include "organizationlist.h"
#include "replyrouter.h"
#include "signoutflow.h"
#include "updatecheck.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class DeviceFilterModel;
class DeviceListModel;

namespace Oxvel {
class OXAppVersionComponent;
class OXDevice;
class OXDevicesApi;
class OXDeviceSearchMatch;
class OXDeviceSearchResults;
class OXHttpRequestWorker;
class OXSystemApi;
class OXUser;
} // namespace Oxvel

// The main window's view model: the organizations and the devices of the selected one, the
// search, the error and busy state of the device list, the remote-access options of the
// hovered device, the update check and the sign-out.
struct ApiFailure;

class Dashboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DeviceFilterModel *filterList READ filterList WRITE setFilterList NOTIFY filterListChanged)
    Q_PROPERTY(bool isSmallMode READ isSmallMode WRITE setIsSmallMode NOTIFY isSmallModeChanged)
    Q_PROPERTY(bool isEndUser READ isEndUser WRITE setIsEndUser NOTIFY isEndUserChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSigningOut READ isSigningOut WRITE setIsSigningOut NOTIFY isSigningOutChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isSignInButtonVisible READ isSignInButtonVisible WRITE setIsSignInButtonVisible NOTIFY
                   isSignInButtonVisibleChanged)
    Q_PROPERTY(int windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(int windowHeight READ windowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(
        int selectedOrgIndex READ selectedOrgIndex WRITE setSelectedOrgIndex NOTIFY selectedOrgIndexChanged)
    Q_PROPERTY(int selectedOrgId READ selectedOrgId WRITE setSelectedOrgId NOTIFY selectedOrgIdChanged)
    Q_PROPERTY(QString newAppVersion READ newAppVersion WRITE setNewAppVersion NOTIFY newAppVersionChanged)
    Q_PROPERTY(QString searchString READ searchString WRITE setSearchString NOTIFY searchStringChanged)
    Q_PROPERTY(int searchResultCount READ searchResultCount WRITE setSearchResultCount NOTIFY
                   searchResultCountChanged)

public:
    // Which device request is awaited; a reply of another kind is dropped.
    enum RequestKind
    {
        None = 0,
        OrganizationDevices = 1,
        Search = 2,
    };

    explicit Dashboard(QObject *parent = nullptr);
    ~Dashboard() override;

    // Set by the start-up code right before it calls start().
    bool isStarted = false;

    OrganizationList *organizationList() { return &m_organizationList; }

    DeviceFilterModel *filterList() const { return m_filterList; }
    void setFilterList(DeviceFilterModel *model);
    DeviceListModel *listModel() const { return m_listModel; }
    void setListModel(DeviceListModel *model);
    bool isSmallMode() const { return m_isSmallMode; }
    void setIsSmallMode(bool value);
    bool isEndUser() const { return m_isEndUser; }
    void setIsEndUser(bool value);
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool value);
    bool isSigningOut() const { return m_isSigningOut; }
    void setIsSigningOut(bool value);
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString &text);
    bool isSignInButtonVisible() const { return m_isSignInButtonVisible; }
    void setIsSignInButtonVisible(bool value);
    int windowWidth() const { return m_windowWidth; }
    void setWindowWidth(int value);
    int windowHeight() const { return m_windowHeight; }
    void setWindowHeight(int value);
    int selectedOrgIndex() const { return m_selectedOrgIndex; }
    void setSelectedOrgIndex(int value);
    int selectedOrgId() const { return m_selectedOrgId; }
    void setSelectedOrgId(int value);
    QString newAppVersion() const { return m_newAppVersion; }
    void setNewAppVersion(const QString &value);
    QString searchString() const { return m_searchString; }
    void setSearchString(const QString &text);
    int searchResultCount() const { return m_searchResultCount; }
    void setSearchResultCount(int count);

    RequestKind awaitedRequest() const { return requestKind; }
    // The system client of the current grant (null before the first); the benchmarks time an
    // answer from its arrival there.
    Oxvel::OXSystemApi *systemClient() const { return systemApi.get(); }

    void handleOrgDevicesList(const QList<Oxvel::OXDevice *> &list);
    DeviceRowItem getDeviceRowItem(const Oxvel::OXDevice *device) const;
    void handleSearchDevicesList(const QList<Oxvel::OXDeviceSearchMatch *> &list);
    DeviceRowItem getSearchNodeRowItem(const Oxvel::OXDeviceSearchMatch *match) const;
    QString deviceIconByNodeClass(const QString &nodeClass) const;
    void initDevicesApi();

    // The pause after the last keystroke before a search goes out, and the wait before an open
    // device request without a cached answer shows the busy indicator.
    void setSearchPause(int ms) { searchPauseMs = ms; }
    void setBusyDelay(int ms) { busyDelayMs = ms; }
    static constexpr int SEARCH_PAUSE_MS = 300;
    static constexpr int BUSY_DELAY_MS = 1000;
    static constexpr int STARTUP_DELAY_MS = 2000;
    // The smallest main window a stored size gives (the window's own minimum).
    static constexpr int MIN_WINDOW_SIZE = 300;

signals:
    void closeAll();
    void showLogin();
    void showMainWindow();
    void showAbout();
    void aboutClosed();
    void showRDP(int nodeId);
    void filterListChanged();
    void isSmallModeChanged(bool isSmallMode);
    void isEndUserChanged(bool isEndUser);
    void isLoadingChanged(bool isLoading);
    void isSigningOutChanged(bool isSigningOut);
    void errorMessageChanged(QString errorMessage);
    void isSignInButtonVisibleChanged(bool isSignInButtonVisible);
    void searchStringChanged(QString searchString);
    void searchResultCountChanged(int searchResultCount);
    void windowWidthChanged();
    void windowHeightChanged();
    void selectedOrgIndexChanged(int selectedOrgIndex);
    void selectedOrgIdChanged(int selectedOrgId);
    void newAppVersionChanged();
    void downloadingNewAppVersion();
    void downloadingNewAppVersionCompleted();
    void showCheckUpdatesSpinner();
    void checkUpdatesCompleted(bool hasUpdates);
    void forceCheckUpdatesSpinnerClose();
    void downloadProgress(int percent);
    void managementActionsUpdated();

private slots:
    void onDevicesDetailedReceived(QList<Oxvel::OXDevice *> *output, qint64 orgId);
    void onDevicesDetailedReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                QNetworkReply::NetworkError error_type, QString &error_str,
                                                qint64 orgId);
    void onAppLatestVersionReceived(QMap<QString, Oxvel::OXAppVersionComponent *> *summary);
    void onAppLatestVersionReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                 QNetworkReply::NetworkError error_type, QString &error_str);
    void onDeviceManagementOptionsReceived(QList<QString *> *summary, int nodeId);
    void onDeviceManagementOptionsReceivedWithEFull(Oxvel::OXHttpRequestWorker *worker,
                                                    QNetworkReply::NetworkError error_type,
                                                    QString &error_str, int nodeId);
    void onUserProfileReceived(Oxvel::OXUser *output);
    void onUserProfileReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                            QNetworkReply::NetworkError error_type, QString &error_str);
    void onSearchDevicesReceived(Oxvel::OXDeviceSearchResults *summary);
    void onSearchDevicesReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);
    void onRevokeTokenReceived();
    void onRevokeTokenReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                            QNetworkReply::NetworkError error_type, QString &error_str);

public slots:
    void start();
    void onLoginCompleted();
    void signOut();
    // The sign-out of the inactivity timer and of the exit: nobody is there to answer a box,
    // so a failed revocation forgets the tokens locally.
    void signOutUnattended();
    void requestDevicesByOrg();
    void checkForUpdates();
    void downloadUpdate();
    void checkForUpdatesSpinnerClosed();
    void openOxvelDashboard();
    void aboutOxvelDesktop();
    QString appEnvUrl();
    void makeSearch(QString query);
    void showWarning(QString t_title, QString t_message);
    void openRemoteDesktop(int t_nodeId);
    void requestDeviceManagementOptions();
    void setSelectedDeviceId(int t_nodeId) { selectedDeviceId = t_nodeId; }
    void setSelectedDeviceIndex(int t_index) { selectedDeviceIndex = t_index; }
    void reload();

private:
    void handleErrorMessage(const ApiFailure &failure, bool showInList);
    void onAuthenticationRequiredError();
    // The expired sign-in of a replaced client's device list: asked again with the current
    // token while that list is still awaited (a grant does not ask for it again).
    void repeatDevicesRequest(qint64 orgId);
    QByteArray fileChecksum(const QString &fileName, QCryptographicHash::Algorithm algorithm);
    void updateAppViewMode();
    // A new organization list can put the selected organization on another row; the selected
    // row moves with it, so the column highlights the organization whose devices are shown.
    void followSelectedOrganization();
    void searchStep(const QString &query);
    // A cached list has just been shown: nothing from before hides it.
    void revealList();
    // Shows the busy indicator after the busy delay if a request of this kind is still awaited.
    void armBusyIndicator(RequestKind kind);
    // Shows an organization's rows: a new list model behind a filter model sorted by name.
    void showOrgDeviceRows(const DeviceRows &rows);
    // Shows the cached list of the organization, with the rows stored with it when there are.
    void showCachedDevices(qint64 orgId);
    // Publishes a new list model and its filter model; the models they replace are released
    // once the view has its successors.
    void publishModels(DeviceListModel *model, DeviceFilterModel *filter);
    // Forgets everything of the account that was signed in: the device cache, the selection,
    // the search, the lists and the organizations.
    void resetSession();
    // The same but the organizations.
    void forgetDevices();
    // Keeps the windows closed at start-up.
    static bool startsHidden();

    OrganizationList m_organizationList;
    ReplyRouter<Oxvel::OXSystemApi> systemApi{this};
    ReplyRouter<Oxvel::OXDevicesApi> devicesApi{this};
    AuthRecovery authRecovery;
    DeviceFilterModel *m_filterList = nullptr;
    DeviceListModel *m_listModel = nullptr;
    bool m_isSmallMode = true;
    bool m_isEndUser = false;
    bool m_isLoading = false;
    bool m_isSigningOut = false;
    QString m_errorMessage = QStringLiteral("");
    bool m_isSignInButtonVisible = false;
    int m_windowWidth = 0;
    int m_windowHeight = 0;
    QString m_newAppVersion;
    // The sign-out and the update check report by signals that the dashboard forwards.
    SignOutFlow signOutFlow{[this] { return systemApi.get(); }};
    UpdateCheck updateCheck{[this] { return systemApi.get(); }};
    int m_selectedOrgIndex = 0;
    int m_selectedOrgId = 0;
    qint64 requestedOrgId = 0;
    int selectedDeviceId = 0;
    int selectedDeviceIndex = 0;
    int lastOptionsDeviceId = 0;
    bool firstLoginPending = true;
    QString m_searchString = QStringLiteral("");
    RequestKind requestKind = None;
    int m_searchResultCount = 0;

    int searchPauseMs = SEARCH_PAUSE_MS;
    int busyDelayMs = BUSY_DELAY_MS;
    // The environment of the last grant; a grant for another one starts from nothing.
    QString grantedEnvironment;
};
