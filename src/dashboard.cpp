/*
 * Runs the main window's state: session events, user actions and service answers become the
 * models, texts and flags the view shows. A grant leads to onLoginCompleted, which replaces the
 * API clients and asks for the profile and the current list or search. requestKind,
 * requestedOrgId, m_selectedOrgId and m_searchString tell which answer is still wanted; the list
 * and search handlers drop the others, show rows through publishModels and keep copies in the
 * shared device cache. Expired sign-ins go to authRecovery, and the next grant starts the cycle
 * again. Sign-out and update checks are left to their own helpers.
 */
#include "dashboard.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXDevicesApi.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "apifailure.h"
#include "cacheddevicesmanager.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "devicelistpreparer.h"
#include "managementoptions.h"
#include "messagebox.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "urlopener.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

const QString uiGroup = QStringLiteral("UI");

OXUserSession *session()
{
    return OXUserSession::GetInstance();
}

OXUserSettings *settings()
{
    return OXUserSettings::GetInstance();
}

// A stored window size, capped by the screen: wider (or higher) than the screen gives 0.8 of it.
// A size of nothing or below (a broken or hand-edited file) would open a window no one can use.
int storedWindowSize(const QString &key, int screenSize)
{
    // On a screen 1920 wide, a missing value gives 960, a stored 2500 gives 1536 and a stored 0
    // gives MIN_WINDOW_SIZE. The minimum is applied last, so it also wins on a screen smaller than
    // itself.
    int value = settings()->intFromGroup(uiGroup, key, qRound(screenSize * 0.5));
    if (value > screenSize)
        value = int(screenSize * 0.8);
    return std::max(value, Dashboard::MIN_WINDOW_SIZE);
}

// Copies records through what writing keeps of them (their JSON object, read back as their
// text would be), so the copies outlive the API results.
template <class Record>
QList<Record *> copyRecords(const QList<Record *> &records)
{
    // The caller receives raw pointers and must hand them to an owner. Elements of the source list
    // must not be null, as each one is dereferenced.
    QList<Record *> copies;
    copies.reserve(records.size());
    for (const Record *record : records) {
        auto *copy = new Record(Oxvel::OXForReading());
        copy->fromJsonObject(record->asJsonObject());
        copies.append(copy);
    }
    return copies;
}

} // namespace

