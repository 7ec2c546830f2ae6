#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class OxvelOAuth2Flow;
class OxvelOAuthReplyHandler;

// The signed-in state: the selected environment, the tokens with their expiry, and the
// signed-in user. It drives the browser sign-in and the refreshes, stores every grant, and
// starts crash reporting for the selected environment.
class OXUserSession : public QObject
{
    Q_OBJECT
public:
    static OXUserSession *GetInstance();

    explicit OXUserSession(QObject *parent = nullptr);
    ~OXUserSession() override;

    QString getToken() const { return token; }
    // The refresh token exactly as the service granted it.
    QString getRefreshToken() const { return storedRefreshToken; }
    const QString &getEnvironment() const { return environment; }
    bool isProduction() const { return isProd; }
    void setUserId(int id) { userId = id; }
    void setUserType(const QString &type) { userType = type; }
    const QString &getUserType() const { return userType; }

    QString authorizationString() const;
    // Of the selected environment: where the next sign-in goes.
    QString environmentPath() const;
    QString getApiPath() const;
    QString getOauthPath() const;
    QString getClientId() const;
    // Of the environment the held tokens belong to (the selected one while none is held): a
    // token only ever goes to the environment that granted it, for requests, its refresh and its
    // revocation, also when another environment has been selected since.
    QString tokenEnvironmentPath() const;
    QString tokenApiPath() const;
    QString tokenOauthPath() const;
    QString tokenClientId() const;
    // A new endpoint client for the tokens' environment, carrying the current token.
    template <class Client>
    Client *newApiClient() const
    {
        auto *client = new Client(tokenEnvironmentPath(), tokenApiPath());
        client->defaultHeaders.insert(QStringLiteral("Authorization"), authorizationString());
        return client;
    }

    void setEnvironment(const QString &env, bool isProd);

    void requestToken();
    void refreshToken();
    // Stores a token response for the selected environment; false when it carries no access
    // token (nothing changes then).
    bool saveSession(const QVariantMap &tokens);

    bool isTokenAlive() const;
    bool canRefreshToken() const;
    // A refresh request is on its way; its grant (or error) is still to come.
    bool isRefreshRunning() const;
    // A browser sign-in waits for its redirect or its token reply.
    bool isSignInRunning() const;
    bool isSessionInvalid() const;
    // An answer refused the token: starts a refresh when one may go out, or leaves the one on
    // its way to finish. False when nothing can renew the session.
    bool renewAfterAuthError();
    void clearToken();
    void clearRefreshToken();
    // Both tokens, the refresh token first.
    void forgetTokens();

    static QString randomStateString();
    // The crash-reporting address used from the next environment change on (the deployment's
    // by default).
    static void setCrashReportingDsn(const QString &dsn);

    // The clock behind the expiry and the refresh guard, in milliseconds since the epoch.
    void setClock(std::function<qint64()> clock);
    // How long a token or refresh request may take before it counts as failed (from the next
    // flow on).
    void setTokenRequestTimeout(int milliseconds) { tokenRequestTimeoutMs = milliseconds; }
    // The current flow's loopback listener (null when no sign-in is waiting for a redirect).
    OxvelOAuthReplyHandler *redirectListener() const;

    static const QString AUTH_PATH;
    static const QString TOKEN_PATH;
    static const QString OAUTH_PATH;
    static const QString AUTH_PATH_PROD;
    static const QString TOKEN_PATH_PROD;
    static const QString OAUTH_PATH_PROD;
    static const QString NOT_PROD_API_PATH;
    static const QString CLIENT_ID;
    static const QString CLIENT_ID_PROD;
    static const QString TOKEN_KEY;
    static const QString REFRESH_TOKEN_KEY;
    static constexpr qint64 REFRESH_GUARD_MS = 10000;
    static constexpr int TOKEN_REQUEST_TIMEOUT_MS = 30000;

signals:
    void tokenReceived(bool isRefreshToken);
    void tokenInvalidated();
    void onAuthError(QString error);
    // A browser sign-in was given up before its grant (the environment changed under it).
    void signInCancelled();

private:
    // An environment and its production flag, which select its paths and client id.
    struct Origin
    {
        QString environment;
        bool isProd = false;
        bool operator==(const Origin &other) const
        {
            return environment == other.environment && isProd == other.isProd;
        }
    };
    Origin selection() const { return {environment, isProd}; }
    Origin tokenOrigin() const;
    static QString pathOf(const Origin &origin);
    static QString clientIdOf(const Origin &origin);
    void cancelSignIn();

    bool initAuthFlow(bool forSignIn);
    // Stores a token response granted by that environment.
    bool storeTokens(const QVariantMap &tokens, const Origin &origin);
    void dropAuthFlow();
    void authorizationCallback(const QVariantMap &values);
    void failAuthFlow(const QString &error);
    qint64 now() const { return clock(); }
    void initSentry();
    void shutdownCrashReporting();

    OxvelOAuth2Flow *authFlow = nullptr;
    QString token;
    QDateTime expiresIn;
    QString storedRefreshToken;
    QString tokenType;
    QString authState;
    QString codeVerifier;
    QString environment;
    bool isProd = false;
    // Where the current flow sends its requests, and where the held tokens were granted.
    Origin flowOrigin;
    Origin grantOrigin;
    QString userType = QStringLiteral("");
    int userId = 0;
    qint64 lastRefreshAttempt = 0;
    bool isRefreshing = false;
    // The redirect of the current flow has been taken; later ones are ignored.
    bool codeTaken = false;
    // The flow handed the authorization page to the browser (grant() may refuse silently).
    bool browserAsked = false;
    QPointer<OxvelOAuthReplyHandler> listener;
    int tokenRequestTimeoutMs = TOKEN_REQUEST_TIMEOUT_MS;
    std::function<qint64()> clock;
};
