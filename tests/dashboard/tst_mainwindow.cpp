/*
 * Loads main.qml against a fake service and drives the window with synthetic keys and mouse
 * events, then checks both what the window shows and which requests the service received. One
 * service, dashboard, engine and window are built at the start and shared by all cases, so each
 * case has to leave the window usable for the next, normally with "All" selected and its seven
 * devices listed. Before each case the pending reply is awaited, and scripted answers and recorded
 * message boxes are cleared. Since requests and bindings finish later, checks on them poll with
 * QTRY macros, while plain comparisons cover what must hold at once.
 */
#include "OXHttpRequest.h"
#include "cacheddevicesmanager.h"
#include "credentiallistmodel.h"
#include "dashboard.h"
#include "dashboardtestutil.h"
#include "debugmessageoutput.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "login.h"
#include "messagebox.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "rdpwindow.h"

#include "fakeservice.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

using Oxvel::OXHttpRequestWorker;
using OxvelTest::FakeReply;

// The main window under Xvfb: organization keys, the search field, device rows, the error
// state with Reload and Sign In.
class TestMainWindow : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's URL handlers.
    void openUrl(const QUrl &url) { opened.append(url); }

private slots:
    void initTestCase();
    void init();
    void organizationKeysWrap();
    void searchField();
    void deviceRows();
    void offlineDeviceWarns();
    void manageMenuEntries_data();
    void manageMenuEntries();
    void doubleClickOpensRemoteApp_data();
    void doubleClickOpensRemoteApp();
    void compactMode();
    void errorStateReloads();
    void hostileAnswers_data();
    void hostileAnswers();
    void signInButton();

private:
    // List delegates have no QObject parent, so the search walks the visual tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &name)
    {
        // Depth first, and the first match wins. Names such as "deviceName" repeat in each row, so
        // callers looking inside a row pass that row as the root.
        if (root->objectName() == name)
            return root;
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    // Looks the item up anew on each call and gives null when it is not there. Keeping the pointer
    // instead would be risky for list rows, which the view can destroy and create again.
    QQuickItem *item(const char *name) const
    {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    QQuickItem *item(const QString &name) const { return findItem(window->contentItem(), name); }
    // Null while the list has no delegate for that index, for example before it is filled or when
    // the row is scrolled far out of view.
    QQuickItem *deviceRow(int row) const { return item(QStringLiteral("deviceRow%1").arg(row)); }
    QString lastQuery(const QByteArray &path, const QString &key) const
    {
        const auto requests = service.requests(path);
        // An empty string before the first request lets QTRY_COMPARE poll this until the expected
        // request arrives.
        return requests.isEmpty() ? QString() : requests.last().queryItem(key);
    }
    QString lastDf() const { return lastQuery("/v2/devices-detailed", "df"); }
    void click(QQuickItem *target);
    void type(const char *text)
    {
        // Keys go to whichever item has the focus, so the caller must focus the field first.
        // Characters are sent one by one, as plain char values.
        for (const char *c = text; *c != '\0'; ++c)
            QTest::keyClick(window, *c);
    }

    // Declared first and therefore destroyed last, after the dashboard that sends requests to it.
    OxvelTest::FakeService service;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<Login> login;
    std::unique_ptr<RdpWindow> rdpWindow;
    QList<QUrl> opened;
    // Declared after the objects published to QML, so it is destroyed before them and no binding
    // outlives the object it reads.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine as its root object; never delete it here.
    QQuickWindow *window = nullptr;
    // Filled through the reference handed over in initTestCase, so a case can count the boxes it
    // caused.
    QList<MessageBox::Request> boxes;
};

void TestMainWindow::initTestCase()
{
    // The service has to be running before the dashboard exists, so that no request can go out
    // ahead of it.
    QVERIFY(DashboardTest::startService(service));
    DashboardTest::answerMessageBoxes(boxes);

    // As the start-up code registers and publishes them.
    const char *module = "com.oxvelworks.oxveldesktop";
    // Types must be registered before main.qml is loaded, because its imports are resolved at that
    // point.
    qmlRegisterType<DeviceFilterModel>(module, 1, 0, "DeviceFilterModel");
    qmlRegisterType<DeviceListModel>(module, 1, 0, "DeviceListModel");
    qmlRegisterUncreatableType<OrganizationList>(module, 1, 0, "OrganizationList",
                                                 "OrganizationList should not be created in QML");
    qmlRegisterType<OrganizationListModel>(module, 1, 0, "OrganizationListModel");
    qmlRegisterType<CredentialListModel>(module, 1, 0, "CredentialListModel");

    dashboard = std::make_unique<Dashboard>();
    // A small value keeps the wait between the last keystroke and the search request well within
    // the time QTRY allows.
    dashboard->setSearchPause(20);
    login = std::make_unique<Login>();
    rdpWindow = std::make_unique<RdpWindow>();
    // Without these handlers a link would start the desktop's own browser or file manager during
    // the test. The handler is called by name, so openUrl has to remain a slot.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    engine = std::make_unique<QQmlApplicationEngine>();
    // Context properties are set before loading, since bindings in main.qml are evaluated during
    // the load and would otherwise not find these names.
    QQmlContext *context = engine->rootContext();
    context->setContextProperty("loginObject", login.get());
    context->setContextProperty("dashboard", dashboard.get());
    context->setContextProperty("rdpWindowObject", rdpWindow.get());
    context->setContextProperty("userSettings", OXUserSettings::GetInstance());
    context->setContextProperty("organizationList", dashboard->organizationList());
    engine->load(QUrl("qrc:/main.qml"));
    // The engine reports a failed load only by having no root object, so this is where a QML error
    // stops the run.
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().at(0));
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("applicationWindow"));
    // Loading alone must not show the window; it appears when the dashboard emits showMainWindow.
    QVERIFY(!window->isVisible());

    emit dashboard->showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The lists fill once tokens are granted: seven devices, and four organization rows, which are
    // "All" plus three organizations.
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
    QTRY_COMPARE(item("orgList")->property("count").toInt(), 4);
}