// The routes name the handlers once, although the clients behind systemApi and devicesApi are
// replaced with later grants. The ReplacedReply argument of a route says what becomes of a reply
// that a replaced client still delivers.
Dashboard::Dashboard(QObject *parent)
    : QObject(parent)
    , m_organizationList(nullptr)
    , authRecovery([this] { emit forceCheckUpdatesSpinnerClose(); }, [this] { emit showLogin(); })
{
    using Oxvel::OXDevicesApi;
    using Oxvel::OXSystemApi;
    // The profile of any grant is the same user's.
    systemApi.route(&OXSystemApi::getUserProfileSignal, &Dashboard::onUserProfileReceived,
                    &OXSystemApi::getUserProfileSignalEFull, &Dashboard::onUserProfileReceivedWithErrorFull,
                    ReplacedReply::Handle);
    // A long device list is made ready (rows, their order, the cache's copies) on the threads
    // that read it, so that the handler only hands the results over.
    systemApi.setUpEachClient([](OXSystemApi *client) {
        client->setListCompanion(&OXSystemApi::getDevicesDetailedSignal, &DeviceListPreparer::prepare,
                                 &DeviceListPreparer::join);
    });
    // A grant does not ask again for a list still awaited: a replaced client's answer may be
    // the awaited one, and its expired sign-in is asked again with the current token.
    systemApi.route(&OXSystemApi::getDevicesDetailedSignal, &Dashboard::onDevicesDetailedReceived,
                    &OXSystemApi::getDevicesDetailedSignalEFull,
                    &Dashboard::onDevicesDetailedReceivedWithErrorFull, ReplacedReply::RetryAuthErrors,
                    [this](qint64 orgId) { repeatDevicesRequest(orgId); });
    // A grant asks again for a pending check: the replaced client's failure is no news.
    systemApi.route(&OXSystemApi::getAppLatestVersionSignal, &Dashboard::onAppLatestVersionReceived,
                    &OXSystemApi::getAppLatestVersionSignalEFull,
                    &Dashboard::onAppLatestVersionReceivedWithErrorFull, ReplacedReply::DropFailures);
    // A grant repeats the search itself; the old token's expired sign-in must not end the
    // session just refreshed.
    systemApi.route(&OXSystemApi::searchDevicesSignal, &Dashboard::onSearchDevicesReceived,
                    &OXSystemApi::searchDevicesSignalEFull, &Dashboard::onSearchDevicesReceivedWithErrorFull,
                    ReplacedReply::DropAuthErrors);
    // A sign-out goes on whatever client sent its revocation.
    systemApi.route(&OXSystemApi::revokeTokenSignal, &Dashboard::onRevokeTokenReceived,
                    &OXSystemApi::revokeTokenSignalEFull, &Dashboard::onRevokeTokenReceivedWithErrorFull,
                    ReplacedReply::Handle);
    // Sent with the token of an earlier grant: its failure is no news.
    devicesApi.route(&OXDevicesApi::getDeviceManagementOptionsSignal,
                     &Dashboard::onDeviceManagementOptionsReceived,
                     &OXDevicesApi::getDeviceManagementOptionsSignalEFull,
                     &Dashboard::onDeviceManagementOptionsReceivedWithEFull, ReplacedReply::DropFailures);

    // Without a screen both sizes are 0, so storedWindowSize() ends at the minimum instead of
    // dereferencing null.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const int width = storedWindowSize(QStringLiteral("windowWidth"), available.width());
    const int height = storedWindowSize(QStringLiteral("windowHeight"), available.height());
    setWindowWidth(width);
    setWindowHeight(height);

    // The first sign-in and a later token renewal take the same path; the flag the signal carries
    // is not used.
    connect(session(), &OXUserSession::tokenReceived, this, [this](bool) {
        qDebug() << "Dashboard.tokenReceived";
        onLoginCompleted();
    });
    // The text is set before the button: setErrorMessage() hides the button when it changes the
    // text to an empty one, so the opposite order could lose it. Clearing requestKind lets the
    // next grant send its requests.
    connect(session(), &OXUserSession::onAuthError, this, [this](const QString &text) {
        setIsLoading(false);
        setErrorMessage(text);
        setIsSignInButtonVisible(true);
        requestKind = None;
    });
    // The selected row is put right first because a reloaded list may have moved it; the view mode
    // then follows from the new number of entries.
    connect(&m_organizationList, &OrganizationList::dataLoaded, this, [this] {
        followSelectedOrganization();
        updateAppViewMode();
    });
    connect(&signOutFlow, &SignOutFlow::runningChanged, this, &Dashboard::setIsSigningOut);
    connect(&signOutFlow, &SignOutFlow::signedOut, this, &Dashboard::showLogin);
    connect(&updateCheck, &UpdateCheck::newAppVersion, this, &Dashboard::setNewAppVersion);
    connect(&updateCheck, &UpdateCheck::showCheckUpdatesSpinner, this, &Dashboard::showCheckUpdatesSpinner);
    connect(&updateCheck, &UpdateCheck::checkUpdatesCompleted, this, &Dashboard::checkUpdatesCompleted);
    connect(&updateCheck, &UpdateCheck::forceCheckUpdatesSpinnerClose, this,
            &Dashboard::forceCheckUpdatesSpinnerClose);
    connect(&updateCheck, &UpdateCheck::downloadingNewAppVersion, this, &Dashboard::downloadingNewAppVersion);
    connect(&updateCheck, &UpdateCheck::downloadingNewAppVersionCompleted, this,
            &Dashboard::downloadingNewAppVersionCompleted);
    connect(&updateCheck, &UpdateCheck::downloadProgress, this, &Dashboard::downloadProgress);
    // The devices of one account must never show for the next one.
    connect(session(), &OXUserSession::tokenInvalidated, this, &Dashboard::resetSession);
}

// publishModels() installs models that have no parent, so they are freed here. The filter goes
// first because it reads from the list model.
Dashboard::~Dashboard()
{
    delete m_filterList;
    delete m_listModel;
}

bool Dashboard::startsHidden()
{
    return settings()->startsMinimized(QSystemTrayIcon::isSystemTrayAvailable());
}

