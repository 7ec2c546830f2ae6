#include "dashboard.h"

#include "oxusersession.h"

#include <QDebug>
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

Dashboard::Dashboard(QObject *parent)
    : QObject(parent)
{
    // The first user of the session, which is made here.
    OXUserSession::GetInstance();
}

void Dashboard::start()
{
    OXUserSession *session = OXUserSession::GetInstance();
    if (session->isSessionInvalid()) {
        emit showLogin();
        QTimer::singleShot(startupCompleteDelayMs, this, &Dashboard::markStartupCompleted);
        return;
    }
    if (session->isTokenAlive()) {
        qDebug() << "Token is alive";
    } else {
        qDebug() << "Token is expired";
        session->refreshToken();
    }
    emit showMainWindow();
}

void Dashboard::markStartupCompleted()
{
    // Filled in with the settings store's start-up flag.
}

void Dashboard::signOut()
{
    beginSignOut(true);
}

void Dashboard::signOutSilently()
{
    beginSignOut(false);
}

void Dashboard::beginSignOut(bool reportFailures)
{
    qDebug() << "Sign out";
    signingOut = true;
    reportSignOutFailures = reportFailures;
    // The revocation at the service comes in here; until then the tokens are forgotten.
    finishSignOut();
}

void Dashboard::finishSignOut()
{
    OXUserSession *session = OXUserSession::GetInstance();
    session->clearRefreshToken();
    session->clearToken();
    signingOut = false;
    emit showLogin();
    emit signOutFinished();
}

void Dashboard::checkForUpdates()
{
    qDebug() << "Check for updates requested";
}

void Dashboard::aboutOxvelDesktop()
{
    emit showAbout();
}

void Dashboard::openOxvelDashboard()
{
    const QString address = OXUserSession::GetInstance()->environmentPath();
    qDebug() << "Open url:" << address;
    QDesktopServices::openUrl(QUrl(address));
}

QString Dashboard::appEnvUrl()
{
    return OXUserSession::GetInstance()->environmentPath();
}