void TestMainWindow::init()
{
    // A reply still on its way would replace the list in the middle of the next case.
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    // A scripted answer stays in force until cleared, so one left by a failed case would otherwise
    // reach the next.
    service.clearScripts();
    boxes.clear();
}

void TestMainWindow::click(QQuickItem *target)
{
    // A failure here returns from click only. The calling case is marked as failed but carries on
    // with its next statement.
    QVERIFY(target);
    QTRY_VERIFY(target->isVisible());
    // Mouse events need window coordinates, so the item's centre is mapped to the scene: a 40 by
    // 20 item gives the local point (20, 10), which is then shifted by the item's position.
    const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

void TestMainWindow::organizationKeysWrap()
{
    QQuickItem *orgs = item("orgList");
    // The arrow keys reach the organization list only while it has the active focus.
    orgs->forceActiveFocus();
    QVERIFY(orgs->hasActiveFocus());
    QCOMPARE(dashboard->selectedOrgIndex(), 0);

    // Up on "All" selects the last organization ("Northwind Dental", id 1, sorted last).
    QTest::keyClick(window, Qt::Key_Up);
    // Four rows make 3 the last index. Index and id are different things, as the list is sorted:
    // index 3 is id 1 and index 1 is id 2, so both are checked.
    QCOMPARE(dashboard->selectedOrgIndex(), 3);
    QCOMPARE(dashboard->selectedOrgId(), 1);
    // The selection changes at once but the request arrives later, hence the polling. A chosen
    // organization adds " AND org=<id>" to the filter; "All" leaves it off.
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
    // Waits until nothing is outstanding, so that "None" after the click can only mean that the
    // click itself sent nothing.
    QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
    click(item("orgRow1"));
    // A request would be awaited at once, before the service has seen it.
    QCOMPARE(dashboard->awaitedRequest(), Dashboard::None);
    QCOMPARE(service.requests("/v2/devices-detailed").size(), sent);
    // This click does change the selection, and it returns the window to "All" for the cases that
    // follow.
    click(item("orgRow0"));
    QCOMPARE(dashboard->selectedOrgIndex(), 0);
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
}

void TestMainWindow::searchField()
{
    QQuickItem *field = item("searchField");
    field->forceActiveFocus();
    type("tracking");
    // The dashboard follows each keystroke at once; the request comes after the pause. Only the
    // last query is compared, so an earlier search for part of the word would do no harm.
    QCOMPARE(dashboard->searchString(), QStringLiteral("tracking"));
    QTRY_COMPARE(lastQuery("/v2/devices/search", "q"), QStringLiteral("tracking"));
    QTRY_COMPARE(item("list")->property("count").toInt(), 1);
    QCOMPARE(item("searchResultCount")->property("text").toString(), QStringLiteral("1"));

    // The clear icon empties the field and shows the organization's devices again.
    click(item("clearSearch"));
    // The field must still have the focus after this click, because the typing below sends keys
    // without focusing it again.
    QCOMPARE(field->property("text").toString(), QString());
    QTRY_COMPARE(item("list")->property("count").toInt(), 7);
    QVERIFY(!item("searchResultCount")->isVisible());

    // Picking an organization clears the field through the dashboard.
    type("pc");
    // Waits for the result, so the click below leaves a finished search rather than one still
    // pending.
    QTRY_COMPARE(dashboard->searchResultCount(), 1);
    // "All" is already selected here. With a search active, the click still has to bring back the
    // seven devices, unlike the repeated click in organizationKeysWrap.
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
    // Plain text keeps markup in a device name from being interpreted; the name appears exactly as
    // received.
    QCOMPARE(findItem(first, "deviceName")->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(findItem(first, "infoIcon")->isVisible());

    // The list takes the focus at row 0; the arrows move through the rows and wrap. (The
    // pointer stays off the rows: hovering a row makes it current.)
    QTest::mouseMove(window, QPoint(1, window->height() - 1));
    item("scrollView")->forceActiveFocus();
    QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
    QTest::keyClick(window, Qt::Key_Up);
    // Seven rows, so Up from index 0 wraps to 6, and Down from there returns to 0.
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
    // Calls the row's own function instead of clicking, so neither the pointer nor the current row
    // plays a part. If the call could not be made, the box count below would fail.
    QMetaObject::invokeMethod(deviceRow(0), "openRDP");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Action unavailable"));
    QCOMPARE(boxes.at(0).text, QStringLiteral("Device is Offline"));
    QCOMPARE(rdp.count(), 0);
    // An online one opens the Remote Desktop dialog for its own node id, also when the list's
    // current row (which the pointer moves) is another one.
    item("list")->setProperty("currentIndex", 0);
    // Cleared so that the total checked below counts only what this one action sends.
    service.clearRequests();
    QMetaObject::invokeMethod(deviceRow(2), "openRDP");
    QCOMPARE(rdp.count(), 1);
    // The signal's first argument is the node id, 102 for row 2, although the list's current row
    // is 0.
    QCOMPARE(rdp.at(0).at(0).toInt(), 102);
    QTRY_COMPARE(service.requests("/v2/device/102/scripting/options").size(), 1);
    // The total is checked as well, so that any further request besides the scripting options
    // would fail the case.
    QCOMPARE(service.requests().size(), 1);
    // The dialog is modal: close it so the main window takes input again.
    QQuickWindow *dialog = nullptr;
    // The dialog is a top-level window of its own, so a search through the main window's items
    // would not find it.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == QLatin1String("rdpWindow") && w->isVisible())
            dialog = qobject_cast<QQuickWindow *>(w);
    }
    QVERIFY(dialog);
    dialog->close();
}

void TestMainWindow::manageMenuEntries_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("width");

    // Rows of "All": 3 is NW-DC01 (Windows Server), 6 is Tracking API (Linux Server). The
    // list's own "oxvel_connect" gives "Oxvel Remote" before any fresh options are read.
    QTest::newRow("windows")
        << 3
        << QStringList{"Remote Desktop",       "CLI (as System)", "CLI (as User)", "PowerShell (as System)",
                       "PowerShell (as User)", "TeamViewer",      "Splashtop",     "Oxvel Remote",
                       "Open in Oxvel"}
        << 250;
    QTest::newRow("linux") << 6 << QStringList{"Terminal as Root", "Terminal", "Splashtop", "Open in Oxvel"}
                           << 180;
}