// There are three ways in: no session shows the login, a live token starts the requests at once,
// and an expired token is renewed first, with the requests following when tokenReceived arrives.
// In the last two cases the window is shown or kept hidden without waiting for any answer.
void Dashboard::start()
{
    if (session()->isSessionInvalid()) {
        if (startsHidden())
            emit closeAll();
        else
            emit showLogin();
        // Without a session no profile is requested here, and it is the profile handlers that
        // otherwise set this flag, so a timer sets it.
        QTimer::singleShot(STARTUP_DELAY_MS, this, [] { settings()->startupCompleted = true; });
        return;
    }
    if (session()->isTokenAlive()) {
        qDebug() << "Token is alive";
        // A live token needs no grant, so tokenReceived is not awaited and the steps after a login
        // are called directly.
        m_organizationList.onLoginCompleted();
        onLoginCompleted();
    } else {
        qDebug() << "Token is expired";
        session()->refreshToken();
    }
    if (startsHidden())
        emit closeAll();
    else
        emit showMainWindow();
}

// Runs after every grant and at a start with a live token. The environment is compared before any
// request goes out: forgetDevices() clears the selection and requestKind, so the requests below
// are made for the new environment and not for an organization id of the old one.
void Dashboard::onLoginCompleted()
{
    const QString environment = session()->tokenEnvironmentPath();
    if (!grantedEnvironment.isEmpty() && grantedEnvironment != environment) {
        // The organization list has already started over for the new environment.
        qDebug() << "Environment changed";
        forgetDevices();
    }
    grantedEnvironment = environment;

    // The devices client is only dropped here; initDevicesApi() makes the next one when management
    // options are asked for. The system client is needed at once and is replaced directly.
    devicesApi.reset();
    systemApi.reset(session()->newApiClient<Oxvel::OXSystemApi>());
    systemApi->getUserProfile();

    // A technician's search is answered by the service and has to be sent again. An end user's
    // search only filters the loaded list, so for that user the list itself is requested.
    if (m_searchString.isEmpty() || m_isEndUser)
        requestDevicesByOrg();
    else
        makeSearch(m_searchString);

    updateCheck.repeatAfterGrant();
    // The flag is cleared only when the check is really scheduled. If the setting is off at the
    // first grant, a later grant still starts the check once the setting has been turned on.
    if (firstLoginPending && settings()->isCheckUpdateAtStart()) {
        firstLoginPending = false;
        QTimer::singleShot(STARTUP_DELAY_MS, this, &Dashboard::checkForUpdates);
    }
}

void Dashboard::resetSession()
{
    forgetDevices();
    m_organizationList.clear();
}

// Brings everything tied to the account back to its starting state. With requestKind at None, late
// list and search answers are dropped and busy timers do nothing; with the search text empty, a
// waiting searchStep() no longer finds its query. The null models at the end take the rows from
// the view.
void Dashboard::forgetDevices()
{
    qDebug() << "Forget the signed-in account's devices";
    CachedDevicesManager::GetInstance()->clear();
    requestKind = None;
    requestedOrgId = 0;
    setIsLoading(false);
    setSelectedOrgIndex(0);
    setSelectedOrgId(0);
    setSearchString(QString());
    setSearchResultCount(0);
    setErrorMessage(QString());
    publishModels(nullptr, nullptr);
}

// ---- organization devices ---------------------------------------------------------------

void Dashboard::requestDevicesByOrg()
{
    // Both the kind and the organization must match: a second call for organization 7 is skipped
    // while 7 is awaited, but a switch to 9 sends a new request at once.
    if (requestKind == OrganizationDevices && requestedOrgId == qint64(m_selectedOrgId)) {
        qDebug() << "Organization devices already requesting";
        return;
    }
    // Before the first grant there is nobody to ask; nothing is awaited, so the grant's own
    // request goes out.
    if (!systemApi) {
        qDebug() << "No client yet for the devices of org id =" << m_selectedOrgId;
        return;
    }
    qDebug() << "Start request devices with org id =" << m_selectedOrgId;
    requestKind = OrganizationDevices;
    requestedOrgId = m_selectedOrgId;

    // A cached list is shown immediately and the request still goes out, so the answer replaces it
    // with current data. The busy indicator is armed only when there is nothing to show meanwhile.
    const bool cached = CachedDevicesManager::GetInstance()->isContainForOrg(m_selectedOrgId);
    if (cached) {
        showCachedDevices(m_selectedOrgId);
        revealList();
    }
    // Leaving the search also stops a keystroke timer still waiting: searchStep() compares its
    // query with this text and returns.
    setSearchString(QString());
    setSearchResultCount(0);
    if (!cached)
        armBusyIndicator(OrganizationDevices);

    // Id 0 stands for no particular organization and leaves the condition out; id 7 gives
    // "type=AGENT AND org=7".
    const QString df = m_selectedOrgId != 0 ? QStringLiteral("type=AGENT AND org=%1").arg(m_selectedOrgId)
                                            : QStringLiteral("type=AGENT");
    systemApi->getDevicesDetailed(df, QStringLiteral("expand=opt"), m_selectedOrgId, 0, 0);
}

