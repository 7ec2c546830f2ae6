/*
 * Loads the application's QML into real windows, clicks their controls and checks what reaches the
 * fake service, the recorded desktop URLs and the recorded message boxes. Before each test init()
 * builds a new dashboard, launcher and QML engine and gives them to QML as context properties;
 * load() or loadText() then puts the window under test into `window`. The service, the desktop,
 * the boxes, the clock and the settings singleton live through the whole run, so what a test
 * changes there must be put back by init() or by the test. Results that need the service or an
 * animation are awaited with the QTRY macros.
 */
#include "OXHttpRequest.h"
#include "actionstestutil.h"
#include "credentiallistmodel.h"
#include "dashboard.h"
#include "fakeservice.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "rdpwindow.h"

#include <QCryptographicHash>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using OxvelTest::FakeService;

namespace {

const QByteArray rdpSessionPath = "/v2/device/102/session/RDP_FILE";

// Two roles and one named credential. The technician's dialog shows 4 rows for them, one more than
// the answer holds.
QJsonObject scriptingOptions()
{
    return {
        {"categories", QJsonArray{}},
        {"scripts", QJsonArray{}},
        {"credentials", QJsonObject{{"roles", QJsonArray{"SR_MAC_SCRIPT", "SR_RDP_ACCESS"}},
                                    {"credentials", QJsonArray{QJsonObject{{"id", 7}, {"name", "Admin"}}}}}}};
}

// Finds a descendant by the objectName set in the QML. An unknown name or a wrong type gives null,
// and the callers use the result without a test, so renaming an object in the QML means renaming
// it here.
template <typename T = QQuickItem>
T *child(QObject *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

// The text items of a window, its open popups included, that hold `text`.
QList<QQuickItem *> textItemsShowing(QQuickWindow *window, const QString &text)
{
    // Walks the visual children rather than the QObject children: rows that a view creates from a
    // delegate hang in the visual tree and need not be found by findChildren().
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // The class is matched by name because QQuickText is private to Qt. isVisible() also takes
        // the parents into account, so text in a hidden branch is left out.
        if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text)
            found.append(item);
        pending.append(item->childItems());
    }
    return found;
}

// Whether a text item shows its text character for character, markup included: as plain text
// it is as wide as the whole string; as rich text "<b>…</b><img …>" it is as wide as "Bold"
// and an image.
bool showsAsItStands(QQuickItem *item)
{
    const QString text = item->property("text").toString();
    const qreal literal = QFontMetricsF(item->property("font").value<QFont>()).horizontalAdvance(text);
    // Format 0 is plain text. The implicit width is what the text asks for, not what the layout
    // grants it, and the 1 allows for rounding: for a literal width of 300 an item passes from 299
    // up.
    return item->property("textFormat").toInt() == 0 &&
           item->property("implicitWidth").toReal() >= literal - 1;
}