void TestMainWindow::manageMenuEntries()
{
    QFETCH(int, row);
    QFETCH(QStringList, entries);
    QFETCH(int, width);

    // A pointer resting on a row would make that row current, and the menu would then be built for
    // the wrong device.
    QTest::mouseMove(window, QPoint(1, window->height() - 1));
    item("list")->setProperty("currentIndex", row);
    QObject *root = engine->rootObjects().at(0);
    // These objects have QObject parents below the root, so findChild reaches them; list rows need
    // the visual search instead.
    QObject *frame = root->findChild<QObject *>("manageActionsFrame");
    QVERIFY(frame);
    // Untyped parameters of a QML function are passed as QVariant, so the argument has to be
    // wrapped in that type.
    QVERIFY(QMetaObject::invokeMethod(frame, "showMenu", Q_ARG(QVariant, false)));
    QObject *menu = root->findChild<QObject *>("manageActionsMenu");
    QTRY_VERIFY(menu->property("visible").toBool());
    QStringList shown;
    // The shown texts are collected in the order of these names, so the expected lists in the data
    // table must follow the same order.
    for (const char *name :
         {"manageRdp", "manageSystemTerminal", "manageTerminal", "manageSystemPowershell", "managePowershell",
          "manageTeamViewer", "manageSplashtop", "manageOxvelRemote", "manageOpenInOxvel"}) {
        QObject *entry = root->findChild<QObject *>(name);
        // Each entry must exist even when it is hidden; a hidden one simply does not appear in the
        // collected texts.
        QVERIFY2(entry, name);
        if (entry->property("visible").toBool())
            shown.append(entry->property("text").toString());
    }
    QCOMPARE(shown, entries);
    QCOMPARE(menu->property("width").toInt(), width);
    // Closed again before leaving, so that the next data row starts without an open menu.
    QVERIFY(QMetaObject::invokeMethod(frame, "hideMenu"));
    QTRY_VERIFY(!menu->property("visible").toBool());
}