void Dashboard::onDevicesDetailedReceived(QList<Oxvel::OXDevice *> *output, qint64 orgId)
{
    qDebug() << "Devices response for org id:" << orgId;
    // A search or a reset since the request has changed requestKind, and this answer must not
    // replace what is shown now.
    if (requestKind != OrganizationDevices)
        return;
    // requestKind stays as it is here, because the request for the organization selected now may
    // still be out.
    if (orgId != qint64(m_selectedOrgId)) {
        qDebug() << "Ignore response. Selected other organization" << m_selectedOrgId;
        return;
    }
    requestKind = None;
    setIsLoading(false);
    // Copies the list of pointers only; the records still belong to the API result and are freed
    // with it, which is why the cache is given copies.
    const QList<Oxvel::OXDevice *> devices = output != nullptr ? *output : QList<Oxvel::OXDevice *>();
    qDebug() << "Devices count =" << devices.size();
    if (devices.isEmpty()) {
        setErrorMessage(tr("No devices"));
        return;
    }
    // The reading of a long answer has made the rows and the copies already; a list read here
    // (or handed over directly) is made ready now.
    const Oxvel::OXSystemApi *client = systemApi.delivering();
    PreparedDeviceList prepared(devices, client != nullptr ? client->answeringParts()
                                                           : QVector<std::shared_ptr<void>>());
    showOrgDeviceRows(prepared.rows());
    // The cache keeps the rows with the copies: a reselection shows them again as they are.
    CachedDevicesManager::GetInstance()->setDevicesForOrg(m_selectedOrgId, prepared.takeCopies(),
                                                          prepared.rows());
    setErrorMessage(QString());
}

// Builds rows without an order by name, so showOrgDeviceRows() skips useOrder() and leaves the
// ordering to the filter model.
void Dashboard::handleOrgDevicesList(const QList<Oxvel::OXDevice *> &list)
{
    DeviceRows rows;
    rows.rows.reserve(list.size());
    for (const Oxvel::OXDevice *device : list)
        rows.rows.append(getDeviceRowItem(device));
    showOrgDeviceRows(rows);
}

void Dashboard::showCachedDevices(qint64 orgId)
{
    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    const QList<Oxvel::OXDevice *> devices = cache->getDevicesForOrg(orgId);
    const DeviceRows rows = cache->rowsForOrg(orgId);
    // Equal counts are the test that the stored rows cover the stored devices. With 12 devices and
    // no rows, for example, the rows are built again from the devices.
    if (rows.rows.size() == devices.size())
        showOrgDeviceRows(rows);
    else
        handleOrgDevicesList(devices);
}

void Dashboard::showOrgDeviceRows(const DeviceRows &rows)
{
    auto *model = new DeviceListModel();
    model->setRows(rows.rows);
    setSelectedOrgIndex(m_selectedOrgIndex);
    auto *filter = new DeviceFilterModel(nullptr);
    filter->setSourceModel(model);
    filter->setFilterRole(DeviceListModel::DisplayNameRole);
    filter->setSortRole(DeviceListModel::DisplayNameRole);
    // The order by name made with the rows spares the sort its text comparisons.
    if (!rows.byName.isEmpty())
        filter->useOrder(rows.byName);
    filter->setSortOrder(false);
    publishModels(model, filter);
}

DeviceRowItem Dashboard::getDeviceRowItem(const Oxvel::OXDevice *device) const
{
    return DeviceRowItem::fromDevice(*device);
}

DeviceRowItem Dashboard::getSearchNodeRowItem(const Oxvel::OXDeviceSearchMatch *match) const
{
    return DeviceRowItem::fromSearchMatch(*match);
}

QString Dashboard::deviceIconByNodeClass(const QString &nodeClass) const
{
    return DeviceRowItem::iconForNodeClass(nodeClass);
}

// Replaces both models as a pair; null for both empties the view. The list model is set first
// because only setFilterList() emits a signal, and whoever reacts to it must already find the
// matching list model. The old objects are released through deleteLater(), so code still running
// on them in this event can finish.
void Dashboard::publishModels(DeviceListModel *model, DeviceFilterModel *filter)
{
    DeviceFilterModel *oldFilter = m_filterList;
    DeviceListModel *oldModel = m_listModel;
    setListModel(model);
    setFilterList(filter);
    // The view has switched to the new model during setFilterList; the old pair can go.
    if (oldFilter != nullptr && oldFilter != filter)
        oldFilter->deleteLater();
    if (oldModel != nullptr && oldModel != model)
        oldModel->deleteLater();
}

