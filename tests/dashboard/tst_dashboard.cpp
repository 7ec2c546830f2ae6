#include "OXApiClient.h"
#include "OXDevice.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "dashboardtestutil.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "messagebox.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include "fakeservice.h"
#include "keychainmanager.h"
#include "testsupport/keyring.h"
#include "testsupport/logcapture.h"
#include "testsupport/realmessagebox.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

using OxvelTest::FakeReply;
using OxvelTest::FakeRequest;

namespace {

constexpr int noneStored = std::numeric_limits<int>::min();

QStringList names(const QAbstractItemModel *model)
{
    QStringList out;
    for (int i = 0; model != nullptr && i < model->rowCount(); ++i)
        out.append(model->index(i, 0).data(DeviceListModel::DisplayNameRole).toString());
    return out;
}

// What every shown row says, in the order shown.
QStringList shownRows(const QAbstractItemModel *model)
{
    QStringList out;
    for (int i = 0; model != nullptr && i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        QStringList fields;
        for (int role = DeviceListModel::DisplayNameRole; role < DeviceListModel::ManagementOptionsRole;
             ++role)
            fields.append(index.data(role).toString());
        fields.append(
            index.data(DeviceListModel::ManagementOptionsRole).toStringList().join(QLatin1Char('|')));
        out.append(fields.join(QLatin1Char(';')));
    }
    return out;
}

// The rows stored with an organization's cached list, as the list shows them by name.
QStringList cachedRows(qint64 orgId)
{
    DeviceListModel model;
    model.setRows(CachedDevicesManager::GetInstance()->rowsForOrg(orgId).rows);
    DeviceFilterModel filter;
    filter.setSourceModel(&model);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    filter.setSortOrder(false);
    return shownRows(&filter);
}

FakeReply held()
{
    FakeReply reply;
    reply.status = 0;
    reply.holdOpen = true;
    reply.failOnce = true;
    return reply;
}

FakeReply delayed(int ms)
{
    FakeReply reply;
    reply.status = 0;
    reply.delayMs = ms;
    reply.failOnce = true;
    return reply;
}

} // namespace

// The dashboard's view model against the fake service: the organization devices, the search,
// the errors and the re-authentication.
class TestDashboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowSize_data();
    void windowSize();
    void windowHeightBelowTheMinimum();
    void organizationDevices();
    void cachedListShowsAtOnceAsItWasShown_data();
    void cachedListShowsAtOnceAsItWasShown();
    void handlerGivenAListDirectly();
    void staleOrganizationReplies();
    void busyIndicator();
    void cachedListHidesNoEarlierText();
    void realDelays();
    void searchPause();
    void searchReplies();
    void staleSearchReply();
    void endUserFiltersLocally();
    void viewMode();
    void selectionFollowsItsOrganization();
    void expiredSignInRefreshesThenRepeats();
    void secondExpiredSignInShowsLogin();
    void oldTokensExpiredSignInAfterRefresh();
    void expiredSignInWhileRefreshRuns();
    void otherErrors_data();
    void otherErrors();
    void signInFailureFromSession();
    void realMessageBoxShowsPlainText();
    void realMessageBoxStaysOnScreen();
    void sessionEndForgetsEverything();
    void requestBeforeFirstGrant();
    void nonProductionEnvironment();
    void startShowsOneWindow();

private:
    // With the test's own delays, or with the application's.
    Dashboard *signedIn(bool realDelays = false);
    QList<FakeRequest> deviceRequests() const { return service.requests("/v2/devices-detailed"); }
    QList<FakeRequest> searchRequests() const { return service.requests("/v2/devices/search"); }

    std::optional<OxvelTest::LogCapture> capture;
    OxvelTest::FakeService service;
    std::unique_ptr<Dashboard> dashboard;
    QList<MessageBox::Request> boxes;
    qint64 now = 0;
};

void TestDashboard::initTestCase()
{
    capture.emplace();
    now = QDateTime::currentMSecsSinceEpoch();
    OXUserSession::GetInstance()->setClock([this] { return now; });
    QVERIFY(DashboardTest::startService(service));
    DashboardTest::answerMessageBoxes(boxes);
}

void TestDashboard::cleanupTestCase()
{
    capture.reset();
}

void TestDashboard::init()
{
    // Each case starts well clear of the last refresh (a refresh is allowed once per 10 s).
    now += 60000;
    service.clearScripts();
    service.setData(OxvelTest::FakeData::demo());
    service.clearRequests();
    CachedDevicesManager::GetInstance()->clear();
    boxes.clear();
    capture->clear();
}

void TestDashboard::cleanup()
{
    dashboard.reset();
    service.releaseHeld();
    DashboardTest::useService(service);
}

// A dashboard after a first grant, with the list of "All" shown.
Dashboard *TestDashboard::signedIn(bool realDelays)
{
    dashboard = std::make_unique<Dashboard>();
    if (!realDelays) {
        dashboard->setSearchPause(20);
        // Only the busy indicator's own case drives it: a timer of this list's request would
        // otherwise show it in the middle of a later one.
        dashboard->setBusyDelay(60000);
    }
    QSignalSpy listed(dashboard.get(), &Dashboard::filterListChanged);
    DashboardTest::grantTokens(service);
    if (!QTest::qWaitFor(
            [&] { return listed.count() > 0 && dashboard->awaitedRequest() == Dashboard::None; }))
        return nullptr;
    return dashboard.get();
}

