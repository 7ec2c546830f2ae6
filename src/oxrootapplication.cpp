/*
 * Ties the user session to what is on the screen. The constructor restores the stored environment
 * and then listens for tokens; openApp() chooses between login and main window and, with a valid
 * session, starts the inactivity timer. User input passing through notify() restarts that timer.
 * Its expiry and the end of the run share one path, which signs out through the dashboard and then
 * drops both tokens. The menu and tray entries that need a session follow the session's token
 * signals.
 */
#include "oxrootapplication.h"

#include "oxplatformdetails.h"
#include "oxusersession.h"
#include "oxusersettings.h"
#include "oxvelconfig.h"

#include <QDebug>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

OXRootApplication::OXRootApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    idleTimer.setInterval(idleIntervalMs);
    // One connection for the life of the object: one expiry signs out once.
    connect(&idleTimer, &QTimer::timeout, this, &OXRootApplication::app_idle);
    membersReady = true;

    OXUserSettings *settings = OXUserSettings::GetInstance();
    const QString host = settings->stringFromGroup(QStringLiteral("Session"), QStringLiteral("selectedEnv"),
                                                   QString::fromLatin1(OxvelConfig::kDefaultEnvHost));
    qDebug() << "Restored environment" << host;
    const bool isProd =
        settings->boolFromGroup(QStringLiteral("Session"), QStringLiteral("selectedEnvIsProd"), true);
    qDebug() << "Restored environment is Prod =" << isProd;
    OXUserSession::GetInstance()->setEnvironment(host, isProd);

    connect(OXUserSession::GetInstance(), &OXUserSession::tokenReceived, this, [this](bool isRefreshToken) {
        qDebug() << "OXRootApplication.tokenReceived";
        // A refresh renews the token in the background and must not bring a window forward.
        if (!isRefreshToken)
            openApp();
    });
    // Quitting from anywhere (tray, settings menu, the desktop) passes here while the event
    // loop can still carry the sign-out's requests.
    connect(this, &QCoreApplication::aboutToQuit, this, &OXRootApplication::signOutAtExit);
}

OXRootApplication::~OXRootApplication()
{
    // Does nothing if aboutToQuit already led here; it covers a run that ends without that signal.
    signOutAtExit();
}

void OXRootApplication::openApp()
{
    qDebug() << "Open App";
    if (OXUserSession::GetInstance()->isSessionInvalid()) {
        emit m_dashboard.showLogin();
        return;
    }
    // setIdleInterval() only stores its value; it reaches the timer here, at the next opening.
    idleTimer.setInterval(idleIntervalMs);
    idleTimer.start();
    emit m_dashboard.showMainWindow();
}

void OXRootApplication::reopen()
{
    // Until the main QML exists there is no window to show; its start shows one.
    if (!m_dashboard.isStarted) {
        qDebug() << "Reopen before the start-up is done: nothing to open yet";
        return;
    }
    openApp();
}

bool OXRootApplication::app_idle()
{
    qDebug() << "Sign out due inactivity";
    // The timer repeats, so without this stop it could expire again while the sign-out below runs
    // its own event loop.
    idleTimer.stop();
    signOutUnattended();
    return true;
}

void OXRootApplication::signOutAtExit()
{
    if (exitSignOutDone)
        return;
    // Set before the work, because signOutUnattended() can run an event loop in which a second
    // call may arrive.
    exitSignOutDone = true;
    signOutUnattended();
}

