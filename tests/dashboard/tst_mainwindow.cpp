#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "dashboardtestutil.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "login.h"
#include "messagebox.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"
#include "oxusersession.h"
#include "oxusersettings.h"

#include "fakeservice.h"

#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using OxvelTest::FakeReply;

// The main window under Xvfb: organization keys, the search field, device rows, the error
// state with Reload and Sign In.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void organizationKeysWrap();
    void searchField();
    void deviceRows();
    void offlineDeviceWarns();
    void errorStateReloads();
    void signInButton();

private:
    // List delegates have no QObject parent, so the search walks the visual tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *item(const char *name) const
    {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem *item(const QString &name) const { return findItem(window->contentItem(), name); }
    QQuickItem *deviceRow(int row) const { return item(QStringLiteral("deviceRow%1").arg(row)); }
    QString lastQuery(const QByteArray &path, const QString &key) const
    {
        const auto requests = service.requests(path);
        return requests.isEmpty() ? QString() : requests.last().queryItem(key);
    }
    QString lastDf() const { return lastQuery("/v2/devices-detailed", "df"); }
    void click(QQuickItem *target);
    void type(const char *text)
    {
        for (const char *c = text; *c != '\0'; ++c)
            QTest::keyClick(window, *c);
    }

    OxvelTest::FakeService service;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<Login> login;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<MessageBox::Request> boxes;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(DashboardTest::startService(service));
    DashboardTest::answerMessageBoxes(boxes);

    // As the start-up code registers and publishes them.
    const char *module = "com.oxvelworks.oxveldesktop";
    qmlRegisterType<DeviceFilterModel>(module, 1, 0, "DeviceFilterModel");
    qmlRegisterType<DeviceListModel>(module, 1, 0, "DeviceListModel");
    qmlRegisterUncreatableType<OrganizationList>(module, 1, 0, "OrganizationList",
                                                 "OrganizationList should not be created in QML");
    qmlRegisterType<OrganizationListModel>(module, 1, 0, "OrganizationListModel");

    dashboard = std::make_unique<Dashboard>();
    dashboard->setSearchPause(20);
    login = std::make_unique<Login>();
    engine = std::make_unique<QQmlApplicationEngine>();
    QQmlContext *context = engine->rootContext();
    context->setContextProperty("loginObject", login.get());
    context->setContextProperty("dashboard", dashboard.get());
    context->setContextProperty("userSettings", OXUserSettings::GetInstance());
    context->setContextProperty("organizationList", dashboard->organizationList());
    engine->load(QUrl("qrc:/main.qml"));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().at(0));
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("applicationWindow"));
    QVERIFY(!window->isVisible());

    emit dashboard->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
    QTRY_COMPARE(item("orgList")->property("count").toInt(), 4);
}

void TestMainWindow::init()
{
    // A reply still on its way would replace the list in the middle of the next case.
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    service.clearScripts();
    boxes.clear();
}

void TestMainWindow::click(QQuickItem *target)
{
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

void TestMainWindow::organizationKeysWrap()
{
    QQuickItem *orgs = item("orgList");
    orgs->forceActiveFocus();
    QVERIFY(orgs->hasActiveFocus());
    QCOMPARE(dashboard->selectedOrgIndex(), 0);

    // Up on "All" selects the last organization ("Northwind Dental", id 1, sorted last).
    QTest::keyClick(window, Qt::Key_Up);
    QCOMPARE(dashboard->selectedOrgIndex(), 3);
    QCOMPARE(dashboard->selectedOrgId(), 1);
    QTRY_COMPARE(lastDf(), QStringLiteral("type=AGENT AND org=1"));
    QTRY_COMPARE(item("list")->property("count").toInt(), 3);

    // Down on the last one wraps to "All".
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(dashboard->selectedOrgIndex(), 0);
    QCOMPARE(dashboard->selectedOrgId(), 0);
    QTRY_COMPARE(lastDf(), QStringLiteral("type=AGENT"));
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);

    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(dashboard->selectedOrgIndex(), 1);
    QCOMPARE(dashboard->selectedOrgId(), 2);
    QCOMPARE(orgs->property("currentIndex").toInt(), 1);
    QTRY_COMPARE(item("list")->property("count").toInt(), 2);

    // A click on the organization already selected sends nothing.
    const int sent = service.requests("/v2/devices-detailed").size();
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    click(item("orgRow1"));
    QCOMPARE(service.requests("/v2/devices-detailed").size(), sent);
    click(item("orgRow0"));
    QCOMPARE(dashboard->selectedOrgIndex(), 0);
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
}

