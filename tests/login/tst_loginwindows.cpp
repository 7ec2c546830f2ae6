/*
 * Drives the login window, its dialog and the About popup with synthetic mouse and keyboard input,
 * then checks both the QML items and the C++ objects behind them. For each test, init builds a
 * Login, a Dashboard and an engine that sees them as context properties, and cleanup destroys
 * them. The OXUserSession singleton and the desktop URL handlers outlive a test, so init resets
 * the environment, and the test that replaces the handlers and obtains tokens puts things back
 * itself. Links opened through the registered handlers land in openedUrls, where tests count and
 * compare them.
 */
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "dashboard.h"
#include "environmentmodel.h"
#include "fakebrowser.h"
#include "fakeservice.h"
#include "keychainmanager.h"
#include "login.h"
#include "oxusersession.h"
#include "oxvelconfig.h"
#include "testsupport/keyring.h"

namespace {

// Scene coordinates of a QQuickWindow are the window coordinates QTest::mouseClick expects. An
// untransformed item of 100 by 40 at scene position (20, 10) gives (70, 30).
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QQuickWindow *visibleWindow(const QString &objectName)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // A closed dialog may still exist as a hidden window, so the name alone isn't enough.
        // Tests wait for a null result to see that a dialog has closed.
        if (window->objectName() == objectName && window->isVisible())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

} // namespace