void TestDashboard::windowSize_data()
{
    QTest::addColumn<int>("storedWidth");
    QTest::addColumn<int>("expectedWidth");
    const int w = QGuiApplication::primaryScreen()->availableGeometry().width();
    QTest::newRow("none stored: half the screen") << noneStored << qRound(w * 0.5);
    QTest::newRow("the screen width stays") << w << w;
    QTest::newRow("wider than the screen") << w + 1 << int(w * 0.8);
    QTest::newRow("stored size") << 640 << 640;
    QTest::newRow("the minimum stays") << Dashboard::MIN_WINDOW_SIZE << Dashboard::MIN_WINDOW_SIZE;
    QTest::newRow("below the minimum") << 120 << Dashboard::MIN_WINDOW_SIZE;
    QTest::newRow("zero") << 0 << Dashboard::MIN_WINDOW_SIZE;
    QTest::newRow("negative") << -960 << Dashboard::MIN_WINDOW_SIZE;
}

void TestDashboard::windowSize()
{
    QFETCH(int, storedWidth);
    QFETCH(int, expectedWidth);
    OXUserSettings *settings = OXUserSettings::GetInstance();
    if (storedWidth == noneStored)
        settings->removeValueFromGroup("UI", "windowWidth");
    else
        settings->putValueInGroup("UI", "windowWidth", storedWidth);
    Dashboard view;
    QCOMPARE(view.windowWidth(), expectedWidth);
    QCOMPARE(settings->intFromGroup("UI", "windowWidth", -1), expectedWidth);
    view.setWindowWidth(700);
    QCOMPARE(settings->intFromGroup("UI", "windowWidth", -1), 700);
}

// The height goes through the same rule: a 960 x 1 window is no window.
void TestDashboard::windowHeightBelowTheMinimum()
{
    OXUserSettings *settings = OXUserSettings::GetInstance();
    settings->putValueInGroup("UI", "windowHeight", 1);
    Dashboard view;
    QCOMPARE(view.windowHeight(), Dashboard::MIN_WINDOW_SIZE);
    settings->removeValueFromGroup("UI", "windowHeight");
}

void TestDashboard::organizationDevices()
{
    QVERIFY(signedIn());
    QCOMPARE(service.requests("/v2/me").size(), 1);
    QCOMPARE(deviceRequests().size(), 1);
    const FakeRequest all = deviceRequests().at(0);
    QCOMPARE(all.queryItem("df"), QStringLiteral("type=AGENT"));
    QVERIFY(all.query.endsWith("&expand=opt"));
    QVERIFY(!all.hasQueryItem("pageSize") && !all.hasQueryItem("after"));
    QCOMPARE(all.header("Authorization").left(7), QByteArray("Bearer "));

    // Agent devices only, sorted by name; the null last user of NW-DC01 reads as absent.
    DeviceFilterModel *filter = dashboard->filterList();
    QAbstractItemModelTester tester(filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(names(filter), (QStringList{"Design iMac", "Dispatch 1", "Dr. Lee's MacBook", "NW-DC01",
                                         "Partner laptop", "Reception PC", "Tracking API"}));
    QCOMPARE(filter->index(3, 0).data(DeviceListModel::LastUserNameRole).toString(), QString());
    QCOMPARE(filter->index(5, 0).data(DeviceListModel::LastUserNameRole).toString(),
             QStringLiteral("Last login by NORTHWIND\\anna.berg"));
    QTRY_VERIFY(CachedDevicesManager::GetInstance()->isContainForOrg(0));

    // Another organization: its own filter; the same one again while it is awaited: nothing.
    service.script("GET", "/v2/devices-detailed", delayed(200));
    dashboard->setSelectedOrgIndex(2);
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    dashboard->requestDevicesByOrg();
    QVERIFY(capture->contains("Organization devices already requesting"));
    QTRY_COMPARE(names(dashboard->filterList()), (QStringList{"Dispatch 1", "Tracking API"}));
    QCOMPARE(deviceRequests().size(), 2);
    QCOMPARE(deviceRequests().at(1).queryItem("df"), QStringLiteral("type=AGENT AND org=2"));
    QTRY_VERIFY(CachedDevicesManager::GetInstance()->isContainForOrg(2));

    // Back to "All": the cached list shows at once, before the service answers.
    service.script("GET", "/v2/devices-detailed", delayed(200));
    dashboard->setSelectedOrgIndex(0);
    dashboard->setSelectedOrgId(0);
    QSignalSpy searchCleared(dashboard.get(), &Dashboard::searchStringChanged);
    dashboard->requestDevicesByOrg();
    QCOMPARE(names(dashboard->filterList()).size(), 7);
    QCOMPARE(searchCleared.count(), 1);
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::OrganizationDevices);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(deviceRequests().size(), 3);

    // An organization whose list became empty keeps its older cached list.
    service.data().devices = QJsonArray();
    dashboard->reload();
    QTRY_COMPARE(dashboard->errorMessage(), QStringLiteral("No devices"));
    QVERIFY(CachedDevicesManager::GetInstance()->isContainForOrg(0));
    QCOMPARE(CachedDevicesManager::GetInstance()->getDevicesForOrg(0).size(), 7);
}