void Dashboard::revealList()
{
    // A text left from the list shown before ("No devices", a failure) would hide the cached
    // list just shown; a sign-in the session asked for stays in front.
    if (!m_isSignInButtonVisible)
        setErrorMessage(QString());
}

void Dashboard::armBusyIndicator(RequestKind kind)
{
    // Precise: a coarse timer may fire a little early, showing the indicator for an answer that
    // came within the delay.
    QTimer::singleShot(busyDelayMs, Qt::PreciseTimer, this, [this, kind] {
        // An answer within the delay has set requestKind to None, and a request of another kind
        // has changed it; in both cases the indicator stays off.
        if (requestKind == kind)
            setIsLoading(true);
    });
}

// ---- search -----------------------------------------------------------------------------

void Dashboard::makeSearch(QString query)
{
    // Set before anything is scheduled, since this text is what the timers and the search answer
    // are compared with.
    m_searchString = query;
    // An end user's devices are all in the loaded list, so the text filters it locally, with no
    // pause and no request. Before the first list there is no filter model and nothing to count.
    if (m_isEndUser) {
        if (m_filterList != nullptr) {
            m_filterList->setFilterString(query);
            setSearchResultCount(m_filterList->rowCount(QModelIndex()));
        }
        return;
    }
    if (query.isEmpty()) {
        requestDevicesByOrg();
        return;
    }
    // Each keystroke starts a timer of its own. Typing "a" and then "ab" within the pause makes
    // two, but the first finds "ab" as the current text and returns, so one search is sent.
    QTimer::singleShot(searchPauseMs, Qt::PreciseTimer, this, [this, query] { searchStep(query); });
}

void Dashboard::searchStep(const QString &query)
{
    // A newer keystroke has changed the text; its own timer acts for it.
    if (query.compare(m_searchString, Qt::CaseInsensitive) != 0)
        return;
    if (!systemApi) {
        qDebug() << "No client yet for the search";
        return;
    }
    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    const bool cached = cache->isContainForSearch(query);
    if (cached) {
        // The records stay with the cache; they are read only while the rows are built from them.
        const QList<Oxvel::OXDeviceSearchMatch *> hits = cache->getDevicesForSearch(query);
        handleSearchDevicesList(hits);
        revealList();
        setSearchResultCount(hits.size());
    } else {
        setSearchResultCount(0);
    }
    // From here on an organization list still under way is ignored when it arrives, so it cannot
    // replace the search results.
    requestKind = Search;
    systemApi->searchDevices(query, 0, QStringLiteral("opt"));
    if (!cached)
        armBusyIndicator(Search);
}

void Dashboard::onSearchDevicesReceived(Oxvel::OXDeviceSearchResults *summary)
{
    if (requestKind != Search || summary == nullptr)
        return;
    // The answer names the query it belongs to. If "srv" is answered after the text became "srv1",
    // it is dropped and requestKind stays Search for the later answer. A missing query counts as
    // empty text.
    const QString *query = summary->getQuery();
    if ((query != nullptr ? *query : QString()).compare(m_searchString, Qt::CaseInsensitive) != 0)
        return;
    requestKind = None;
    setIsLoading(false);
    const QList<Oxvel::OXDeviceSearchMatch *> hits =
        summary->getDevices() != nullptr ? *summary->getDevices() : QList<Oxvel::OXDeviceSearchMatch *>();
    qDebug() << "Search response for" << m_searchString << hits.size() << "devices";
    setSearchResultCount(hits.size());
    if (hits.isEmpty()) {
        setErrorMessage(tr("No devices"));
        return;
    }
    handleSearchDevicesList(hits);
    // The hits are freed with the API result, so the cache needs records of its own. They are
    // filed under the current text, which equals the answered query except perhaps in case.
    CachedDevicesManager::GetInstance()->setDevicesForSearch(m_searchString, copyRecords(hits));
    setErrorMessage(QString());
}