// The sign-in window, the add-custom dialog and the About popup, shown for real under Xvfb.
class TestLoginWindows : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this by name, so it must stay a slot taking one QUrl. It is public
    // because QtTest runs private slots as tests.
    void openUrl(const QUrl &url) { openedUrls << url; }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(OxvelConfig::kAppVersion));
        KeychainManager::GetInstance()->setServiceName(
            OxvelTest::privateKeyringService(KeychainManager::SERVICE_NAME));
        // Later checks compare English texts such as "Sign In", so a missing translation stops the
        // run here.
        QVERIFY(translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")));
        QCoreApplication::installTranslator(&translator);
        // Handlers are kept per scheme, hence the two calls. Without them a click on Sign In would
        // go to the desktop's real browser and openedUrls would stay empty.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        qmlRegisterType<Login>("com.oxvelworks.oxveldesktop", 1, 0, "Login");
        qmlRegisterType<EnvironmentModel>("com.oxvelworks.oxveldesktop", 1, 0, "EnvironmentModel");
    }

    void init()
    {
        // An empty application name selects the user's organization-wide settings. They are
        // cleared before Login and Dashboard are built, so values stored by an earlier test can't
        // reach the new objects.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"), QString())
            .clear();
        // The session is a singleton and may still hold the host chosen by the previous test.
        OXUserSession::GetInstance()->setEnvironment(QString::fromLatin1(OxvelConfig::kDefaultEnvHost), true);
        openedUrls.clear();
        login = std::make_unique<Login>();
        // The clock moves on by 100 at each reading, so the spacing of clicks doesn't depend on
        // the speed of the machine.
        login->setClock([this] { return clickClock += 100; });
        dashboard = std::make_unique<Dashboard>();
        engine = std::make_unique<QQmlApplicationEngine>();
        // Context properties don't take ownership: the engine sees objects that the fixture owns,
        // and they are set before a test loads its QML.
        engine->rootContext()->setContextProperty(QStringLiteral("loginObject"), login.get());
        engine->rootContext()->setContextProperty(QStringLiteral("dashboard"), dashboard.get());
    }

    void cleanup()
    {
        // The engine goes first, because its windows have bindings to the two objects destroyed
        // after it.
        engine.reset();
        dashboard.reset();
        login.reset();
    }

    void signInWindow()
    {
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Authorization"));
        QCOMPARE(window->width(), login->getWindowWidth());
        QCOMPARE(window->height(), login->getWindowHeight());
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->minimumSize(), QSize(login->getWindowWidth(), login->getWindowHeight()));

        QQuickItem *combo = item(window, "environmentCombo");
        QCOMPARE(combo->property("count").toInt(), 5);
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Oxvelone US"));
        QQuickItem *button = item(window, "signInButton");
        QCOMPARE(button->property("text").toString(), QStringLiteral("Sign In"));
        QQuickItem *error = item(window, "errorLabel");
        QQuickItem *busy = item(window, "busyIndicator");
        QVERIFY(!error->isVisible());
        QVERIFY(!busy->property("running").toBool());

        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(button));
        QTRY_VERIFY(login->getIsLoading());
        QVERIFY(busy->property("running").toBool());
        QCOMPARE(openedUrls.size(), 1);

        // Emitting the session's signal plays the part of a failed sign-in, so no server is
        // needed; the click before it only recorded a URL.
        emit OXUserSession::GetInstance()->onAuthError(QStringLiteral("Error occurred during authorization"));
        QVERIFY(!busy->property("running").toBool());
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Error occurred during authorization"));

        // Each showing starts clean.
        login->setIsLoading(true);
        // The error is still set and loading was just switched on, so both have something to
        // clear. The two checks after show() don't wait: the reset has to happen while the window
        // is being shown.
        window->hide();
        window->show();
        QVERIFY(!login->getIsLoading());
        QVERIFY(login->getErrorMessage().isEmpty());
        QTRY_VERIFY(!error->isVisible());
    }

    void signInThroughTheBrowser()
    {
        OxvelTest::FakeService service;
        QVERIFY(service.start());
        // The session's environment decides where Sign In goes, so it is pointed at the started
        // service before the click.
        OXUserSession::GetInstance()->setEnvironment(service.baseUrl(), true);
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        OxvelTest::FakeBrowser browser;
        browser.install();
        // The spy is attached before the click so that an early completion isn't missed.
        QSignalSpy completed(login.get(), &Login::signInCompleted);
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item(window, "signInButton")));
        QVERIFY(login->getIsLoading());
        QTRY_COMPARE(completed.count(), 1);
        QVERIFY(!login->getIsLoading());
        QVERIFY(!item(window, "busyIndicator")->property("running").toBool());
        QVERIFY(!item(window, "errorLabel")->isVisible());
        QCOMPARE(service.requests("/oauth/token").size(), 1);
        QCOMPARE(OXUserSession::GetInstance()->getToken(), service.issuedTokens().last().accessToken);
        browser.uninstall();
        // initTestCase registers these handlers only once, so later tests depend on getting them
        // back after the fake browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
        // init resets the environment but not the tokens, which would stay in the singleton for
        // the next test.
        OXUserSession::GetInstance()->clearToken();
        OXUserSession::GetInstance()->clearRefreshToken();
    }

    void boxSelectsTheEnvironment()
    {
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        QQuickItem *combo = item(window, "environmentCombo");
        combo->forceActiveFocus();
        // From row 0 the first Down gives row 1 and the second row 2. Rows follow the order of
        // envHosts(), so row 2 must make host 2 the session's environment.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(login->getSelectedEnvIndex(), 2);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().at(2));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("Oxvelone Canada"));
    }

    void qaButtonSwitchesAndKeepsTheSelection()
    {
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        QQuickItem *combo = item(window, "environmentCombo");
        // Setting a ComboBox's currentIndex from code doesn't count as a user's choice, so Login
        // is told about row 3 separately.
        login->environmentSelected(3);
        combo->setProperty("currentIndex", 3);
        clickQaButton(window);
        QVERIFY(login->getIsQAMode());
        // QA mode adds one row, 5 + 1 = 6, and the box must keep row 3 although its rows change.
        QTRY_COMPARE(combo->property("count").toInt(), 6);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 3);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().at(3));
        clickQaButton(window);
        QVERIFY(!login->getIsQAMode());
        QTRY_COMPARE(combo->property("count").toInt(), 5);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 3);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), OxvelConfig::envHosts().at(3));
    }

    // The box names the environment Sign In will use: a restored one of no row (the local demo
    // service), and after QA mode goes off with a custom host selected.
    void boxNamesTheEnvironmentSignInUses()
    {
        const QString demo = QStringLiteral("http://127.0.0.1:40123");
        OXUserSession::GetInstance()->setEnvironment(demo, true);
        // The Login from init was built under the default host, so a second one is built once the
        // session holds the demo host.
        auto restored = std::make_unique<Login>();
        restored->setClock([this] { return clickClock += 100; });
        engine->rootContext()->setContextProperty(QStringLiteral("loginObject"), restored.get());
        // The context property already points at the new object when this assignment destroys the
        // old one.
        login = std::move(restored);
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        QQuickItem *combo = item(window, "environmentCombo");
        // The demo host matches none of the 5 fixed rows and gets its own, making 6; QA mode then
        // brings the count to 7.
        QCOMPARE(combo->property("count").toInt(), 6);
        QCOMPARE(combo->property("displayText").toString(), demo);

        clickQaButton(window);
        QTRY_COMPARE(combo->property("count").toInt(), 7);
        QCOMPARE(combo->property("displayText").toString(), demo);
        const QString host = QStringLiteral("qa1") + OxvelConfig::envSuffixes().first();
        login->customEnvironmentAdded(host);
        QTRY_COMPARE(combo->property("displayText").toString(), host);

        clickQaButton(window);
        // Only the 5 fixed rows are left and the selection falls back to the first. The click that
        // follows proves that the host used for sign-in changed along with the text.
        QTRY_COMPARE(combo->property("count").toInt(), 5);
        QTRY_COMPARE(combo->property("displayText").toString(), QStringLiteral("Oxvelone US"));
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(item(window, "signInButton")));
        QTRY_COMPARE(openedUrls.size(), 1);
        QCOMPARE(openedUrls.first().host(), OxvelConfig::envHosts().first());
    }

    void addCustomDialog()
    {
        QQuickWindow *window = loadLoginWindow();
        QVERIFY(window);
        clickQaButton(window);
        QQuickItem *combo = item(window, "environmentCombo");
        QTRY_COMPARE(combo->property("count").toInt(), 6);

        QQuickWindow *dialog = openDialog(window, combo);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Add custom environment"));
        QQuickItem *field = item(dialog, "textEdit");
        const QString suffix = OxvelConfig::envSuffixes().first();
        QCOMPARE(field->property("text").toString(), suffix);
        // Keys typed before the field has focus would be lost. With the cursor at 0, typed text
        // lands in front of the suffix, so "qa1" becomes "qa1" + suffix.
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("cursorPosition").toInt(), 0);

        // A rejected host keeps the dialog open with the reason; Return does nothing.
        typeText(dialog, QStringLiteral("evil.test/"));
        QTest::keyClick(dialog, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(login->getCustomEnvError().isEmpty());
        // The keypad Enter submits, unlike Return, and runs the check that rejects the host.
        QTest::keyClick(dialog, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(login->getCustomEnvError(), QStringLiteral("Please enter correct domain path"));
        // (Keys that close the dialog are only pressed: it is gone before a release.)
        QVERIFY(dialog->isVisible());
        QQuickItem *error = item(dialog, "errorLabel");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), QStringLiteral("Please enter correct domain path"));

        // Escape closes it; the box goes back to the selected row.
        QTest::keyPress(dialog, Qt::Key_Escape);
        // The dialog may be destroyed by now, so its closing is observed by name and later steps
        // take a new pointer from openDialog.
        QTRY_VERIFY(!visibleWindow(QStringLiteral("addCustomEnvWindow")));
        QVERIFY(login->getCustomEnvError().isEmpty());
        // openDialog moved the box to row 4 and then 5, but the selection stayed at row 0, and the
        // box must return there.
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 0);
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(),
                 QString::fromLatin1(OxvelConfig::kDefaultEnvHost));

        // An accepted host closes it and becomes the selection.
        dialog = openDialog(window, combo);
        QVERIFY(dialog);
        field = item(dialog, "textEdit");
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(dialog, QStringLiteral("qa1"));
        QTest::keyPress(dialog, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!visibleWindow(QStringLiteral("addCustomEnvWindow")));
        const QString host = QStringLiteral("qa1") + suffix;
        QCOMPARE(OXUserSession::GetInstance()->getEnvironment(), host);
        // The new host takes row 5 and "Add custom" moves down to row 6, so the count goes from 6
        // to 7.
        QTRY_COMPARE(combo->property("count").toInt(), 7);
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 5);
        QCOMPARE(combo->property("displayText").toString(), host);

        // Cancel closes without adding.
        dialog = openDialog(window, combo);
        QVERIFY(dialog);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, centreOf(item(dialog, "cancelButton")));
        QTRY_VERIFY(!visibleWindow(QStringLiteral("addCustomEnvWindow")));
        QTRY_COMPARE(combo->property("currentIndex").toInt(), 5);
        QCOMPARE(combo->property("count").toInt(), 7);
    }

    void aboutPopup()
    {
        // The popup needs a window to open in, so a small one is written inline. The qrc:/ base
        // URL lets QML find AboutPopup among the resources.
        engine->loadData("import QtQuick 2.0\n"
                         "import QtQuick.Window 2.2\n"
                         "Window { objectName: \"host\"; width: 640; height: 480; visible: true\n"
                         "  AboutPopup {} }",
                         QUrl(QStringLiteral("qrc:/aboutpopuptest.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // A Popup isn't a QQuickItem, so item() can't find it, though it does find the items
        // inside.
        QObject *popup = window->findChild<QObject *>(QStringLiteral("aboutPopup"));
        QVERIFY(popup);
        QSignalSpy closed(dashboard.get(), &Dashboard::aboutClosed);
        QMetaObject::invokeMethod(popup, "open");
        // opened turns true once the enter transition is over, so the popup stands still before it
        // is measured and clicked.
        QTRY_VERIFY(popup->property("opened").toBool());
        QCOMPARE(popup->property("width").toInt(), 400);
        QCOMPARE(popup->property("height").toInt(), 280);

        const QString address = OXUserSession::GetInstance()->environmentPath();
        QQuickItem *link = item(window, "linkButton");
        QCOMPARE(link->property("text").toString(), address);
        QCOMPARE(item(window, "title")->property("text").toString(),
                 QStringLiteral("Oxvel Desktop Companion"));
        QCOMPARE(item(window, "versionLine")->property("text").toString(),
                 QStringLiteral("App Version ") + QString::fromLatin1(OxvelConfig::kAppVersion));
        QCOMPARE(item(window, "copyrightLine")->property("text").toString(),
                 QString::fromUtf8(OxvelConfig::kCopyright));

        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(link));
        QTRY_COMPARE(openedUrls.size(), 1);
        QCOMPARE(openedUrls.first(), QUrl(address));

        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(closed.count(), 1);
    }

private:
    // Returns null if the QML failed to load or the window wasn't exposed in time. It takes the
    // engine's first root object, so a second call in one test would return the first window
    // again.
    QQuickWindow *loadLoginWindow()
    {
        engine->load(QUrl(QStringLiteral("qrc:/LoginWindow.qml")));
        if (engine->rootObjects().isEmpty())
            return nullptr;
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        window->show();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Meant for ASCII text: toLatin1() turns a character outside Latin-1 into 0.
    static void typeText(QWindow *window, const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // Searches the whole object tree by objectName. The warning names the missing item, since a
    // null result wouldn't tell which lookup failed.
    static QQuickItem *item(QQuickWindow *window, const char *name)
    {
        auto *found = window->findChild<QQuickItem *>(QString::fromLatin1(name));
        if (!found)
            qWarning() << "no item" << name;
        return found;
    }

    // Five clicks make one switch of QA mode, and the spy proves the burst switches it exactly
    // once. The signal is invoked directly, so the button's position doesn't matter. A failed
    // QCOMPARE leaves only this helper; the calling test carries on, marked as failed.
    void clickQaButton(QQuickWindow *window)
    {
        QQuickItem *button = item(window, "qaButton");
        QSignalSpy switched(login.get(), &Login::isQAModeChanged);
        for (int i = 0; i < 5; ++i)
            QMetaObject::invokeMethod(button, "clicked");
        QCOMPARE(switched.count(), 1);
    }

    // Picks the last row ("Add custom") with the keyboard, as a user would.
    QQuickWindow *openDialog(QQuickWindow *window, QQuickItem *combo)
    {
        window->requestActivate();
        combo->forceActiveFocus();
        // Stepping with the arrows selects every row on the way; start just above the last.
        combo->setProperty("currentIndex", combo->property("count").toInt() - 2);
        QTest::keyClick(window, Qt::Key_Down);
        QQuickWindow *dialog = nullptr;
        // QTRY_VERIFY can't be used here, as it returns without a value. The loop polls every 10
        // ms for up to 5 seconds, and qWait keeps events running so that the dialog can appear.
        QDeadlineTimer deadline(5000);
        while (!(dialog = visibleWindow(QStringLiteral("addCustomEnvWindow"))) && !deadline.hasExpired())
            QTest::qWait(10);
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return nullptr;
        // Callers send keys right away, so the dialog is handed out only once it is active.
        dialog->requestActivate();
        return QTest::qWaitForWindowActive(dialog) ? dialog : nullptr;
    }

    // The application keeps only a pointer to the installed translator, so it has to outlive the
    // tests.
    QTranslator translator;
    QList<QUrl> openedUrls;
    qint64 clickClock = 1'700'000'000'000;
    std::unique_ptr<Login> login;
    std::unique_ptr<Dashboard> dashboard;
    // Declared last and therefore destroyed first, in line with the order in cleanup.
    std::unique_ptr<QQmlApplicationEngine> engine;
};

QTEST_MAIN(TestLoginWindows)
#include "tst_loginwindows.moc"