void TestDashboard::cachedListShowsAtOnceAsItWasShown_data()
{
    QTest::addColumn<qint64>("offThreadBytes");
    QTest::newRow("read off the GUI thread") << qint64(1);
    QTest::newRow("read on the GUI thread") << Oxvel::OXApiClient::DEFAULT_OFF_THREAD_BYTES;
}

// The answer's rows and copies reach the cache with the answer: a reselection right after it
// shows the same rows at once. A row the options change later changes in its own list only.
void TestDashboard::cachedListShowsAtOnceAsItWasShown()
{
    QFETCH(qint64, offThreadBytes);
    Oxvel::OXApiClient::setOffThreadBytes(offThreadBytes);
    const auto restore = qScopeGuard(
        [] { Oxvel::OXApiClient::setOffThreadBytes(Oxvel::OXApiClient::DEFAULT_OFF_THREAD_BYTES); });
    QVERIFY(signedIn());
    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    // No turn of the event loop since the answer.
    QCOMPARE(cache->getDevicesForOrg(0).size(), 7);
    const QStringList shown = shownRows(dashboard->filterList());
    QCOMPARE(shown.size(), 7);
    QCOMPARE(cachedRows(0), shown);

    service.script("GET", "/v2/devices-detailed", delayed(300));
    const DeviceFilterModel *before = dashboard->filterList();
    dashboard->requestDevicesByOrg();
    QVERIFY(dashboard->filterList() != before);
    QCOMPARE(shownRows(dashboard->filterList()), shown);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);

    // New options for the second device shown: its row in the shown list changes, the rows kept
    // with the cached list do not, and a reselection shows those.
    const QPointer<DeviceListModel> model = dashboard->listModel();
    const int nodeId = dashboard->filterList()->index(1, 0).data(DeviceListModel::NodeIdRole).toInt();
    service.data().remotingOptions.insert(nodeId, QJsonArray{"splashtop"});
    QSignalSpy updated(dashboard.get(), &Dashboard::managementActionsUpdated);
    dashboard->setSelectedDeviceId(nodeId);
    dashboard->requestDeviceManagementOptions();
    QVERIFY(updated.wait());
    QVERIFY(model);
    QCOMPARE(dashboard->filterList()->index(1, 0).data(DeviceListModel::ManagementOptionsRole).toStringList(),
             QStringList{"splashtop"});
    QCOMPARE(cachedRows(0), shown);
    service.script("GET", "/v2/devices-detailed", delayed(300));
    dashboard->requestDevicesByOrg();
    QCOMPARE(shownRows(dashboard->filterList()), shown);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
}

// A handler given a list directly (no reading made anything of it) shows and caches it the same
// way; the cache's copies are its own, not the list's records.
void TestDashboard::handlerGivenAListDirectly()
{
    QVERIFY(signedIn());
    const int sent = deviceRequests().size();
    service.script("GET", "/v2/devices-detailed", delayed(1500));
    dashboard->setSelectedOrgId(5);
    dashboard->requestDevicesByOrg();
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::OrganizationDevices);
    QTRY_COMPARE(deviceRequests().size(), sent + 1);
    QList<Oxvel::OXDevice *> list;
    for (int id : {903, 901, 902})
        list.append(new Oxvel::OXDevice(DashboardTest::jsonText(OxvelTest::generateDevice(id, 5))));
    QVERIFY(QMetaObject::invokeMethod(dashboard.get(), "onDevicesDetailedReceived", Qt::DirectConnection,
                                      Q_ARG(QList<Oxvel::OXDevice *> *, &list), Q_ARG(qint64, 5)));
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
    const QStringList shown = shownRows(dashboard->filterList());
    QCOMPARE(shown.size(), 3);
    QCOMPARE(
        dashboard->listModel()->data(dashboard->listModel()->index(0), DeviceListModel::NodeIdRole).toInt(),
        903);
    const QList<Oxvel::OXDevice *> copies = CachedDevicesManager::GetInstance()->getDevicesForOrg(5);
    QCOMPARE(copies.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(copies.at(i) != list.at(i));
        QCOMPARE(copies.at(i)->asJson(), Oxvel::OXDevice(list.at(i)->asJson()).asJson());
    }
    qDeleteAll(list);
    dashboard->requestDevicesByOrg();
    QCOMPARE(shownRows(dashboard->filterList()), shown);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
}

void TestDashboard::staleOrganizationReplies()
{
    QVERIFY(signedIn());
    // 3 is chosen while 2 is awaited: 2's answer is logged and dropped, 3's is shown.
    service.script("GET", "/v2/devices-detailed", delayed(300));
    service.script("GET", "/v2/devices-detailed", delayed(1000));
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(deviceRequests().size(), 2);
    dashboard->setSelectedOrgId(3);
    dashboard->requestDevicesByOrg();
    QTRY_VERIFY(capture->contains("Ignore response. Selected other organization 3"));
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::OrganizationDevices);
    const QStringList third{"Design iMac", "Partner laptop"};
    QTRY_COMPARE(names(dashboard->filterList()), third);

    // 2, then 1, then 2 again before any reply: the first reply for 2 is shown, later ones dropped.
    service.script("GET", "/v2/devices-detailed", delayed(300));
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(deviceRequests().size(), 4);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(deviceRequests().size(), 6);
    QTRY_COMPARE(names(dashboard->filterList()), (QStringList{"Dispatch 1", "Tracking API"}));
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
}