void TestMainWindow::doubleClickOpensRemoteApp_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("defaultApp");
    // An empty path means that no session may be requested; the asks column then tells the app
    // menu (true) from the offline warning (false).
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<bool>("asks");

    // Rows of "All": 3 NW-DC01 (103, Windows: rdp, teamviewer, splashtop, oxvel_connect), 6
    // Tracking API (202, Linux: splashtop only of the remote apps), 1 Dispatch 1 (Windows,
    // offline).
    QTest::newRow("only app, whatever the default")
        << 6 << "teamviewer" << QByteArray("/v2/device/202/session/SPLASHTOP") << false;
    QTest::newRow("default among several")
        << 3 << "splashtop" << QByteArray("/v2/device/103/session/SPLASHTOP") << false;
    // The list's "oxvel_connect" is the remote tool the setting names.
    QTest::newRow("default remote tool from the list")
        << 3 << "oxvelconnect" << QByteArray("/v2/device/103/session/OXVEL") << false;
    // Without a default the choice is left to the user, so the row's menu opens and no request is
    // expected.
    QTest::newRow("no default among several asks") << 3 << "" << QByteArray() << true;
    QTest::newRow("offline device warns") << 1 << "teamviewer" << QByteArray() << false;
}

void TestMainWindow::doubleClickOpensRemoteApp()
{
    QFETCH(int, row);
    QFETCH(QString, defaultApp);
    QFETCH(QByteArray, session);
    QFETCH(bool, asks);

    OXUserSettings::GetInstance()->setDefaultRemoteApp(defaultApp);
    service.clearRequests();
    QQuickItem *list = item("list");
    // Scrolls the row to the top of the view (mode 0 is ListView.Beginning), so that its delegate
    // exists and the click lands on it.
    QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0)));
    QQuickItem *target = deviceRow(row);
    QVERIFY(target);
    // The point lies a third of the way across the row at half its height: (200, 20) for a row 600
    // by 40. The same point serves the move and the double click.
    const QPoint center = target->mapToScene(QPointF(target->width() / 3, target->height() / 2)).toPoint();
    // The move makes the row current before the double click arrives.
    QTest::mouseMove(window, center);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, center);

    // The menu belongs to the row, so it is searched below the clicked row and not from the
    // window.
    QObject *appMenu = target->findChild<QObject *>("appMenu");
    QVERIFY(appMenu);
    if (!session.isEmpty()) {
        QTRY_COMPARE(service.requests(session).size(), 1);
        QVERIFY(boxes.isEmpty());
    } else if (asks) {
        QTRY_VERIFY(appMenu->property("visible").toBool());
        // An open menu would take the input meant for the next data row, so it is closed and its
        // disappearance awaited.
        QMetaObject::invokeMethod(appMenu, "close");
        QTRY_VERIFY(!appMenu->property("visible").toBool());
    } else {
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).text, QStringLiteral("Device is Offline"));
    }
    // The settings object is shared by the whole process, so the default is emptied again for
    // later cases.
    OXUserSettings::GetInstance()->setDefaultRemoteApp(QString());
}