void Dashboard::handleSearchDevicesList(const QList<Oxvel::OXDeviceSearchMatch *> &list)
{
    QVector<DeviceRowItem> rows;
    rows.reserve(list.size());
    for (const Oxvel::OXDeviceSearchMatch *match : list)
        rows.append(getSearchNodeRowItem(match));
    auto *model = new DeviceListModel();
    model->setRows(std::move(rows));
    auto *filter = new DeviceFilterModel(nullptr);
    filter->setSourceModel(model);
    publishModels(model, filter);
}

void Dashboard::onSearchDevicesReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                     QNetworkReply::NetworkError error_type,
                                                     QString &error_str)
{
    if (requestKind != Search)
        return;
    qWarning() << "Search devices response error:" << error_str;
    handleErrorMessage(ApiFailure::of(worker, error_type, error_str), true);
}

// ---- errors and re-authentication -------------------------------------------------------

void Dashboard::onDevicesDetailedReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                       QNetworkReply::NetworkError error_type,
                                                       QString &error_str, qint64 orgId)
{
    if (requestKind != OrganizationDevices)
        return;
    qWarning() << "Error for org =" << orgId << ":" << error_str;
    // A failure for an organization the user has since left must neither end the wait for the
    // current one nor open an error box.
    if (orgId != requestedOrgId)
        return;
    handleErrorMessage(ApiFailure::of(worker, error_type, error_str), true);
}

// Repeats a list request after a replaced client's sign-in failure, provided that list is still
// awaited. requestKind must be cleared first, or requestDevicesByOrg() would take the call for a
// duplicate and send nothing.
void Dashboard::repeatDevicesRequest(qint64 orgId)
{
    if (requestKind != OrganizationDevices || orgId != requestedOrgId)
        return;
    requestKind = None;
    requestDevicesByOrg();
}

// Common end of failed requests. An expired sign-in shows no message and goes to the renewal
// instead; other failures open an error box and, with showInList, also end the wait and put the
// text in place of the list.
void Dashboard::handleErrorMessage(const ApiFailure &failure, bool showInList)
{
    qWarning() << "handleErrorMessage" << failure.errorText << failure.error << failure.body;
    if (failure.authError) {
        onAuthenticationRequiredError();
        return;
    }
    // A failed update check leaves an awaited device list or search alone.
    if (showInList) {
        requestKind = None;
        setIsLoading(false);
    }
    const QString message = failure.message();
    if (showInList)
        setErrorMessage(message);
    // The box comes last, so the awaited request and the loading flag are already settled if
    // events are handled while it is open.
    MessageBox::critical(tr("Error"), message);
}

void Dashboard::onAuthenticationRequiredError()
{
    // With nothing marked as awaited, the grant that follows asks for the list again instead of
    // treating it as already requested.
    requestKind = None;
    authRecovery.recover();
}

void Dashboard::showWarning(QString t_title, QString t_message)
{
    MessageBox::warning(t_title, t_message);
}

// ---- user profile and view mode ---------------------------------------------------------

void Dashboard::onUserProfileReceived(Oxvel::OXUser *output)
{
    if (output != nullptr) {
        const QString *type = output->getUserType();
        session()->setUserType(type != nullptr ? *type : QString());
        session()->setUserId(output->getId());
    } else {
        session()->setUserType(QString());
    }
    settings()->startupCompleted = true;
    // The comparison is exact: only "TECHNICIAN" gets the search by the service, and other types
    // get the local filter.
    setIsEndUser(session()->getUserType() != QLatin1String("TECHNICIAN"));
    qDebug() << "User profile response: userType =" << session()->getUserType();
    updateAppViewMode();
}

void Dashboard::onUserProfileReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                   QNetworkReply::NetworkError error_type, QString &error_str)
{
    qWarning() << "User profile response error:" << error_str
               << ApiFailure::of(worker, error_type, error_str).body;
    // Set on failure as on success, so a profile that cannot be read does not leave the startup
    // unfinished.
    settings()->startupCompleted = true;
    session()->setUserType(QString());
    // Without a profile the user is treated as a technician, which keeps small mode off whatever
    // the number of organizations.
    setIsEndUser(false);
    updateAppViewMode();
}

// The selection is held by id, and the row is derived from it. If a reload moves organization 7
// from row 2 to row 4, the index becomes 4 while the id and the shown devices stay. An id no
// longer in the list leaves both values alone.
void Dashboard::followSelectedOrganization()
{
    const QVector<OrgItem> items = m_organizationList.items();
    if (m_selectedOrgIndex >= 0 && m_selectedOrgIndex < items.size() &&
        items.at(m_selectedOrgIndex).id == m_selectedOrgId)
        return;
    for (int row = 0; row < items.size(); ++row) {
        if (items.at(row).id == m_selectedOrgId) {
            setSelectedOrgIndex(row);
            return;
        }
    }
}