void TestDashboard::busyIndicator()
{
    QVERIFY(signedIn());
    QSignalSpy loading(dashboard.get(), &Dashboard::isLoadingChanged);
    dashboard->setBusyDelay(30);

    // No cached list and no answer in time: busy until the answer.
    service.script("GET", "/v2/devices-detailed", held());
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_VERIFY(dashboard->isLoading());
    service.releaseHeld();
    QTRY_VERIFY(!dashboard->isLoading());
    QCOMPARE(loading.count(), 2);

    // A cached organization never shows it, however long the service takes.
    loading.clear();
    dashboard->setBusyDelay(1);
    service.script("GET", "/v2/devices-detailed", delayed(100));
    dashboard->setSelectedOrgId(0);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(loading.count(), 0);

    // A quick answer never shows it either.
    dashboard->setBusyDelay(60000);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(loading.count(), 0);
}

// A text left from the list shown before ("No devices", a failure) would hide a cached list:
// the cached list shows at once, for an organization and for a search alike.
void TestDashboard::cachedListHidesNoEarlierText()
{
    QVERIFY(signedIn());
    service.script("GET", "/v2/devices-detailed", [] {
        FakeReply empty = FakeReply::json(200, "[]");
        empty.failOnce = true;
        return empty;
    }());
    dashboard->setSelectedOrgIndex(2);
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->errorMessage(), QStringLiteral("No devices"));

    service.script("GET", "/v2/devices-detailed", delayed(500));
    dashboard->setSelectedOrgIndex(0);
    dashboard->setSelectedOrgId(0);
    dashboard->requestDevicesByOrg();
    QCOMPARE(dashboard->errorMessage(), QString());
    QCOMPARE(names(dashboard->filterList()).size(), 7);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(dashboard->errorMessage(), QString());

    dashboard->makeSearch("pc");
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    dashboard->makeSearch("nothing-matches-this");
    QTRY_COMPARE(dashboard->errorMessage(), QStringLiteral("No devices"));
    service.script("GET", "/v2/devices/search", delayed(500));
    const int sent = searchRequests().size();
    dashboard->makeSearch("pc");
    QTRY_COMPARE(searchRequests().size(), sent + 1);
    QCOMPARE(dashboard->errorMessage(), QString());
    QCOMPARE(names(dashboard->filterList()), QStringList{"Reception PC"});
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
}

// The application's own delays, not the test's: the busy indicator after 1000 ms, the
// search 300 ms after the last keystroke.
void TestDashboard::realDelays()
{
    // The grant's own list, held: its indicator is the only one armed.
    dashboard = std::make_unique<Dashboard>();
    service.script("GET", "/v2/devices-detailed", held());
    QElapsedTimer clock;
    clock.start();
    DashboardTest::grantTokens(service);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard->isLoading(), 5000);
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
    service.releaseHeld();
    QTRY_VERIFY(!dashboard->isLoading());
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);

    const int before = searchRequests().size();
    clock.restart();
    dashboard->makeSearch("r");
    dashboard->makeSearch("re");
    QTRY_COMPARE(searchRequests().size(), before + 1);
    QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(searchRequests().last().queryItem("q"), QStringLiteral("re"));
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(searchRequests().size(), before + 1);
}

void TestDashboard::searchPause()
{
    QVERIFY(signedIn());
    dashboard->setSearchPause(50);
    dashboard->makeSearch("r");
    dashboard->makeSearch("re");
    QTRY_COMPARE(searchRequests().size(), 1);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(searchRequests().size(), 1);
    QCOMPARE(searchRequests().at(0).queryItem("q"), QStringLiteral("re"));
    QCOMPARE(searchRequests().at(0).queryItem("expand"), QStringLiteral("opt"));
    QVERIFY(!searchRequests().at(0).hasQueryItem("limit"));

    // The same letter in another case: each keystroke's timer finds its text still current.
    dashboard->makeSearch("x");
    dashboard->makeSearch("X");
    QTRY_COMPARE(searchRequests().size(), 3);
    // Two connections: they may arrive in either order.
    QStringList sent{searchRequests().at(1).queryItem("q"), searchRequests().at(2).queryItem("q")};
    sent.sort();
    QCOMPARE(sent, (QStringList{"X", "x"}));
}

