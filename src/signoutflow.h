#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace Oxvel {
class OXSystemApi;
} // namespace Oxvel

// The sign-out: the refresh token is revoked first, then the access token, each forgotten once
// its revocation has succeeded. A failed revocation asks the user (Cancel, Retry, or sign out
// locally); the unattended form (inactivity, exit) has nobody to ask and forgets the tokens
// locally. It reports by signals; the revocation answers are handed to it.
class SignOutFlow : public QObject
{
    Q_OBJECT
public:
    // `client` gives the system client of the latest grant (null before the first one).
    explicit SignOutFlow(std::function<Oxvel::OXSystemApi *()> client, QObject *parent = nullptr);

public slots:
    void start(bool attended = true);
    // A revocation succeeded (or nothing was left to revoke).
    void revoked();
    void revocationFailed(const QString &errorText);

signals:
    // True at the start, false once the flow has ended or stopped at a failure.
    void runningChanged(bool running);
    // The tokens are gone: the sign-in window is due.
    void signedOut();

private:
    void revoke(const QString &tokenTypeHint, const QString &token);
    void signOutLocally();

    std::function<Oxvel::OXSystemApi *()> client;
    // The running sign-out asks the user when a revocation fails.
    bool asks = true;
};
