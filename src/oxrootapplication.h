#pragma once

#include "dashboard.h"

#include <QApplication>
#include <QTimer>

class QAction;
class QMenu;
class QMenuBar;
class QSystemTrayIcon;

// The program's application object: it owns the dashboard and the inactivity timer, restores
// the selected environment, reopens the right window when the user comes back, builds the
// menu-bar menu and the tray, and signs out after two idle hours and at the end of the run.
class OXRootApplication : public QApplication
{
    Q_OBJECT
public:
    OXRootApplication(int &argc, char **argv);
    ~OXRootApplication() override;

    Dashboard *dashboard() { return &m_dashboard; }

    void openApp();
    // Another launch of the app asks this instance to come back: it opens the right window
    // as a click on the running app would.
    void reopen();
    void initTray();
    // initTray() for a desktop with or without a tray host.
    void initTray(bool trayAvailable);

    bool event(QEvent *event) override;
    bool notify(QObject *receiver, QEvent *event) override;

    // The inactivity before the sign-out, and how long a sign-out without a user at the screen
    // (inactivity, exit) may take before the tokens are forgotten regardless.
    void setIdleInterval(int milliseconds) { idleIntervalMs = milliseconds; }
    const QTimer &inactivityTimer() const { return idleTimer; }
    void setSignOutLimit(int milliseconds) { signOutLimitMs = milliseconds; }

    QMenuBar *menuBar() const { return m_menuBar; }
    QMenu *trayMenu() const { return m_trayMenu; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

    static constexpr int IDLE_INTERVAL_MS = 7200000;
    static constexpr int SIGN_OUT_LIMIT_MS = 5000;

private slots:
    bool app_idle();

private:
    // Runs the dashboard's sign-out while the event loop still runs, waits for it a bounded
    // time and shows no box, then forgets both tokens whatever happened.
    void signOutUnattended();
    void signOutAtExit();
    QAction *addAction(QMenu *menu, const QString &text, const char *logLine, std::function<void()> handler);
    void setSignedInActionsEnabled(bool enabled);

    // Events arrive while the members below are still being built; notify() waits for them.
    bool membersReady = false;
    Dashboard m_dashboard;
    QTimer idleTimer;
    int idleIntervalMs = IDLE_INTERVAL_MS;
    int signOutLimitMs = SIGN_OUT_LIMIT_MS;
    bool exitSignOutDone = false;

    QMenuBar *m_menuBar = nullptr;
    QMenu *m_trayMenu = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QList<QAction *> signedInActions;
};