void TestDashboard::searchReplies()
{
    QVERIFY(signedIn());
    QSignalSpy count(dashboard.get(), &Dashboard::searchResultCountChanged);
    dashboard->makeSearch("pc");
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    QCOMPARE(names(dashboard->filterList()), QStringList{"Reception PC"});
    QVERIFY(CachedDevicesManager::GetInstance()->isContainForSearch("pc"));
    const QString secondLine =
        dashboard->filterList()->index(0, 0).data(DeviceListModel::LastUserNameRole).toString();
    QVERIFY2(secondLine.contains(": "), qPrintable(secondLine));

    // Matches keep the service's order.
    dashboard->makeSearch("10.0.1");
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QTRY_VERIFY(dashboard->searchResultCount() > 1);

    // A reply for an older text is dropped; the current text's answer is still awaited.
    service.script("GET", "/v2/devices/search", delayed(200));
    dashboard->makeSearch("pc");
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::Search);
    // The cached hits show at once.
    QCOMPARE(names(dashboard->filterList()), QStringList{"Reception PC"});
    dashboard->makeSearch("dispatch");
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(names(dashboard->filterList()), QStringList{"Dispatch 1"});

    // No matches: "No devices", count 0, nothing cached.
    dashboard->makeSearch("nothing-matches-this");
    QTRY_COMPARE(dashboard->errorMessage(), QStringLiteral("No devices"));
    QCOMPARE(dashboard->searchResultCount(), 0);
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForSearch("nothing-matches-this"));

    // Clearing the text shows the organization's devices again.
    const int before = deviceRequests().size();
    dashboard->makeSearch("");
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(deviceRequests().size(), before + 1);
    QCOMPARE(dashboard->searchResultCount(), 0);
    QCOMPARE(dashboard->errorMessage(), QString());

    // A grant while a technician's text stands repeats the search, not the device list.
    dashboard->makeSearch("tracking");
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    DashboardTest::grantTokens(service, true);
    QTRY_COMPARE(searchRequests().last().queryItem("q"), QStringLiteral("tracking"));
    QCOMPARE(deviceRequests().size(), before + 1);
}

void TestDashboard::staleSearchReply()
{
    QVERIFY(signedIn());
    // The answer for "tracking" comes while the one for "dispatch" is awaited: it is dropped,
    // and the first answer taken is the current text's.
    service.script("GET", "/v2/devices/search", delayed(400));
    service.script("GET", "/v2/devices/search", delayed(1200));
    dashboard->makeSearch("tracking");
    QTRY_COMPARE(searchRequests().size(), 1);
    dashboard->makeSearch("dispatch");
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->awaitedRequest(), Dashboard::None, 10000);
    QCOMPARE(searchRequests().size(), 2);
    QCOMPARE(names(dashboard->filterList()), QStringList{"Dispatch 1"});
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForSearch("tracking"));
}

void TestDashboard::endUserFiltersLocally()
{
    service.data().signedInAsEndUser = true;
    // Before any list: the text is only kept.
    Dashboard early;
    early.setIsEndUser(true);
    early.makeSearch("x");
    QCOMPARE(early.searchString(), QStringLiteral("x"));
    QVERIFY(early.filterList() == nullptr);

    QVERIFY(signedIn());
    QTRY_VERIFY(dashboard->isEndUser());
    const int shown = dashboard->filterList()->rowCount();
    QVERIFY(shown > 0);
    dashboard->makeSearch("RECEPTION");
    QCOMPARE(dashboard->searchResultCount(), 1);
    QCOMPARE(names(dashboard->filterList()), QStringList{"Reception PC"});
    dashboard->makeSearch("");
    QCOMPARE(dashboard->filterList()->rowCount(), shown);
    QCOMPARE(searchRequests().size(), 0);
}

void TestDashboard::viewMode()
{
    QVERIFY(signedIn());
    // A technician always gets the extended view.
    QTRY_VERIFY(!dashboard->isSmallMode());

    // An end user with one organization besides "All" gets the compact view, with two the
    // extended one; "technician" in small letters is not a technician.
    service.data().technician.insert("userType", "technician");
    service.data().organizations = QJsonArray{QJsonObject{{"id", 1}, {"name", "Only"}}};
    DashboardTest::grantTokens(service, true);
    QTRY_VERIFY(dashboard->isEndUser());
    QTRY_COMPARE(dashboard->organizationList()->items().size(), 2);
    QTRY_VERIFY(dashboard->isSmallMode());

    service.data().organizations.append(QJsonObject{{"id", 2}, {"name", "Second"}});
    dashboard->reload();
    QTRY_COMPARE(dashboard->organizationList()->items().size(), 3);
    QVERIFY(!dashboard->isSmallMode());
}

void TestDashboard::selectionFollowsItsOrganization()
{
    QVERIFY(signedIn());
    QTRY_COMPARE(dashboard->organizationList()->items().size(), 4);
    // "Northwind Dental" (id 1) is the last of the sorted rows.
    dashboard->setSelectedOrgIndex(3);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);

    // A new organization sorted ahead of it moves it one row down; the selection goes along.
    service.data().organizations.append(QJsonObject{{"id", 40}, {"name", "Aardvark Clinic"}});
    dashboard->reload();
    QTRY_COMPARE(dashboard->organizationList()->items().size(), 5);
    QCOMPARE(dashboard->organizationList()->items().at(4).id, 1);
    QCOMPARE(dashboard->selectedOrgIndex(), 4);
    QCOMPARE(dashboard->selectedOrgId(), 1);
}

void TestDashboard::expiredSignInRefreshesThenRepeats()
{
    QVERIFY(signedIn());
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    const QByteArray firstToken = deviceRequests().at(0).header("Authorization");
    service.script("GET", "/v2/devices-detailed", [] {
        FakeReply reply = FakeReply::json(401, R"({"error": "NOT_AUTHENTICATED"})");
        reply.failOnce = true;
        return reply;
    }());
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    // The refresh goes to the token endpoint, the grant repeats the request with the new token.
    QTRY_COMPARE(deviceRequests().size(), 3);
    QCOMPARE(service.requests("/oauth/token").size(), 1);
    const FakeRequest repeated = deviceRequests().at(2);
    QCOMPARE(repeated.queryItem("df"), QStringLiteral("type=AGENT AND org=1"));
    QVERIFY(repeated.header("Authorization") != firstToken);
    QTRY_COMPARE(names(dashboard->filterList()).size(), 3);
    QCOMPARE(dashboard->errorMessage(), QString());
    QVERIFY(boxes.isEmpty());
    QCOMPARE(login.count(), 0);
}

