#include "authrecovery.h"

#include "oxusersession.h"

#include <QDebug>

#include <utility>

AuthRecovery::AuthRecovery(std::function<void()> leaving, std::function<void()> signIn)
    : leaving(std::move(leaving))
    , signIn(std::move(signIn))
{
}

bool AuthRecovery::recover() const
{
    qDebug() << "On authentication required error";
    OXUserSession *session = OXUserSession::GetInstance();
    // Replies sent with the old token all expire together; the first one's refresh may still
    // be on its way, and its grant repeats the work.
    if (session->renewAfterAuthError())
        return true;
    if (leaving)
        leaving();
    session->forgetTokens();
    if (signIn)
        signIn();
    return false;
}
