/*
 * Drives one live application object through its menus, tray icon, reopening, inactivity sign-out
 * and quitting, with a fake service, a message box handler and a URL handler standing in for the
 * outside world. main() stores settings and a keyring name, builds the application and passes it
 * to the test object, whose private slots Qt Test runs in declaration order. The application, the
 * session singleton and the fake service are shared by the tests, so init() resets environment,
 * tokens, log and idle interval before each one. Order matters: the menu bar test needs to run
 * before a tray exists, and the last test ends the event loop.
 */
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QUuid>
#include <QWindow>
#include <QtTest>

#include <future>
#include <optional>

#include "fakeservice.h"
#include "keychainmanager.h"
#include "messagebox.h"
#include "oxrootapplication.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "oxvelconfig.h"
#include "reopen/reopenchannel.h"
#include "testsupport/keyring.h"
#include "testsupport/logcapture.h"

namespace {

OXUserSession *session()
{
    return OXUserSession::GetInstance();
}

// Saves a grant made up here, not issued by the fake service, and does not emit tokenReceived: a
// test that needs the menus or windows to react emits it itself. A failed QVERIFY returns only
// from this helper, so the caller carries on although the test is marked as failed.
void signIn()
{
    QVERIFY(session()->saveSession({{QStringLiteral("access_token"), QStringLiteral("access")},
                                    {QStringLiteral("refresh_token"), QStringLiteral("refresh")},
                                    {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                    {QStringLiteral("expires_in"), 3600}}));
}

// The menu's texts in order, an empty text for a separator.
QStringList texts(const QMenu *menu)
{
    QStringList list;
    for (const QAction *action : menu->actions())
        list.append(action->isSeparator() ? QString() : action->text());
    return list;
}

// Compares the whole text and returns the first match, or null without one. Callers use the result
// directly, so the text passed must be exactly that of an entry, including any mnemonic ampersand.
QAction *action(const QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

} // namespace

// The application object: restored environment, menus and tray, reopening, inactivity and exit.
class TestRootApplication : public QObject
{
    Q_OBJECT
public:
    // The application is borrowed: main() creates it before this object and destroys it after.
    explicit TestRootApplication(OXRootApplication *application)
        : app(application)
    {
    }

public slots:
    // QDesktopServices calls this slot by name, so its name and single QUrl parameter must match
    // the registration in initTestCase(). It is a public slot because Qt Test would run a private
    // one as a test.
    void openUrl(const QUrl &url) { openedUrls << url; }

private slots:
    void initTestCase()
    {
        // The optional delays the capture until the run has begun; cleanupTestCase() ends it
        // again.
        capture.emplace();
        // With both schemes redirected, opening a web address records it in openedUrls instead of
        // starting a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        QVERIFY(service.start());
    }

    void cleanupTestCase() { capture.reset(); }

    // Runs before each test function, and for a data-driven test before each of its rows.
    void init()
    {
        capture->clear();
        openedUrls.clear();
        // The dashboard answers grants with requests: they go to the fake service, and its
        // message boxes are answered here.
        MessageBox::setHandler([](const MessageBox::Request &) { return QMessageBox::Ok; });
        // restoresTheSelectedEnvironment() has to see the environment main() stored, which
        // setEnvironment() would replace. The QByteArray makes this a comparison of text, not of
        // pointers.
        if (QTest::currentTestFunction() != QByteArray("restoresTheSelectedEnvironment"))
            session()->setEnvironment(service.baseUrl(), true);
        session()->clearToken();
        session()->clearRefreshToken();
        // Undoes the short intervals some tests set, also when such a test failed halfway.
        app->setIdleInterval(OXRootApplication::IDLE_INTERVAL_MS);
    }

    void restoresTheSelectedEnvironment()
    {
        // main() stored it before the application object was made.
        QCOMPARE(session()->getEnvironment(), QStringLiteral("eu.oxvel.example"));
        QVERIFY(!session()->isProduction());
    }

    void menuBarWithoutTray()
    {
        // Must precede the call that logs the message. It also acts as a check: Qt Test fails the
        // test if this exact critical message never arrives.
        QTest::ignoreMessage(QtCriticalMsg, "Tray is unavailable");
        // False stands for a system without a tray, where the menu bar alone remains. The tests
        // that call initTray(true) come later, so the null checks below cannot meet a tray they
        // left behind.
        app->initTray(false);
        QVERIFY(!app->trayMenu());
        QVERIFY(!app->trayIcon());
        QMenuBar *bar = app->menuBar();
        QVERIFY(bar);
        QCOMPARE(bar->actions().size(), 1);
        QMenu *menu = bar->actions().first()->menu();
        QCOMPARE(menu->title(), QStringLiteral("Oxvel"));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions.at(0)->text(), QStringLiteral("About Oxvel Desktop"));
        QVERIFY(actions.at(0)->isEnabled());
        QVERIFY(actions.at(1)->isSeparator());
        QCOMPARE(actions.at(2)->text(), QStringLiteral("Check for Updates"));
        // Disabled because init() cleared the tokens; trayMenu() checks that the entry follows the
        // session.
        QVERIFY(!actions.at(2)->isEnabled());
        // On macOS the role decides whether an entry moves to the application menu. An explicit
        // role keeps Qt from guessing one from the text, as it would for a text starting with
        // "About".
        QCOMPARE(actions.at(0)->menuRole(), QAction::ApplicationSpecificRole);
        QCOMPARE(actions.at(2)->menuRole(), QAction::ApplicationSpecificRole);
        QVERIFY(!bar->isVisible());

        QSignalSpy about(app->dashboard(), &Dashboard::showAbout);
        actions.at(0)->trigger();
        QCOMPARE(about.count(), 1);
        QCOMPARE(capture->count(QStringLiteral("App settings menu [About Oxvel Desktop] clicked")), 1);
    }

    void trayMenu()
    {
        app->initTray(true);
        QMenu *menu = app->trayMenu();
        QVERIFY(menu);
        QCOMPARE(app->trayIcon()->contextMenu(), menu);
        QVERIFY(!app->trayIcon()->icon().isNull());
        // An empty string marks a separator, as texts() returns it, so one comparison covers the
        // entries, their order and the grouping.
        const QStringList expected{QStringLiteral("Open Oxvel Desktop"),
                                   QString(),
                                   QStringLiteral("Open Oxvel Dashboard"),
                                   QString(),
                                   QStringLiteral("Check for Updates"),
                                   QStringLiteral("About Oxvel Desktop"),
                                   QString(),
                                   QStringLiteral("Sign Out"),
                                   QString(),
                                   QStringLiteral("Quit Oxvel Desktop")};
        QCOMPARE(texts(menu), expected);

        const QStringList signedInOnly{QStringLiteral("Check for Updates"), QStringLiteral("Sign Out")};
        QMenu *barMenu = app->menuBar()->actions().first()->menu();
        // An entry must be enabled if the user is signed in or if it is not in signedInOnly.
        // Signed out, "Sign Out" gives false || false, so disabled, while the quit entry gives
        // false || true, so enabled. The menu bar's own update entry must follow the same session
        // state.
        auto checkEnabled = [&](bool signedIn) {
            for (QAction *a : menu->actions()) {
                if (!a->isSeparator())
                    QCOMPARE(a->isEnabled(), signedIn || !signedInOnly.contains(a->text()));
            }
            QCOMPARE(action(barMenu, QStringLiteral("Check for Updates"))->isEnabled(), signedIn);
        };
        checkEnabled(false);

        // The states follow the session one turn of the event loop late.
        signIn();
        emit session()->tokenReceived(true);
        // Still the old state straight after the signal: no event has been processed yet.
        // QTRY_VERIFY then runs the event loop until the update arrives.
        checkEnabled(false);
        QTRY_VERIFY(action(menu, QStringLiteral("Sign Out"))->isEnabled());
        checkEnabled(true);
        // Clearing the token is enough to disable the entries again; the test emits no signal for
        // it.
        session()->clearToken();
        QVERIFY(action(menu, QStringLiteral("Sign Out"))->isEnabled());
        QTRY_VERIFY(!action(menu, QStringLiteral("Sign Out"))->isEnabled());
        checkEnabled(false);
    }

    void trayActions()
    {
        app->initTray(true);
        QMenu *menu = app->trayMenu();
        Dashboard *dashboard = app->dashboard();
        QSignalSpy login(dashboard, &Dashboard::showLogin);
        QSignalSpy about(dashboard, &Dashboard::showAbout);

        action(menu, QStringLiteral("Open Oxvel Desktop"))->trigger();
        // init() left no session, so opening the app leads to the sign-in window.
        QCOMPARE(login.count(), 1);
        QCOMPARE(capture->count(QStringLiteral("Tray menu [Open Oxvel Desktop] clicked")), 1);

        action(menu, QStringLiteral("Open Oxvel Dashboard"))->trigger();
        // Comparing the whole list also proves that nothing else was opened.
        QCOMPARE(openedUrls, QList<QUrl>{QUrl(session()->environmentPath())});
        QCOMPARE(capture->count(QStringLiteral("Tray menu [Open Oxvel Dashboard] clicked")), 1);

        action(menu, QStringLiteral("About Oxvel Desktop"))->trigger();
        QCOMPARE(about.count(), 1);

        signIn();
        // The menu catches up with the session only in a later turn of the event loop, and
        // triggering a disabled action does nothing, so the entry is enabled by hand.
        action(menu, QStringLiteral("Sign Out"))->setEnabled(true);
        action(menu, QStringLiteral("Sign Out"))->trigger();
        QCOMPARE(capture->count(QStringLiteral("Tray menu [Sign Out] clicked")), 1);
        QTRY_VERIFY(session()->getToken().isEmpty());
        QVERIFY(session()->getRefreshToken().isEmpty());

        // A left click on the icon opens the app.
        login.clear();
        // Context is the request for the icon's menu and must not open the app: the count stays 0
        // here and becomes 1 with Trigger.
        emit app->trayIcon()->activated(QSystemTrayIcon::Context);
        QCOMPARE(login.count(), 0);
        emit app->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(login.count(), 1);
        QCOMPARE(capture->count(QStringLiteral("Tray Icon clicked")), 1);
    }

    void openAppAndGrants()
    {
        Dashboard *dashboard = app->dashboard();
        QSignalSpy login(dashboard, &Dashboard::showLogin);
        QSignalSpy main(dashboard, &Dashboard::showMainWindow);
        app->openApp();
        QCOMPARE(login.count(), 1);
        QVERIFY(!app->inactivityTimer().isActive());

        // A grant without a refresh token is still a live session.
        QVERIFY(session()->saveSession({{QStringLiteral("access_token"), QStringLiteral("access")},
                                        {QStringLiteral("expires_in"), 3600}}));
        // The flag decides the outcome: with true neither the main window nor the inactivity timer
        // starts, with false both do. The sign-in count stays at the 1 from openApp() above.
        emit session()->tokenReceived(true);
        QCOMPARE(main.count(), 0);
        QVERIFY(!app->inactivityTimer().isActive());
        emit session()->tokenReceived(false);
        QCOMPARE(main.count(), 1);
        QVERIFY(app->inactivityTimer().isActive());
        QCOMPARE(app->inactivityTimer().interval(), OXRootApplication::IDLE_INTERVAL_MS);
        QCOMPARE(login.count(), 1);
    }

    // The guard against refreshing again within 10 s does not end a live session.
    void openAppWhileARefreshRuns()
    {
        signIn();
        OxvelTest::FakeReply held;
        // The held reply keeps the refresh unanswered, so openApp() below runs while it is still
        // in flight.
        held.holdOpen = true;
        service.script("POST", "/oauth/token", held);
        QSignalSpy errors(session(), &OXUserSession::onAuthError);
        session()->refreshToken();
        // Waits until the request has reached the service; only then is the refresh known to be
        // under way.
        QTRY_COMPARE(service.requests("/oauth/token").size(), 1);
        QVERIFY(!session()->canRefreshToken());

        QSignalSpy login(app->dashboard(), &Dashboard::showLogin);
        QSignalSpy main(app->dashboard(), &Dashboard::showMainWindow);
        app->openApp();
        QCOMPARE(main.count(), 1);
        QCOMPARE(login.count(), 0);
        QVERIFY(app->inactivityTimer().isActive());

        // With the script gone the refresh is expected to end in an authentication error. Waiting
        // for it here keeps the late error out of the next test.
        service.clearScripts();
        QTRY_COMPARE(errors.count(), 1);
    }

    void inactivitySignsOutOnce()
    {
        app->setIdleInterval(300);
        signIn();
        QSignalSpy login(app->dashboard(), &Dashboard::showLogin);
        // Opening the app repeatedly must not add up: three calls, one timer, and a single
        // sign-out in the log after 300 ms without input.
        for (int i = 0; i < 3; ++i)
            app->openApp();
        QTRY_COMPARE(capture->count(QStringLiteral("Sign out due inactivity")), 1);
        QVERIFY(!app->inactivityTimer().isActive());
        QVERIFY(session()->getToken().isEmpty());
        QVERIFY(session()->getRefreshToken().isEmpty());
        QVERIFY(login.count() >= 1);
        // The token must be gone from the keyring too, not just from what the session returns.
        QVERIFY(
            !OxvelTest::keyringItem(KeychainManager::GetInstance()->serviceName(), OXUserSession::TOKEN_KEY)
                 .found);
    }

    // The inactivity sign-out with a service that fails or never answers the revocation.
    void unattendedSignOutIsBounded_data()
    {
        QTest::addColumn<OxvelTest::FakeReply>("reply");
        QTest::addColumn<bool>("timesOut");
        // A refusal still ends the sign-out, so no timeout is logged; the held reply of the second
        // row never ends it, so the limit has to.
        QTest::newRow("revocation fails") << OxvelTest::FakeReply::json(500, "{}") << false;
        OxvelTest::FakeReply held;
        held.holdOpen = true;
        QTest::newRow("revocation never answers") << held << true;
    }
    void unattendedSignOutIsBounded()
    {
        QFETCH(OxvelTest::FakeReply, reply);
        QFETCH(bool, timesOut);
        int boxes = 0;
        const OxvelTest::FakeTokens tokens = signInAtTheService(boxes);
        service.script("POST", "/oauth/revoke", reply);
        app->setSignOutLimit(300);
        // Invoked by name in the object's own thread, the slot runs to its end before this line
        // returns. That is why the limit can be restored on the next line and the checks need no
        // waiting.
        QMetaObject::invokeMethod(app, "app_idle");
        app->setSignOutLimit(OXRootApplication::SIGN_OUT_LIMIT_MS);
        QCOMPARE(capture->count(QStringLiteral("Sign-out did not finish within 300 ms")), timesOut ? 1 : 0);
        // Nobody is at the screen during an inactivity sign-out, so a message box would wait for
        // an answer that does not come.
        QCOMPARE(boxes, 0);
        QVERIFY(session()->getToken().isEmpty());
        QVERIFY(session()->getRefreshToken().isEmpty());
        const QString keyring = KeychainManager::GetInstance()->serviceName();
        // Both rows expect the local tokens to be removed although the service did not confirm the
        // revocation.
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::TOKEN_KEY).found);
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::REFRESH_TOKEN_KEY).found);
        // The scripted reply would otherwise also meet the revocations of the next row or test.
        service.clearScripts();
    }

    // The sign-out revokes at the environment that granted the tokens, with its own path and
    // client id, also after another environment has been chosen.
    void signOutRevokesWhereTheTokensBelong()
    {
        // The grant's own requests may still be on their way when the revocation ends the
        // tokens; their refusal would sign out a second time.
        service.setRequireAuth(false);
        // The guard restores the setting on an early return too, as when a QVERIFY below fails.
        const auto requireAuth = qScopeGuard([this] { service.setRequireAuth(true); });
        int boxes = 0;
        const OxvelTest::FakeTokens tokens = signInAtTheService(boxes);
        OxvelTest::FakeService other;
        QVERIFY(other.start());
        // The tokens were granted under the environment init() set with true. Switching to another
        // one with false makes both the address and the client id differ from those of the grant.
        session()->setEnvironment(other.baseUrl(), false);
        QSignalSpy login(app->dashboard(), &Dashboard::showLogin);
        app->dashboard()->signOut();
        QTRY_COMPARE(login.count(), 1);
        QCOMPARE(boxes, 0);
        QVERIFY(service.revoked().contains(tokens.refreshToken));
        QVERIFY(service.revoked().contains(tokens.accessToken));
        // The production client id must appear although the current environment is no longer
        // production. The loop alone would pass with no revocations; the two checks above rule
        // that out.
        for (const OxvelTest::FakeRevocation &revocation : service.revocations())
            QCOMPARE(revocation.clientId, QString::fromLatin1(OxvelConfig::kClientIdProd));
        QVERIFY(other.requests().isEmpty());
        QVERIFY(session()->getToken().isEmpty());
    }

    void inputRestartsTheTimer()
    {
        app->setIdleInterval(10000);
        signIn();
        // The window is never shown: sendEvent() delivers straight through the application object,
        // which is where input is noticed.
        QWindow window;
        app->openApp();
        QVERIFY(app->inactivityTimer().isActive());
        // Lets at least 800 ms of the 10000 pass. The gap between 9200 here and 9400 below means a
        // timer that was not restarted cannot pass.
        QTRY_VERIFY_WITH_TIMEOUT(app->inactivityTimer().remainingTime() < 9200, 5000);
        // remainingTime() is -1 for a stopped timer, which would also satisfy the wait above.
        QVERIFY(app->inactivityTimer().isActive());
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&window, &press);
        // A coarse timer may fire up to 5 % early: the restart shows as more than 9400 ms left.
        QVERIFY(app->inactivityTimer().remainingTime() > 9400);

        QTRY_VERIFY_WITH_TIMEOUT(app->inactivityTimer().remainingTime() < 9200, 5000);
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        QVERIFY(app->inactivityTimer().remainingTime() > 9400);

        // A stopped timer stays stopped.
        QMetaObject::invokeMethod(app, "app_idle");
        // app_idle has signed out and stopped the timer, so this key press must not start it
        // again.
        QCoreApplication::sendEvent(&window, &press);
        QVERIFY(!app->inactivityTimer().isActive());
    }

    void reopeningOnActivation()
    {
        Dashboard *dashboard = app->dashboard();
        QSignalSpy login(dashboard, &Dashboard::showLogin);
        QWindow window;
        window.resize(200, 200);
        // Waits for the real activation and then processes pending events, so a count of 0
        // afterwards means that nothing opened, not that the reaction was still queued.
        auto activate = [&] {
            window.show();
            window.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
            QCoreApplication::processEvents();
        };
        // Hiding the window takes the application out of the active state; without that the next
        // activate() would cause no change to react to.
        auto deactivate = [&] {
            window.hide();
            QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        };

        // Three rounds show that both flags are needed: isStarted false with startupCompleted true
        // opens nothing, the reverse opens nothing, and both true open the sign-in window once.
        dashboard->isStarted = false;
        OXUserSettings::GetInstance()->startupCompleted = true;
        activate();
        QCOMPARE(login.count(), 0);
        deactivate();

        dashboard->isStarted = true;
        OXUserSettings::GetInstance()->startupCompleted = false;
        activate();
        QCOMPARE(login.count(), 0);
        deactivate();

        OXUserSettings::GetInstance()->startupCompleted = true;
        activate();
        QTRY_COMPARE(login.count(), 1);

        // An activation the application causes itself opens nothing.
        QApplicationStateChangeEvent own(Qt::ApplicationActive);
        QCoreApplication::sendEvent(app, &own);
        QCOMPARE(login.count(), 1);
        deactivate();
    }

    // Another launch asks through the reopen channel: the sign-in window without a session,
    // the main window with one, nothing before the start-up has shown a window.
    void reopenFromAnotherLaunch()
    {
        Dashboard *dashboard = app->dashboard();
        // A random key keeps this channel apart from any other instance or test run on the
        // machine.
        const QString key = QUuid::createUuid().toString(QUuid::Id128);
        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        // Connected before the spy on purpose: slots run in connection order, so once the spy has
        // counted a request, reopen() has already handled it and the window counts can be checked
        // at once.
        connect(&channel, &ReopenChannel::reopenRequested, app, &OXRootApplication::reopen);
        QSignalSpy requested(&channel, &ReopenChannel::reopenRequested);
        QSignalSpy login(dashboard, &Dashboard::showLogin);
        QSignalSpy main(dashboard, &Dashboard::showMainWindow);
        auto anotherLaunch = [&] {
            const int before = requested.count();
            // The asking side blocks until it is answered, and the answer needs this thread's
            // event loop. It therefore runs in a thread of its own while QTRY_COMPARE keeps the
            // loop turning; get() then collects its result.
            std::future<bool> asked =
                std::async(std::launch::async, [key] { return ReopenChannel::askToReopen(key, 20000); });
            QTRY_COMPARE(requested.count(), before + 1);
            QVERIFY(asked.get());
        };

        dashboard->isStarted = false;
        anotherLaunch();
        QCOMPARE(login.count() + main.count(), 0);
        QCOMPARE(capture->count(QStringLiteral("Reopen before the start-up is done: nothing to open yet")),
                 1);

        dashboard->isStarted = true;
        anotherLaunch();
        QCOMPARE(login.count(), 1);
        QCOMPARE(main.count(), 0);

        signIn();
        // With a session the main window count rises to 1 and the sign-in count stays at 1 from
        // the launch before.
        anotherLaunch();
        QCOMPARE(main.count(), 1);
        QCOMPARE(login.count(), 1);
        QVERIFY(app->inactivityTimer().isActive());
    }

    // Last: ends the event loop as "Quit Oxvel Desktop" does.
    void zQuitSignsOutWhileTheLoopRuns()
    {
        int boxes = 0;
        const OxvelTest::FakeTokens tokens = signInAtTheService(boxes);
        app->initTray(true);
        // The zero timer fires only once exec() runs the loop, so the quit starts inside a running
        // loop, as a user's click would.
        QTimer::singleShot(0, action(app->trayMenu(), QStringLiteral("Quit Oxvel Desktop")),
                           &QAction::trigger);
        capture->clear();
        QCOMPARE(app->exec(), 0);
        // Both revocations reached the service before the event loop returned.
        QVERIFY(service.revoked().contains(tokens.refreshToken));
        QVERIFY(service.revoked().contains(tokens.accessToken));
        QCOMPARE(boxes, 0);
        QVERIFY(session()->getToken().isEmpty());
        QVERIFY(session()->getRefreshToken().isEmpty());
        // From here on this name hides the fake service member, so the checks on revoked tokens
        // have to come before it.
        const QString service = KeychainManager::GetInstance()->serviceName();
        QVERIFY(!OxvelTest::keyringItem(service, OXUserSession::TOKEN_KEY).found);
        QVERIFY(!OxvelTest::keyringItem(service, OXUserSession::REFRESH_TOKEN_KEY).found);
    }