void TestMainWindow::compactMode()
{
    // Cleared so that the single options request counted below is the one caused by hovering.
    service.clearRequests();
    // The pointer starts outside the rows, so that moving onto row 3 counts as entering it.
    QTest::mouseMove(window, QPoint(1, window->height() - 1));
    dashboard->setIsSmallMode(true);
    QTRY_VERIFY(!item("orgScrollView")->isVisible());

    // Hovering a row makes it current and asks for its options; the row shows its actions as
    // icons instead of the manage icon. Row 3 is NW-DC01 (103, Windows, online).
    QQuickItem *target = deviceRow(3);
    QVERIFY(target);
    QTest::mouseMove(window,
                     target->mapToScene(QPointF(target->width() / 3, target->height() / 2)).toPoint());
    QTRY_COMPARE(item("list")->property("currentIndex").toInt(), 3);
    QTRY_COMPARE(service.requests("/v2/device/103/remoting/options").size(), 1);
    QVERIFY(!findItem(target, "manageIcon")->isVisible());
    QStringList icons;
    for (const char *name : {"action_rdp", "action_oxvelconnect", "action_system_terminal", "action_terminal",
                             "action_system_powershell", "action_powershell", "action_teamviewer",
                             "action_splashtop", "action_open_in_oxvel"}) {
        QQuickItem *icon = findItem(target, QString::fromLatin1(name));
        QVERIFY2(icon, name);
        if (icon->isVisible())
            icons.append(QString::fromLatin1(name));
    }
    // All nine actions apply to this online Windows device, matching the nine entries its manage
    // menu shows in normal mode.
    QCOMPARE(icons.size(), 9);

    // Moves off the row and restores the normal mode, since later cases expect the full layout.
    QTest::mouseMove(window, QPoint(1, window->height() - 1));
    dashboard->setIsSmallMode(false);
    QTRY_VERIFY(item("orgScrollView")->isVisible());
}

void TestMainWindow::errorStateReloads()
{
    // The scripted answer replaces the service's usual one for this path until the scripts are
    // cleared.
    service.script("GET", "/v2/devices-detailed",
                   FakeReply::json(500, R"({"errorMessage": "<b>Service</b> unavailable"})"));
    dashboard->reload();
    QTRY_VERIFY(item("errorLabel")->isVisible());
    // The tags arrive unchanged and, with the plain text format checked next, are displayed as
    // characters instead of making the word bold.
    QCOMPARE(item("errorLabel")->property("text").toString(), QStringLiteral("<b>Service</b> unavailable"));
    QCOMPARE(item("errorLabel")->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(!item("scrollView")->isVisible());
    QVERIFY(item("reloadOnErrorButton")->isVisible());
    // A failed request offers Reload only; Sign In is for authorization errors, which signInButton
    // covers.
    QVERIFY(!item("signInOnErrorButton")->isVisible());
    QCOMPARE(boxes.size(), 1);

    // The script has to go before the click, or Reload would receive the same error again.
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

// A service that answers badly: a huge error text, a body that cannot be read, a redirect, an
// answer above the ceiling. The list area and the box show a short text, the log keeps a few
// KB, the cached list stays, and the window goes on answering.
void TestMainWindow::hostileAnswers_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("ceiling"); // the largest answer read; 0: the default

    const QString ellipsis(QChar(0x2026));
    const QString unreadable = QStringLiteral("The service sent an answer that could not be read");
    // Eight megabytes of "E" must be cut to the first 300 characters plus the ellipsis, 301 in
    // all.
    QTest::newRow("huge error text") << FakeReply::json(500, R"({"errorMessage": ")" +
                                                                 QByteArray(8 * 1024 * 1024, 'E') + R"("})")
                                     << QString(300, QLatin1Char('E')) + ellipsis << qint64(0);
    QTest::newRow("not JSON") << FakeReply(200, "<html><body>" + QByteArray(100000, 'h') + "</body></html>")
                              << unreadable << qint64(0);
    QTest::newRow("100000 levels deep")
        << FakeReply::json(200, QByteArray(100000, '[') + QByteArray(100000, ']')) << unreadable << qint64(0);
    // The syntax is valid JSON, but 1e400 is beyond the largest double, about 1.8e308, and the
    // whole answer is refused as unreadable.
    QTest::newRow("number out of range")
        << FakeReply::json(200, R"([{"id": 1e400}])") << unreadable << qint64(0);
    // The status itself is reported and the target is not followed; hostileAnswers checks that
    // "/elsewhere" receives no request.
    QTest::newRow("redirect") << FakeReply(302, "[]", {{"Location", "/elsewhere"}})
                              << QStringLiteral("The service answered with HTTP status 302") << qint64(0);
    // Spaces between brackets are a valid empty list, so only size can refuse this answer:
    // 2,097,154 bytes against a ceiling of 1,048,576.
    QTest::newRow("above the ceiling")
        << FakeReply::json(200, "[" + QByteArray(2 * 1024 * 1024, ' ') + "]")
        << QStringLiteral("The service sent an answer larger than 1 MB, which was not read")
        << qint64(1024 * 1024);
}