void TestDashboard::secondExpiredSignInShowsLogin()
{
    QVERIFY(signedIn());
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    QSignalSpy closeUpdates(dashboard.get(), &Dashboard::forceCheckUpdatesSpinnerClose);
    QSignalSpy invalidated(OXUserSession::GetInstance(), &OXUserSession::tokenInvalidated);
    // Every device list is an expired sign-in: the refresh is allowed once within 10 s.
    service.script("GET", "/v2/devices-detailed",
                   FakeReply::json(401, R"({"error": "invalid_session_key"})"));
    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(login.count(), 1);
    QCOMPARE(service.requests("/oauth/token").size(), 1);
    QCOMPARE(closeUpdates.count(), 1);
    QCOMPARE(invalidated.count(), 1);
    QVERIFY(OXUserSession::GetInstance()->getToken().isEmpty());
    QVERIFY(OXUserSession::GetInstance()->getRefreshToken().isEmpty());
    QVERIFY(boxes.isEmpty());
    // Gone from the desktop's keyring too, as another program would read it.
    const QString keyring = KeychainManager::GetInstance()->serviceName();
    QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::TOKEN_KEY).found);
    QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::REFRESH_TOKEN_KEY).found);
}

// A list still awaited when a refresh (here the session's own) brings new tokens is not asked
// again by the grant; its answer to the old token must not end the refreshed session.
void TestDashboard::oldTokensExpiredSignInAfterRefresh()
{
    QVERIFY(signedIn());
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    QSignalSpy granted(OXUserSession::GetInstance(), &OXUserSession::tokenReceived);
    FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
    expired.delayMs = 1500;
    expired.failOnce = true;
    service.script("GET", "/v2/devices-detailed", expired);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(deviceRequests().size(), 2);
    OXUserSession::GetInstance()->refreshToken();
    QTRY_COMPARE(granted.count(), 1);
    QCOMPARE(deviceRequests().size(), 2);

    // The old token's answer comes after the grant: the list is asked for with the new one.
    QTRY_COMPARE(deviceRequests().size(), 3);
    QVERIFY(deviceRequests().at(2).header("Authorization") != deviceRequests().at(1).header("Authorization"));
    QCOMPARE(deviceRequests().at(2).queryItem("df"), QStringLiteral("type=AGENT AND org=1"));
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(names(dashboard->filterList()).size(), 3);
    QCOMPARE(login.count(), 0);
    QVERIFY(!OXUserSession::GetInstance()->getToken().isEmpty());
    QVERIFY(boxes.isEmpty());

    // A search: the grant asks again itself, so the old token's answer is only dropped.
    service.script("GET", "/v2/devices/search", expired);
    service.script("GET", "/v2/devices/search", delayed(3000));
    dashboard->makeSearch("pc");
    QTRY_COMPARE(searchRequests().size(), 1);
    OXUserSession::GetInstance()->refreshToken();
    QTRY_COMPARE(granted.count(), 2);
    QTRY_COMPARE(searchRequests().size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(dashboard->awaitedRequest(), Dashboard::None, 10000);
    QCOMPARE(names(dashboard->filterList()), QStringList{"Reception PC"});
    QCOMPARE(login.count(), 0);
    QVERIFY(!OXUserSession::GetInstance()->getToken().isEmpty());
    QVERIFY(boxes.isEmpty());
}

// Replies sent with an expired token answer together: one that comes while the first one's
// refresh is still on its way waits for that grant instead of ending the session.
void TestDashboard::expiredSignInWhileRefreshRuns()
{
    QVERIFY(signedIn());
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    QSignalSpy granted(OXUserSession::GetInstance(), &OXUserSession::tokenReceived);
    FakeReply slowGrant = delayed(1500);
    service.script("POST", "/oauth/token", slowGrant);
    OXUserSession::GetInstance()->refreshToken();
    QVERIFY(OXUserSession::GetInstance()->isRefreshRunning());

    FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
    expired.failOnce = true;
    service.script("GET", "/v2/devices-detailed", expired);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(granted.count(), 0);
    QCOMPARE(login.count(), 0);
    QVERIFY(!OXUserSession::GetInstance()->getToken().isEmpty());

    // The grant asks for the list again, with the new token.
    QTRY_COMPARE(granted.count(), 1);
    QTRY_COMPARE(deviceRequests().size(), 3);
    QCOMPARE(deviceRequests().at(2).queryItem("df"), QStringLiteral("type=AGENT AND org=1"));
    QVERIFY(deviceRequests().at(2).header("Authorization") != deviceRequests().at(1).header("Authorization"));
    QTRY_COMPARE(names(dashboard->filterList()).size(), 3);
    QCOMPARE(login.count(), 0);
    QVERIFY(boxes.isEmpty());
}

void TestDashboard::otherErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("search");
    QTest::addColumn<QString>("message");

    QTest::newRow("service description, detail and incident")
        << 500
        << QByteArray(
               R"({"errorMessage": "Broken", "params": {"message": "Try later"}, "incidentId": "I-7"})")
        << false << "Broken\nTry later\nIncident ID: I-7";
    QTest::newRow("401 with another error is ordinary")
        << 401 << QByteArray(R"({"error": "forbidden", "error_description": "No access"})") << false
        << "No access";
    QTest::newRow("403 with an expired-session word is ordinary")
        << 403 << QByteArray(R"({"error": "not_authenticated", "code": "DENIED"})") << false << "DENIED";
    QTest::newRow("failed search") << 500 << QByteArray(R"({"resultCode": "SEARCH_DOWN"})") << true
                                   << "SEARCH_DOWN";
    // Markup in a service text stays text: the box and the list show it as it came.
    QTest::newRow("markup stays text") << 500 << QByteArray(R"({"errorMessage": "<img src=http://x/a.png>"})")
                                       << false << "<img src=http://x/a.png>";
}

void TestDashboard::otherErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, search);
    QFETCH(QString, message);

    QVERIFY(signedIn());
    service.script("GET", search ? "/v2/devices/search" : "/v2/devices-detailed",
                   FakeReply::json(status, body));
    if (search) {
        dashboard->makeSearch("anything");
    } else {
        dashboard->setSelectedOrgId(3);
        dashboard->requestDevicesByOrg();
    }
    QTRY_COMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Error"));
    QCOMPARE(boxes.at(0).text, message);
    QCOMPARE(dashboard->errorMessage(), message);
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QVERIFY(!dashboard->isLoading());
    QVERIFY(!dashboard->isSignInButtonVisible());

    // The next good list clears the text.
    service.clearScripts();
    dashboard->reload();
    QTRY_COMPARE(dashboard->errorMessage(), QString());
}