void TestMainWindow::searchField()
{
    QQuickItem *field = item("searchField");
    field->forceActiveFocus();
    type("tracking");
    QCOMPARE(dashboard->searchString(), QStringLiteral("tracking"));
    QTRY_COMPARE(lastQuery("/v2/devices/search", "q"), QStringLiteral("tracking"));
    QTRY_COMPARE(item("list")->property("count").toInt(), 1);
    QCOMPARE(item("searchResultCount")->property("text").toString(), QStringLiteral("1"));

    // The clear icon empties the field and shows the organization's devices again.
    click(item("clearSearch"));
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
    QVERIFY(!item("searchResultCount")->isVisible());

    // Picking an organization clears the field through the dashboard.
    type("pc");
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    click(item("orgRow0"));
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
}

void TestMainWindow::deviceRows()
{
    QQuickItem *list = item("list");
    QTRY_VERIFY(deviceRow(0));
    QQuickItem *first = deviceRow(0);
    QCOMPARE(findItem(first, "deviceName")->property("text").toString(), QStringLiteral("Design iMac"));
    QCOMPARE(findItem(first, "deviceType")->property("text").toString(), QStringLiteral("Mac Desktop"));
    QCOMPARE(findItem(first, "deviceName")->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(findItem(first, "infoIcon")->isVisible());

    // The list takes the focus at row 0; the arrows move through the rows and wrap. (The
    // pointer stays off the rows: hovering a row makes it current.)
    QTest::mouseMove(window, QPoint(1, window->height() - 1));
    item("scrollView")->forceActiveFocus();
    QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(window, Qt::Key_Up);
    QCOMPARE(list->property("currentIndex").toInt(), 6);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
}

void TestMainWindow::offlineDeviceWarns()
{
    // "Design iMac" (row 0) is offline: an action shows the warning and sends nothing.
    QTRY_VERIFY(deviceRow(0));
    QSignalSpy rdp(dashboard.get(), &Dashboard::showRDP);
    QMetaObject::invokeMethod(deviceRow(0), "openRDP");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Action unavailable"));
    QCOMPARE(boxes.at(0).text, QStringLiteral("Device is Offline"));
    QCOMPARE(rdp.count(), 0);
    // An online one opens the Remote Desktop dialog for its own node id.
    QMetaObject::invokeMethod(deviceRow(2), "openRDP");
    QCOMPARE(rdp.count(), 1);
    QCOMPARE(rdp.at(0).at(0).toInt(), 102);
}

void TestMainWindow::errorStateReloads()
{
    service.script("GET", "/v2/devices-detailed",
                   FakeReply::json(500, R"({"errorMessage": "<b>Service</b> unavailable"})"));
    dashboard->reload();
    QTRY_VERIFY(item("errorLabel")->isVisible());
    QCOMPARE(item("errorLabel")->property("text").toString(), QStringLiteral("<b>Service</b> unavailable"));
    QCOMPARE(item("errorLabel")->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(!item("scrollView")->isVisible());
    QVERIFY(item("reloadOnErrorButton")->isVisible());
    QVERIFY(!item("signInOnErrorButton")->isVisible());
    QCOMPARE(boxes.size(), 1);

    service.clearScripts();
    click(item("reloadOnErrorButton"));
    QTRY_VERIFY(item("scrollView")->isVisible());
    QVERIFY(!item("errorLabel")->isVisible());
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);

    // "No devices" hides the list and offers Reload too.
    service.script("GET", "/v2/devices-detailed", FakeReply::json(200, "[]"));
    dashboard->reload();
    QTRY_COMPARE(item("errorLabel")->property("text").toString(), QStringLiteral("No devices"));
    QVERIFY(item("reloadOnErrorButton")->isVisible());
    service.clearScripts();
    click(item("reloadOnErrorButton"));
    QTRY_VERIFY(item("scrollView")->isVisible());
}

void TestMainWindow::signInButton()
{
    emit OXUserSession::GetInstance()->onAuthError("Error occurred during authorization");
    QTRY_VERIFY(item("signInOnErrorButton")->isVisible());
    QVERIFY(!item("reloadOnErrorButton")->isVisible());
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    click(item("signInOnErrorButton"));
    QCOMPARE(login.count(), 1);
    // The main window hides itself for the sign-in window.
    QTRY_VERIFY(!window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