void OXRootApplication::signOutUnattended()
{
    // Nobody may be at the screen: the dashboard's unattended sign-out shows no box.
    m_dashboard.signOutUnattended();
    // A sign-out that is already over by now needs no wait; entering the loop for it would only
    // end at the time limit.
    if (m_dashboard.isSigningOut()) {
        QEventLoop loop;
        connect(&m_dashboard, &Dashboard::isSigningOutChanged, &loop, [&loop](bool signingOut) {
            if (!signingOut)
                loop.quit();
        });
        // The loop is also the timer's context object, so a sign-out that ends early takes the
        // pending timeout away with the loop.
        QTimer::singleShot(signOutLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        if (m_dashboard.isSigningOut())
            qWarning() << "Sign-out did not finish within" << signOutLimitMs << "ms";
    }
    OXUserSession *session = OXUserSession::GetInstance();
    session->clearToken();
    session->clearRefreshToken();
}

bool OXRootApplication::notify(QObject *receiver, QEvent *event)
{
    // Restarting begins the full interval again, 7200000 ms by default. The isActive() test keeps
    // input on the login window from starting a timer that app_idle() has stopped; only openApp()
    // starts it again.
    if (membersReady && (event->type() == QEvent::MouseMove || event->type() == QEvent::KeyPress) &&
        idleTimer.isActive())
        idleTimer.start();
    return QApplication::notify(receiver, event);
}

bool OXRootApplication::event(QEvent *event)
{
    // Only an activation that comes from the window system counts, and only once the start-up is
    // complete; otherwise a window could be opened before there is one to show.
    if (m_dashboard.isStarted && event->type() == QEvent::ApplicationStateChange &&
        applicationState() == Qt::ApplicationActive && event->spontaneous() &&
        OXUserSettings::GetInstance()->startupCompleted)
        openApp();
    return QApplication::event(event);
}

// The action is a child of the application, not of the menu, so the pointers kept in
// signedInActions do not depend on a menu's lifetime. A null logLine leaves the click unlogged, as
// for Quit.
QAction *OXRootApplication::addAction(QMenu *menu, const QString &text, const char *logLine,
                                      std::function<void()> handler)
{
    auto *action = new QAction(text, this);
    connect(action, &QAction::triggered, this, [logLine, handler = std::move(handler)] {
        if (logLine)
            qDebug() << logLine;
        handler();
    });
    menu->addAction(action);
    return action;
}

void OXRootApplication::setSignedInActionsEnabled(bool enabled)
{
    for (QAction *action : qAsConst(signedInActions))
        action->setEnabled(enabled);
}

void OXRootApplication::initTray()
{
    initTray(QSystemTrayIcon::isSystemTrayAvailable());
}

void OXRootApplication::initTray(bool trayAvailable)
{
    const bool signedIn = !OXUserSession::GetInstance()->isSessionInvalid();
    Dashboard *board = &m_dashboard;

    m_menuBar = new QMenuBar;
    QMenu *appMenu = m_menuBar->addMenu(tr("Oxvel"));
    QAction *about =
        addAction(appMenu, tr("About Oxvel Desktop"), "App settings menu [About Oxvel Desktop] clicked",
                  [board] { board->aboutOxvelDesktop(); });
    // On macOS this role places the entry in the application menu; by default Qt would guess the
    // role from words such as "About" in the text.
    about->setMenuRole(QAction::ApplicationSpecificRole);
    appMenu->addSeparator();
    QAction *menuUpdates =
        addAction(appMenu, tr("Check for Updates"), "App settings menu [Check for Updates] clicked",
                  [board] { board->checkForUpdates(); });
    menuUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    // Starts the group that is disabled without a session; with a tray, its update and sign-out
    // entries join it.
    signedInActions = {menuUpdates};

    if (!trayAvailable) {
        qCritical() << "Tray is unavailable";
        setSignedInActionsEnabled(signedIn);
    } else {
        m_trayMenu = new QMenu;
        m_trayIcon = new QSystemTrayIcon;
        // A left click opens the app here, as on Windows.
        connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Trigger is a plain click; other reasons, such as the request for the context
                    // menu, must not open the app.
                    if (reason != QSystemTrayIcon::Trigger)
                        return;
                    qDebug() << "Tray Icon clicked";
                    openApp();
                });
        addAction(m_trayMenu, tr("Open Oxvel Desktop"), "Tray menu [Open Oxvel Desktop] clicked",
                  [this] { openApp(); });
        m_trayMenu->addSeparator();
        addAction(m_trayMenu, tr("Open Oxvel Dashboard"), "Tray menu [Open Oxvel Dashboard] clicked",
                  [board] { board->openOxvelDashboard(); });
        m_trayMenu->addSeparator();
        signedInActions << addAction(m_trayMenu, tr("Check for Updates"),
                                     "Tray menu [Check for Updates] clicked",
                                     [board] { board->checkForUpdates(); });
        addAction(m_trayMenu, tr("About Oxvel Desktop"), "Tray menu [About Oxvel Desktop] clicked",
                  [board] { board->aboutOxvelDesktop(); });
        m_trayMenu->addSeparator();
        signedInActions << addAction(m_trayMenu, tr("Sign Out"), "Tray menu [Sign Out] clicked",
                                     [board] { board->signOut(); });
        m_trayMenu->addSeparator();
        addAction(m_trayMenu, tr("Quit Oxvel Desktop"), nullptr, [] { QCoreApplication::quit(); });
        m_trayIcon->setContextMenu(m_trayMenu);
        // A light theme gets the dark icon and a dark theme the white one, so that it stands out.
        // Off Windows the theme counts as light, which gives the dark icon.
        m_trayIcon->setIcon(QIcon(OXPlatformDetails::GetInstance()->isWindowsLightTheme()
                                      ? QStringLiteral(":/images/windows_dark_tray_icon.png")
                                      : QStringLiteral(":/images/windows_white_tray_icon.png")));
        setSignedInActionsEnabled(signedIn);
    }

    // Queued, so the actions change only after the session code that emitted the signal has
    // returned. The refresh flag is ignored: any new token enables them.
    connect(
        OXUserSession::GetInstance(), &OXUserSession::tokenReceived, this,
        [this] { setSignedInActionsEnabled(true); }, Qt::QueuedConnection);
    connect(
        OXUserSession::GetInstance(), &OXUserSession::tokenInvalidated, this,
        [this] { setSignedInActionsEnabled(false); }, Qt::QueuedConnection);

    if (m_trayIcon)
        m_trayIcon->show();
}
