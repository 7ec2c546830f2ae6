#include "signoutflow.h"

#include "OXSystemApi.h"
#include "messagebox.h"
#include "oxusersession.h"

#include <QCoreApplication>
#include <QDebug>

#include <utility>

namespace {

OXUserSession *session()
{
    return OXUserSession::GetInstance();
}

} // namespace

SignOutFlow::SignOutFlow(std::function<Oxvel::OXSystemApi *()> client, QObject *parent)
    : QObject(parent)
    , client(std::move(client))
{
}

void SignOutFlow::start(bool attended)
{
    asks = attended;
    qDebug() << "Sign out";
    emit runningChanged(true);
    // The refresh token goes first; while it is held its revocation is the step under way.
    if (!session()->getRefreshToken().isEmpty())
        revoke(QStringLiteral("refresh_token"), session()->getRefreshToken());
    else if (!session()->getToken().isEmpty())
        revoke(QStringLiteral("access_token"), session()->getToken());
    else
        revoked();
}

void SignOutFlow::revoke(const QString &tokenTypeHint, const QString &token)
{
    Oxvel::OXSystemApi *api = client ? client() : nullptr;
    if (api == nullptr) {
        // Tokens are never read back at start, so they come with a grant and its client; without
        // one there is nothing to revoke with.
        qWarning() << "Sign out without a client: the tokens are forgotten locally";
        emit runningChanged(false);
        signOutLocally();
        return;
    }
    // Revoked where the tokens were granted, whichever environment is selected now.
    api->revokeToken(session()->tokenOauthPath(), session()->tokenClientId(), tokenTypeHint, token);
}

void SignOutFlow::revoked()
{
    if (!session()->getRefreshToken().isEmpty()) {
        session()->clearRefreshToken();
        if (!session()->getToken().isEmpty()) {
            revoke(QStringLiteral("access_token"), session()->getToken());
            return;
        }
    }
    session()->clearToken();
    emit runningChanged(false);
    emit signedOut();
}

void SignOutFlow::revocationFailed(const QString &errorText)
{
    qDebug() << "Sign out ERROR" << errorText;
    emit runningChanged(false);
    if (!asks) {
        signOutLocally();
        return;
    }
    MessageBox::Request box;
    box.icon = QMessageBox::Critical;
    box.text = QCoreApplication::translate("Dashboard", "Error occurred. Please try again.");
    box.buttons = QMessageBox::Cancel | QMessageBox::Retry;
    box.yesButtonText = QCoreApplication::translate("Dashboard", "Sign out locally");
    // (The texts are the dashboard's, in its catalogue.)
    switch (MessageBox::show(box)) {
    case QMessageBox::Retry:
        start(true);
        break;
    case QMessageBox::Yes:
        signOutLocally();
        break;
    default:
        // The user stays signed in with whatever tokens are left.
        break;
    }
}

void SignOutFlow::signOutLocally()
{
    session()->forgetTokens();
    emit signedOut();
}