private:
    // A grant of the service's own tokens (so it can tell whether they were revoked), with the
    // client the dashboard revokes with; every message box is counted and answered Cancel.
    OxvelTest::FakeTokens signInAtTheService(int &boxes)
    {
        const OxvelTest::FakeTokens tokens = service.issueTokens();
        session()->saveSession({{QStringLiteral("access_token"), tokens.accessToken},
                                {QStringLiteral("refresh_token"), tokens.refreshToken},
                                {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                {QStringLiteral("expires_in"), 3600}});
        // True updates the menus without opening the main window or starting the inactivity timer,
        // as openAppAndGrants() shows.
        emit session()->tokenReceived(true);
        // Installed after the grant, so boxes raised while signing in still get init()'s Ok and
        // are not counted. The handler writes to the caller's counter through a reference.
        MessageBox::setHandler([&boxes](const MessageBox::Request &) {
            ++boxes;
            return QMessageBox::Cancel;
        });
        return tokens;
    }

    OXRootApplication *app;
    std::optional<OxvelTest::LogCapture> capture;
    OxvelTest::FakeService service;
    QList<QUrl> openedUrls;
};

int main(int argc, char **argv)
{
    {
        // The block destroys the settings object, which writes its values out, before the
        // application object is built and reads them.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"),
                           QString());
        settings.setValue(QStringLiteral("Session/selectedEnv"), QStringLiteral("eu.oxvel.example"));
        settings.setValue(QStringLiteral("Session/selectedEnvIsProd"), false);
    }
    // Also has to happen before the application exists, so that the tests store and delete tokens
    // under a keyring name of their own and leave the user's entries alone.
    KeychainManager::GetInstance()->setServiceName(
        OxvelTest::privateKeyringService(KeychainManager::SERVICE_NAME));
    OXRootApplication app(argc, argv);
    TestRootApplication test(&app);
    // The number of failed tests becomes the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootapplication.moc"