void TestMainWindow::hostileAnswers()
{
    QFETCH(FakeReply, reply);
    QFETCH(QString, shown);
    QFETCH(qint64, ceiling);

    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    const qint64 org = dashboard->selectedOrgId();
    // Without a cached list for this organization, the later check that the cache survived would
    // prove nothing.
    QVERIFY(cache->isContainForOrg(org));
    const int cached = cache->getDevicesForOrg(org).size();
    const QDir logFolder(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    // Older logs are removed, so the lines read below come from this data row alone.
    for (const QString &name : logFolder.entryList({QStringLiteral("*.log")}, QDir::Files))
        QFile::remove(logFolder.filePath(name));

    // The ceiling is static and affects all requests, so the default is put back once the answer
    // has been handled.
    if (ceiling > 0)
        OXHttpRequestWorker::setMaxResponseBytes(ceiling);
    service.script("GET", "/v2/devices-detailed", reply);
    // A usable answer waits at the redirect target, so following the redirect would show a
    // different result from the expected one.
    service.script("GET", "/elsewhere", FakeReply::json(200, "[]"));
    // The application's own message handler is installed just for the reload, so that what it logs
    // ends up in the files checked below.
    const QtMessageHandler previous = qInstallMessageHandler(debugMessageOutput);
    dashboard->reload();
    QTRY_COMPARE(item("errorLabel")->property("text").toString(), shown);
    qInstallMessageHandler(previous);
    OXHttpRequestWorker::setMaxResponseBytes(OXHttpRequestWorker::defaultMaxResponseBytes());

    QVERIFY(item("errorLabel")->isVisible());
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, shown);
    QCOMPARE(cache->getDevicesForOrg(org).size(), cached);
    QVERIFY(service.requests("/elsewhere").isEmpty());

    // The log keeps a few KB of any line, with the length of what it left out.
    QStringList lines;
    for (const QString &name : logFolder.entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile log(logFolder.filePath(name));
        QVERIFY(log.open(QIODevice::ReadOnly));
        lines += QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'));
    }
    // With no lines at all, the length check below would pass without testing anything.
    QVERIFY(!lines.isEmpty());
    // Each line must stay below 4096 + 256 = 4352 characters, even when the service sent eight
    // megabytes.
    for (const QString &line : qAsConst(lines))
        QVERIFY2(line.size() < 4096 + 256, qPrintable(line.left(200)));
    // The ellipsis marks the one data row whose text was shortened; its log entry must also state
    // the full length.
    if (shown.endsWith(QChar(0x2026))) {
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.contains(QLatin1String(" characters in all)"));
        }));
    }

    // Still answering: Reload brings the list back.
    service.clearScripts();
    click(item("reloadOnErrorButton"));
    QTRY_VERIFY(item("scrollView")->isVisible());
    // The reload must bring back as many rows as the cache held before the bad answer.
    QTRY_COMPARE(item("list")->property("count").toInt(), cached);
}

// Declared last, and QtTest runs slots in that order: it leaves the window hidden, and the other
// cases need it visible to click in.
void TestMainWindow::signInButton()
{
    // Emitting the session's signal directly produces the authorization error without scripting a
    // failed sign-in at the service.
    emit OXUserSession::GetInstance()->onAuthError("Error occurred during authorization");
    QTRY_VERIFY(item("signInOnErrorButton")->isVisible());
    QVERIFY(!item("reloadOnErrorButton")->isVisible());
    // The spy must exist before the click, because it records only signals emitted after its
    // creation.
    QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
    click(item("signInOnErrorButton"));
    QCOMPARE(login.count(), 1);
    // The main window hides itself for the sign-in window.
    QTRY_VERIFY(!window->isVisible());
}

// Unlike a guiless main, this creates a GUI application, so a display such as Xvfb must be
// available.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
