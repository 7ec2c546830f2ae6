#pragma once

#include <QObject>
#include <QString>

// The main window's view model, as far as the shell reaches it: the entry points that main,
// the tray, the menus and the About popup call. The organizations, devices, remote actions,
// token revocation and update check fill it in later.
class Dashboard : public QObject
{
    Q_OBJECT
public:
    explicit Dashboard(QObject *parent = nullptr);

    // Set by main once the main QML has loaded; reopening on activation waits for it.
    bool isStarted = false;

    void start();
    Q_INVOKABLE void signOut();
    // The same sign-out without any message box: nobody may be at the screen (inactivity,
    // exit).
    void signOutSilently();
    bool isSigningOut() const { return signingOut; }
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void aboutOxvelDesktop();

    // How long after a start without a valid session the start-up counts as complete.
    void setStartupCompleteDelay(int milliseconds) { startupCompleteDelayMs = milliseconds; }

public slots:
    void openOxvelDashboard();
    QString appEnvUrl();

signals:
    void showLogin();
    void showMainWindow();
    void closeAll();
    void showAbout();
    void aboutClosed();
    // The sign-out has ended (the tokens are gone from the session).
    void signOutFinished();

private:
    void beginSignOut(bool reportFailures);
    void finishSignOut();
    void markStartupCompleted();

    bool signingOut = false;
    bool reportSignOutFailures = true;
    int startupCompleteDelayMs = 2000;
};