void click(QQuickWindow *window, QQuickItem *item)
{
    // mouseClick() wants window coordinates, so the item's centre is mapped to the scene. This
    // also works for items inside an open popup.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

// The Remote Desktop dialog, the update window and the settings menu as real windows under
// Xvfb, bound to the real launcher, dashboard and settings.
class TestActionsWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered before any QML is loaded, since a document that uses the type cannot be
        // created without it.
        qmlRegisterType<CredentialListModel>("com.oxvelworks.oxveldesktop", 1, 0, "CredentialListModel");
        QVERIFY(service.start());
        service.data().scriptingOptions = scriptingOptions();
        // The function reads the member on each call, so the session sees every step init() makes
        // on the clock.
        OXUserSession::GetInstance()->setClock([this] { return clock; });
    }

    void init()
    {
        // Each test runs one minute later in the session's time than the one before: the third
        // starts 180000 ms after the initial value.
        clock += 60 * 1000;
        ActionsTest::signIn(service);
        // Emptied after the sign-in, so the exact request, URL and box counts in the tests cover
        // only what the test itself causes.
        service.clearRequests();
        desktop.clear();
        boxes.boxes.clear();
        dashboard = std::make_unique<Dashboard>(nullptr);
        rdp = std::make_unique<RdpWindow>(nullptr);
        engine = std::make_unique<QQmlEngine>();
        // Set before a window is loaded, because the bindings look these names up as soon as the
        // component is created. The engine does not own the objects.
        engine->rootContext()->setContextProperty("dashboard", dashboard.get());
        engine->rootContext()->setContextProperty("rdpWindowObject", rdp.get());
        engine->rootContext()->setContextProperty("userSettings", OXUserSettings::GetInstance());
    }

    void cleanup()
    {
        // The order matters: the window goes before the engine that runs its bindings, and both go
        // before the objects those bindings refer to.
        window.reset();
        engine.reset();
        rdp.reset();
        dashboard.reset();
    }

    // Opened for device 102 while the list's current row is another: the credentials and the
    // session are those of 102, with the preselected role and the chosen gateway.
    void rdpDialogForATechnician()
    {
        load("qrc:/RDPWindow.qml");
        QCOMPARE(window->height(), 340);
        // As the main window opens it for the device of showRDP.
        window->show();
        rdp->requestCredentials(102);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *credentials = child(window.get(), "credentialsCombo");
        // The list arrives from the service, so the count is awaited. Of the 4 rows, row 2 is
        // preselected, and the request body below shows that it stands for SR_RDP_ACCESS.
        QTRY_COMPARE(credentials->property("count").toInt(), 4);
        QCOMPARE(credentials->property("currentIndex").toInt(), 2);
        QVERIFY(credentials->isVisible());
        QCOMPARE(service.requests("/v2/device/102/scripting/options").size(), 1);
        auto *gateway = child(window.get(), "gatewayCombo");
        QCOMPARE(gateway->property("currentText").toString(), QStringLiteral("Auto"));
        // Row 3 reads "London, UK" and appears in the request body as eu-west-2. The end user's
        // test leaves "Auto" selected, and its body says auto.
        gateway->setProperty("currentIndex", 3);
        QCOMPARE(gateway->property("currentText").toString(), QStringLiteral("London, UK"));
        auto *closeButton = child(window.get(), "closeButton");
        click(window.get(), child(window.get(), "connectButton"));
        // Read straight after the click, before the test waits for the answer: while the request
        // runs, the dialog cannot be closed by its button and shows that it is busy.
        QVERIFY(rdp->isRDPRequesting());
        QVERIFY(!closeButton->isEnabled());
        QVERIFY(child(window.get(), "busyIndicator")->isVisible());
        // The recorded URL marks the end of the request, so the button is expected to be free
        // again without a further wait.
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QVERIFY(closeButton->isEnabled());
        // The body is compared as text, so the spacing and the order of the keys count as well as
        // the values.
        QCOMPARE(
            QString::fromUtf8(service.requests(rdpSessionPath).first().body),
            QStringLiteral(
                "{\"rdp\": {\"credentialId\": \"SR_RDP_ACCESS\", \"gatewayRegion\": \"eu-west-2\", "
                "\"autoProvision\": true, \"connectionSettings\": {\"administrative_session\": false} }}"));
        // The dialog stays open after the connection.
        QVERIFY(window->isVisible());
    }

    void rdpDialogForAnEndUser()
    {
        // Set before loading, so the first height read is already the end user's 210, against 340
        // for a technician.
        dashboard->setIsEndUser(true);
        load("qrc:/RDPWindow.qml");
        QCOMPARE(window->height(), 210);
        window->show();
        // Only the node is set here; the technician's test calls requestCredentials() instead,
        // which asks the service for the list.
        rdp->setNodeId(102);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!child(window.get(), "credentialsCombo")->isVisible());
        QVERIFY(!child(window.get(), "adminCheckBox")->isVisible());
        click(window.get(), child(window.get(), "connectButton"));
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        // Checked once the connection is through, so a request for credentials at any earlier step
        // would be counted. The body below accordingly has no credentialId.
        QVERIFY(service.requests("/v2/device/102/scripting/options").isEmpty());
        QCOMPARE(QString::fromUtf8(service.requests(rdpSessionPath).first().body),
                 QStringLiteral("{\"rdp\": {\"gatewayRegion\": \"auto\", \"autoProvision\": true, "
                                "\"connectionSettings\": {\"administrative_session\": false} }}"));
    }

    // A connection file that stalls ends the request: the dialog is usable again, and so is
    // the next one opened.
    void rdpDialogAfterAStalledConnectionFile()
    {
        // The session request itself succeeds and names a file on the same fake service. It is the
        // download of that file that stops after 10 bytes.
        service.script("POST", rdpSessionPath,
                       OxvelTest::FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() +
                                                           "/files/rdp/102.rdp\"}"));
        OxvelTest::FakeReply stall(0);
        stall.stallAfterBytes = 10;
        service.script("GET", "/files/rdp/102.rdp", stall);
        // Short, yet long enough for the session request, which runs under the same time-out.
        Oxvel::OXHttpRequestWorker::setTransferTimeout(1000);
        load("qrc:/RDPWindow.qml");
        window->show();
        rdp->setNodeId(102);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *connectButton = child(window.get(), "connectButton");
        click(window.get(), connectButton);
        QVERIFY(!connectButton->isEnabled());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The time-out is shared by all workers, so it is put back before the remaining checks: a
        // failing check leaves the test at once and would carry the short value into the next
        // ones.
        Oxvel::OXHttpRequestWorker::setTransferTimeout(
            Oxvel::OXHttpRequestWorker::DEFAULT_TRANSFER_TIMEOUT_MS);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The download timed out. Please try again."));
        QVERIFY(connectButton->isEnabled());
        QVERIFY(!child(window.get(), "busyIndicator")->isVisible());
        window->close();
        service.clearScripts();
        // The second window is bound to the same launcher, so a request state left over in `rdp`
        // would show here as disabled controls.
        load("qrc:/RDPWindow.qml");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(child(window.get(), "connectButton")->isEnabled());
        QVERIFY(child(window.get(), "gatewayCombo")->isEnabled());
    }

    // A credential's name is the service's text: the box and its list show the markup in it as
    // it stands, and never style it or load its image.
    void rdpCredentialNamesArePlainText()
    {
        // Holds a style tag and an image tag, so either kind of interpretation would make the text
        // narrower than its characters.
        const QString name = QStringLiteral("<b>Bold</b><img src=\"qrc:/images/info_icon.png\">");
        QJsonObject options = scriptingOptions();
        options["credentials"] = QJsonObject{
            {"roles", QJsonArray{}}, {"credentials", QJsonArray{QJsonObject{{"id", 7}, {"name", name}}}}};
        service.data().scriptingOptions = options;
        // Restores the shared service's answer even when a failed check returns early.
        const auto restore = qScopeGuard([this] { service.data().scriptingOptions = scriptingOptions(); });

        load("qrc:/RDPWindow.qml");
        window->show();
        rdp->requestCredentials(102);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *credentials = child(window.get(), "credentialsCombo");
        // Asks the combo box for the row with this text. The result is -1 until the list has
        // arrived, which is why the caller repeats the question.
        const auto rowOfName = [&] {
            int row = -1;
            QMetaObject::invokeMethod(credentials, "find", Q_RETURN_ARG(int, row), Q_ARG(QString, name));
            return row;
        };
        QTRY_VERIFY(rowOfName() >= 0);
        credentials->setProperty("currentIndex", rowOfName());
        QCOMPARE(credentials->property("currentText").toString(), name);
        // The selected name already stands in the closed box; opening the list adds the row that
        // shows it, so the loop below can cover both places.
        click(window.get(), credentials);
        auto *popup = credentials->property("popup").value<QObject *>();
        QTRY_VERIFY(popup->property("opened").toBool());
        // At least one match is required first, since the loop would pass without checking
        // anything on an empty list.
        QTRY_VERIFY(!textItemsShowing(window.get(), name).isEmpty());
        for (QQuickItem *item : textItemsShowing(window.get(), name))
            QVERIFY2(showsAsItStands(item), item->metaObject()->className());
    }

    // The launcher's request for a sign-in reaches the dashboard through the dialog.
    void rdpDialogForwardsShowLogin()
    {
        load("qrc:/RDPWindow.qml");
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        // Emitted directly in place of the launcher. Delivery within one thread is immediate, so
        // the count is read without waiting.
        emit rdp->showLogin();
        QCOMPARE(login.size(), 1);
    }

    void updateWindowStates()
    {
        load("qrc:/DownloadUpdateWindow.qml");
        window->setProperty("newVersionAvailableMessage", "New version 9 is available");
        // The states are set by hand and no check runs: 2 offers the download with the version
        // footer, 3 shows the progress with the footer hidden.
        window->setProperty("stateId", 2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(child(window.get(), "versionFooter")->isVisible());
        // No URL known: the dashboard's box, and the window keeps its state.
        click(window.get(), child(window.get(), "downloadButton"));
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Error occurred. Please try again later."));
        // An empty URL ends the download before the signal that announces it, so nothing moves the
        // window on from state 2.
        QCOMPARE(window->property("stateId").toInt(), 2);
        window->setProperty("stateId", 3);
        window->setProperty("percentValue", 42);
        QCOMPARE(child(window.get(), "percentLabel")->property("text").toString(), QStringLiteral("42%"));
        QTRY_VERIFY(!child(window.get(), "versionFooter")->isVisible());
        click(window.get(), child(window.get(), "cancelButton"));
        QTRY_VERIFY(!window->isVisible());
    }

    // Download Now of the window downloads, verifies and opens the package once; closing the
    // window ends the check.
    void updateWindowDownloads()
    {
        const QByteArray package = OxvelTest::sampleContent(48 * 1024);
        service.addFile("/files/OxvelDesktop-9.pkg", OxvelTest::FakeFile{package});
        // The update check asks for the MAC component on every platform but Windows, so this entry
        // also serves a run under Linux. The plain keys "url" and "sha256" are those read when the
        // Windows version is 0.
        service.data().components.insert(
            "OXVEL_DESKTOP_MAC",
            QJsonObject{
                {"resources",
                 QJsonObject{{"version", "9.0.0"},
                             {"url", service.baseUrl() + "/files/OxvelDesktop-9.pkg"},
                             {"sha256",
                              QString::fromLatin1(
                                  QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())}}}});
        // Comes before the check, because a check that finds no client sends no request.
        dashboard->onLoginCompleted();
        load("qrc:/DownloadUpdateWindow.qml");
        QSignalSpy checked(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        QSignalSpy progress(dashboard.get(), &Dashboard::downloadProgress);
        QSignalSpy completed(dashboard.get(), &Dashboard::downloadingNewAppVersionCompleted);
        dashboard->checkForUpdates();
        QVERIFY(checked.wait());
        // "9.0.0" only has to differ from the running version to count as an update.
        QVERIFY(checked.first().at(0).toBool());
        window->setProperty("stateId", 2);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), child(window.get(), "downloadButton"));
        // The package is opened after the completion signal has been emitted, so once the URL is
        // recorded the two spies can be read without waiting.
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QCOMPARE(completed.size(), 1);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        window->close();
        // Closed, the check is over: the next one asks the service again.
        dashboard->checkForUpdates();
        // One request from the check above and one from this one. If closing had left the check
        // running, the second call would return early and the count would stay at 1.
        QTRY_COMPARE(service.requests("/v2/components").size(), 2);
    }

    void settingsMenu()
    {
        auto *settings = OXUserSettings::GetInstance();
        // The settings are a singleton that outlives the test, so it starts from known values; an
        // empty remote app is the "ask" choice.
        settings->setIsOpenAtStart(false);
        settings->setDefaultRemoteApp(QString());
        loadText("import QtQuick 2.12\nimport QtQuick.Window 2.12\nimport \"qrc:/controls\"\n"
                 "Window { width: 600; height: 500; visible: true; TopBar {} }");
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        click(window.get(), child(window.get(), "settingsButton"));
        // The menu is a popup, which is a QObject but not a QQuickItem, so child() with its
        // default type would not find it.
        QObject *menu = window->findChild<QObject *>("settingsMenu");
        QTRY_VERIFY(menu->property("opened").toBool());
        auto *minimized = child(window.get(), "minimizedItem");
        // The entry is folded to height 0 while opening at start is off, and takes 40 as soon as
        // the setting changes.
        QCOMPARE(minimized->height(), 0.0);
        settings->setIsOpenAtStart(true);
        QCOMPARE(minimized->height(), 40.0);

        auto *rdpItem = child(window.get(), "rdpItem");
        auto *askItem = child(window.get(), "askItem");
        QVERIFY(askItem->property("checked").toBool());
        // The signal is invoked instead of clicking, so the entry's place on the screen does not
        // matter. The choice must also move the check mark: exactly one of the three entries read
        // here is checked afterwards.
        QVERIFY(QMetaObject::invokeMethod(rdpItem, "triggered"));
        QCOMPARE(settings->defaultRemoteApp(), QStringLiteral("rdp"));
        QVERIFY(rdpItem->property("checked").toBool());
        QVERIFY(!askItem->property("checked").toBool());
        QVERIFY(!child(window.get(), "teamviewerItem")->property("checked").toBool());
        QVERIFY(QMetaObject::invokeMethod(askItem, "triggered"));
        QCOMPARE(settings->defaultRemoteApp(), QString());
        // A switch entry writes its setting back.
        const bool atStart = settings->isCheckUpdateAtStart();
        QVERIFY(QMetaObject::invokeMethod(child(window.get(), "checkUpdatesAtStartItem"), "triggered"));
        QCOMPARE(settings->isCheckUpdateAtStart(), !atStart);
        settings->setIsCheckUpdateAtStart(atStart);
        settings->setIsOpenAtStart(false);
    }

    // "No" changes nothing; "Yes" closes the confirmation and then signs out.
    void signOutConfirmation()
    {
        loadText("import QtQuick 2.12\nimport QtQuick.Window 2.12\nimport \"qrc:/controls\"\n"
                 "Window { width: 600; height: 500; visible: true; TopBar {} }");
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QObject *dialog = window->findChild<QObject *>("signOutDialog");
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        QVERIFY(QMetaObject::invokeMethod(child(window.get(), "signOutItem"), "triggered"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        click(window.get(), child(window.get(), "noButton"));
        // "visible" stays true until the closing animation is over, so it is awaited; only then is
        // it checked that nobody was signed out.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(login.isEmpty());
        QVERIFY(!OXUserSession::GetInstance()->getToken().isEmpty());

        QVERIFY(QMetaObject::invokeMethod(child(window.get(), "signOutItem"), "triggered"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        // Starts as false, so the test also fails if signing out never announces its start.
        bool closedFirst = false;
        connect(dashboard.get(), &Dashboard::isSigningOutChanged, this, [&](bool on) {
            // A dialog that is still fading out counts as closed: it is visible, but "opened" is
            // already false.
            if (on)
                closedFirst = !dialog->property("visible").toBool() || !dialog->property("opened").toBool();
        });
        // With both tokens gone there is nothing to revoke, so the flow runs to its end without
        // the service. It still announces its start, which the lambda above needs.
        OXUserSession::GetInstance()->clearRefreshToken();
        OXUserSession::GetInstance()->clearToken();
        click(window.get(), child(window.get(), "yesButton"));
        QTRY_COMPARE(login.size(), 1);
        QVERIFY(closedFirst);
    }

private:
    void load(const char *url)
    {
        // A qrc document loads at once, so create() can follow directly. If it fails, the
        // component's error text becomes the test message.
        QQmlComponent component(engine.get(), QUrl(QString::fromLatin1(url)));
        QObject *object = component.create();
        QVERIFY2(object, qPrintable(component.errorString()));
        // `window` takes ownership, and a window loaded earlier in the same test is destroyed
        // here. The cast gives null when the root object is not a window.
        window.reset(qobject_cast<QQuickWindow *>(object));
        QVERIFY(window);
    }
    void loadText(const QByteArray &text)
    {
        QQmlComponent component(engine.get());
        // The URL only gives the text a base for resolving relative names; no such resource has to
        // exist.
        component.setData(text, QUrl("qrc:/test.qml"));
        QObject *object = component.create();
        QVERIFY2(object, qPrintable(component.errorString()));
        window.reset(qobject_cast<QQuickWindow *>(object));
        QVERIFY(window);
    }

    // These three are declared before the pointers below and are therefore destroyed after them,
    // so the application objects never outlast the service and the hooks.
    FakeService service;
    ActionsTest::Desktop desktop;
    ActionsTest::MessageBoxes boxes;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<RdpWindow> rdp;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Starts at the real time and then moves only in init(), so the session's time stands still
    // within a test.
    qint64 clock = QDateTime::currentMSecsSinceEpoch();
};

QTEST_MAIN(TestActionsWindows)
#include "tst_actionswindows.moc"