void Dashboard::updateAppViewMode()
{
    // An end user with two list entries gets the small window; a third entry, or a technician,
    // gives the extended one.
    setIsSmallMode(m_isEndUser && m_organizationList.items().size() < 3);
}

// ---- update check, sign-out and remote access: completed by their own changes ----------

void Dashboard::signOut()
{
    signOutFlow.start(true);
}

void Dashboard::signOutUnattended()
{
    signOutFlow.start(false);
}

// The reply arrives here because the client's routes belong to the dashboard. It is passed on to
// the flow, which reports back through runningChanged and signedOut.
void Dashboard::onRevokeTokenReceived()
{
    signOutFlow.revoked();
}

void Dashboard::onRevokeTokenReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                   QNetworkReply::NetworkError error_type, QString &error_str)
{
    Q_UNUSED(worker)
    Q_UNUSED(error_type)
    // Any failure, an expired sign-in too, is the sign-out's to answer.
    signOutFlow.revocationFailed(error_str);
}

void Dashboard::checkForUpdates()
{
    updateCheck.check();
}

void Dashboard::downloadUpdate()
{
    updateCheck.download();
}

void Dashboard::checkForUpdatesSpinnerClosed()
{
    updateCheck.windowClosed();
}

void Dashboard::onAppLatestVersionReceived(QMap<QString, Oxvel::OXAppVersionComponent *> *summary)
{
    // The outcome returns through the updateCheck signals that the constructor forwards to the
    // view.
    updateCheck.versionReceived(summary);
}

void Dashboard::onAppLatestVersionReceivedWithErrorFull(Oxvel::OXHttpRequestWorker *worker,
                                                        QNetworkReply::NetworkError error_type,
                                                        QString &error_str)
{
    qWarning() << "Check updates response error:" << error_str;
    // The sign-in case is told apart first because only it keeps the check alive; any other
    // failure ends it with a message for the user.
    const ApiFailure failure = ApiFailure::of(worker, error_type, error_str);
    if (failure.authError) {
        // The check stays pending: the renewal's grant asks again.
        handleErrorMessage(failure, false);
        return;
    }
    updateCheck.versionFailed(failure.message());
}

QByteArray Dashboard::fileChecksum(const QString &fileName, QCryptographicHash::Algorithm algorithm)
{
    return UpdateCheck::fileChecksum(fileName, algorithm);
}

void Dashboard::openRemoteDesktop(int t_nodeId)
{
    qDebug() << "Open Remote Desktop for node id =" << t_nodeId;
    emit showRDP(t_nodeId);
}

void Dashboard::requestDeviceManagementOptions()
{
    // Repeated calls for the device asked about last send nothing. The id is noted when the
    // request goes out, not when it is answered.
    if (selectedDeviceId == lastOptionsDeviceId)
        return;
    initDevicesApi();
    devicesApi->getDeviceManagementOptions(selectedDeviceId);
    lastOptionsDeviceId = selectedDeviceId;
}

void Dashboard::initDevicesApi()
{
    // An existing client is kept until onLoginCompleted() drops it, so requests between two grants
    // share one.
    if (devicesApi)
        return;
    devicesApi.reset(session()->newApiClient<Oxvel::OXDevicesApi>());
}

void Dashboard::onDeviceManagementOptionsReceived(QList<QString *> *summary, int nodeId)
{
    // An answer for a device that is no longer selected is dropped, as is one that arrives after
    // the models were taken away.
    if (nodeId != selectedDeviceId || !m_listModel)
        return;
    // The options go into the row of their own device: the pointer may have moved the current
    // row on while the request was out.
    for (int row = 0; row < m_listModel->rowCount(); ++row) {
        const QModelIndex index = m_listModel->index(row);
        if (m_listModel->data(index, DeviceListModel::NodeIdRole).toInt() != nodeId)
            continue;
        // The signal goes out only if the model accepted the value. The search ends at the first
        // row with this node id.
        if (m_listModel->setData(index, ManagementOptions::normalized(summary),
                                 DeviceListModel::ManagementOptionsRole))
            emit managementActionsUpdated();
        return;
    }
}