void TestDashboard::signInFailureFromSession()
{
    QVERIFY(signedIn());
    service.script("GET", "/v2/devices-detailed", held());
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(deviceRequests().size(), 2);
    emit OXUserSession::GetInstance()->onAuthError("Sign-in failed");
    QCOMPARE(dashboard->errorMessage(), QStringLiteral("Sign-in failed"));
    QVERIFY(dashboard->isSignInButtonVisible());
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QSignalSpy listed(dashboard.get(), &Dashboard::filterListChanged);
    // The late reply is no longer awaited.
    service.releaseHeld();
    QTRY_VERIFY(capture->contains("Devices response for org id: 1"));
    dashboard->showWarning("", "plain");
    QCOMPARE(boxes.last().icon, QMessageBox::Warning);
    QCOMPARE(boxes.last().title, QString());
    QCOMPARE(listed.count(), 0);
}

// The boxes the application shows itself, not the test's answers: a service text with markup
// is shown as it came, and nothing of it is fetched.
void TestDashboard::realMessageBoxShowsPlainText()
{
    QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
    MessageBox::setHandler({});
    Qt::TextFormat format = Qt::AutoText;
    QString title;
    QString text;
    OxvelTest::RealMessageBox real([&](QMessageBox *box) {
        format = box->textFormat();
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    const QString markup = QStringLiteral("<b>Broken</b><img src=\"http://127.0.0.1:9/a.png\">");
    const QMessageBox::StandardButton pressed = MessageBox::critical(QStringLiteral("Error"), markup);
    DashboardTest::answerMessageBoxes(boxes);
    QVERIFY(real.seen());
    QCOMPARE(pressed, QMessageBox::Ok);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(text, markup);
}

// A service text of a megabyte, in one line or in many: the box the application shows stays
// on the screen with its button, and shows the start of the text.
void TestDashboard::realMessageBoxStaysOnScreen()
{
    MessageBox::setHandler({});
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QString &text :
         {QStringLiteral("line ").repeated(200000).replace(QLatin1Char(' '), QLatin1Char('\n')),
          QString(1024 * 1024, QLatin1Char('w'))}) {
        QRect boxFrame;
        QRect buttonFrame;
        QString shown;
        OxvelTest::RealMessageBox real([&](QMessageBox *box) {
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            boxFrame = box->frameGeometry();
            buttonFrame = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            shown = box->text();
            ok->click();
        });
        MessageBox::critical(QStringLiteral("Error"), text);
        QVERIFY(real.seen());
        QVERIFY2(boxFrame.height() <= screen.height() && boxFrame.width() <= screen.width(),
                 qPrintable(QStringLiteral("%1x%2").arg(boxFrame.width()).arg(boxFrame.height())));
        QVERIFY(screen.contains(buttonFrame));
        QVERIFY(text.startsWith(shown.chopped(1)));
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }
    DashboardTest::answerMessageBoxes(boxes);
}

void TestDashboard::sessionEndForgetsEverything()
{
    QVERIFY(signedIn());
    dashboard->setSelectedOrgIndex(1);
    dashboard->setSelectedOrgId(1);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    dashboard->makeSearch("pc");
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    QTRY_VERIFY(dashboard->organizationList()->items().size() > 1);

    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    dashboard->signOut();
    QTRY_COMPARE(login.count(), 1);
    QCOMPARE(dashboard->filterList(), nullptr);
    QCOMPARE(dashboard->selectedOrgId(), 0);
    QCOMPARE(dashboard->selectedOrgIndex(), 0);
    QCOMPARE(dashboard->searchString(), QString());
    QCOMPARE(dashboard->searchResultCount(), 0);
    QCOMPARE(dashboard->organizationList()->items().size(), 1);
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForOrg(0));
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForOrg(1));
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForSearch("pc"));

    // The next account starts from "All" with nothing of the previous one shown first.
    service.data().devices = QJsonArray{OxvelTest::generateDevice(900, 9)};
    QSignalSpy listed(dashboard.get(), &Dashboard::filterListChanged);
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(listed.count(), 1);
    QCOMPARE(deviceRequests().last().queryItem("df"), QStringLiteral("type=AGENT"));
    QCOMPARE(dashboard->filterList()->rowCount(), 1);

    // Another environment starts over as well: nothing of the previous one shows first.
    OxvelTest::FakeService other;
    QVERIFY(other.start());
    OXUserSession::GetInstance()->setEnvironment(other.baseUrl(), true);
    DashboardTest::grantTokens(other);
    QCOMPARE(dashboard->filterList(), nullptr);
    QCOMPARE(dashboard->organizationList()->items().size(), 1);
    QTRY_COMPARE(names(dashboard->filterList()).size(), 7);
    QCOMPARE(other.requests("/v2/devices-detailed").size(), 1);
    QTRY_COMPARE(dashboard->organizationList()->items().size(), 4);
    dashboard.reset();
    DashboardTest::useService(service);
}