void Dashboard::onDeviceManagementOptionsReceivedWithEFull(Oxvel::OXHttpRequestWorker *worker,
                                                           QNetworkReply::NetworkError error_type,
                                                           QString &error_str, int nodeId)
{
    qWarning() << "Error getting device" << nodeId << "management options:" << error_str;
    // Other failures are only logged, without a box. An expired sign-in still has to start the
    // renewal.
    if (ApiFailure::of(worker, error_type, error_str).authError)
        onAuthenticationRequiredError();
}

// ---- small accessors --------------------------------------------------------------------

void Dashboard::openOxvelDashboard()
{
    const QString url = session()->environmentPath();
    qDebug() << "Open url:" << url;
    UrlOpener::openUrl(QUrl(url, QUrl::TolerantMode));
}

QString Dashboard::appEnvUrl()
{
    return session()->environmentPath();
}

void Dashboard::aboutOxvelDesktop()
{
    emit showAbout();
}

void Dashboard::reload()
{
    // Sends nothing if the same organization's list is already awaited. The organization list is
    // reloaded in any case, and its dataLoaded signal corrects the selected row afterwards.
    requestDevicesByOrg();
    m_organizationList.reload();
}

void Dashboard::setFilterList(DeviceFilterModel *model)
{
    m_filterList = model;
    emit filterListChanged();
}

void Dashboard::setListModel(DeviceListModel *model)
{
    // No signal is emitted here; the change becomes visible with the setFilterList() call that
    // follows in publishModels().
    m_listModel = model;
}

void Dashboard::setIsSmallMode(bool value)
{
    m_isSmallMode = value;
    emit isSmallModeChanged(value);
    qDebug() << "App mode is" << (value ? "small" : "extended");
}

void Dashboard::setIsEndUser(bool value)
{
    m_isEndUser = value;
    emit isEndUserChanged(value);
    qDebug() << "User is" << (value ? "END" : "TECHNICIAN");
}

void Dashboard::setIsLoading(bool value)
{
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

void Dashboard::setIsSigningOut(bool value)
{
    m_isSigningOut = value;
    emit isSigningOutChanged(value);
}

void Dashboard::setErrorMessage(const QString &text)
{
    // Logged before the comparison, so a repeated failure with the same text still leaves a line
    // each time.
    if (!text.isEmpty())
        qWarning() << "Error:" << text;
    if (text == m_errorMessage)
        return;
    m_errorMessage = text;
    emit errorMessageChanged(text);
    // The sign-in button belongs to the message it came with and goes when that text is cleared.
    // If the text was already empty, the early return leaves the button as it is.
    if (text.isEmpty())
        setIsSignInButtonVisible(false);
}

void Dashboard::setIsSignInButtonVisible(bool value)
{
    m_isSignInButtonVisible = value;
    emit isSignInButtonVisibleChanged(value);
}

void Dashboard::setWindowWidth(int value)
{
    if (value == m_windowWidth)
        return;
    m_windowWidth = value;
    // Stored on every change, including the constructor's call, so a size that storedWindowSize()
    // had to correct can replace the broken one in the settings.
    settings()->putValueInGroup(uiGroup, QStringLiteral("windowWidth"), value);
    emit windowWidthChanged();
}

void Dashboard::setWindowHeight(int value)
{
    if (value == m_windowHeight)
        return;
    m_windowHeight = value;
    settings()->putValueInGroup(uiGroup, QStringLiteral("windowHeight"), value);
    emit windowHeightChanged();
}

void Dashboard::setSelectedOrgIndex(int value)
{
    qDebug() << "Set selected Organization index =" << value;
    if (value == m_selectedOrgIndex)
        return;
    m_selectedOrgIndex = value;
    emit selectedOrgIndexChanged(value);
}

// Only stores and announces the id; no devices are requested here. A list still under way for the
// previous organization is dropped by onDevicesDetailedReceived(), which compares against this
// value.
void Dashboard::setSelectedOrgId(int value)
{
    qDebug() << "Set selected Organization Id =" << value;
    if (value == m_selectedOrgId)
        return;
    m_selectedOrgId = value;
    emit selectedOrgIdChanged(value);
}

void Dashboard::setNewAppVersion(const QString &value)
{
    m_newAppVersion = value;
    emit newAppVersionChanged();
}

void Dashboard::setSearchString(const QString &text)
{
    // Announced even when the text is the same, unlike the selection setters above, so a listener
    // can be called without a real change.
    m_searchString = text;
    emit searchStringChanged(text);
}

void Dashboard::setSearchResultCount(int count)
{
    m_searchResultCount = count;
    emit searchResultCountChanged(count);
}