void TestDashboard::requestBeforeFirstGrant()
{
    dashboard = std::make_unique<Dashboard>();
    dashboard->requestDevicesByOrg();
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QSignalSpy listed(dashboard.get(), &Dashboard::filterListChanged);
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(listed.count(), 1);
    QCOMPARE(deviceRequests().size(), 1);
}

// Another environment than production: REST under /ws/api, and the cache works the same.
void TestDashboard::nonProductionEnvironment()
{
    DashboardTest::useService(service, false);
    QVERIFY(signedIn());
    QCOMPARE(service.requests("/ws/api/v2/me").size(), 1);
    QCOMPARE(service.requests("/ws/api/v2/devices-detailed").size(), 1);
    QVERIFY(service.requests("/v2/devices-detailed").isEmpty());
    QTRY_COMPARE(service.requests("/ws/api/v2/organizations").size(), 1);
    QCOMPARE(names(dashboard->filterList()).size(), 7);
    QTRY_VERIFY(CachedDevicesManager::GetInstance()->isContainForOrg(0));

    dashboard->setSelectedOrgId(2);
    dashboard->requestDevicesByOrg();
    QTRY_COMPARE(names(dashboard->filterList()), (QStringList{"Dispatch 1", "Tracking API"}));
    // Back to "All": its cached list at once, the service's answer after.
    service.script("GET", "/ws/api/v2/devices-detailed", delayed(300));
    dashboard->setSelectedOrgId(0);
    dashboard->requestDevicesByOrg();
    QCOMPARE(names(dashboard->filterList()).size(), 7);
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(service.requests("/ws/api/v2/devices-detailed").size(), 3);
    QCOMPARE(service.requests("/ws/api/v2/devices-detailed").last().queryItem("df"),
             QStringLiteral("type=AGENT"));
    QVERIFY(deviceRequests().isEmpty());
}

void TestDashboard::startShowsOneWindow()
{
    OXUserSession *session = OXUserSession::GetInstance();
    // Without a session: the sign-in window, and start-up counts as complete a little later.
    session->clearRefreshToken();
    session->clearToken();
    OXUserSettings::GetInstance()->startupCompleted = false;
    dashboard = std::make_unique<Dashboard>();
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    QSignalSpy main(dashboard.get(), &Dashboard::showMainWindow);
    dashboard->start();
    QCOMPARE(login.count(), 1);
    QCOMPARE(main.count(), 0);
    QVERIFY(deviceRequests().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(OXUserSettings::GetInstance()->startupCompleted, 5000);

    // With a live token: the main window, the organizations and the devices at once.
    const auto tokens = service.issueTokens();
    session->saveSession({{"access_token", tokens.accessToken},
                          {"refresh_token", tokens.refreshToken},
                          {"token_type", "Bearer"},
                          {"expires_in", tokens.expiresIn}});
    dashboard = std::make_unique<Dashboard>();
    QSignalSpy shown(dashboard.get(), &Dashboard::showMainWindow);
    QSignalSpy listed(dashboard.get(), &Dashboard::filterListChanged);
    dashboard->start();
    QCOMPARE(shown.count(), 1);
    QTRY_COMPARE(listed.count(), 1);
    // Counted by this token: a request of the previous case may still arrive late.
    const QByteArray bearer = ("Bearer " + tokens.accessToken).toUtf8();
    const auto withToken = [&bearer](const QList<FakeRequest> &requests) {
        return std::count_if(requests.cbegin(), requests.cend(),
                             [&bearer](const FakeRequest &r) { return r.header("Authorization") == bearer; });
    };
    QCOMPARE(withToken(service.requests("/v2/organizations")), 1);
    QCOMPARE(withToken(deviceRequests()), 1);
}

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
