/*
 * Holds the user's tokens and obtains or renews them over OAuth 2. requestToken() sends the
 * browser to the selected environment, authorizationCallback() checks the redirect and trades its
 * code, storeTokens() writes the result to settings and keychain, and tokenReceived follows.
 * refreshToken() joins the same machinery at the token request, without a browser. The selected
 * environment and the one that granted the tokens are tracked apart, since they can differ while
 * tokens are held. One flow is current at a time, and failAuthFlow() drops it so that the next
 * attempt builds another.
 */
#include "oxusersession.h"

#include "OXUrlRedaction.h"
#include "keychainmanager.h"
#include "oxusersettings.h"
#include "oxvelconfig.h"
#include "oxveloauth2flow.h"
#include "oxveloauthreplyhandler.h"
#include "platform/crashreport/crashreporter.h"
#include "urlopener.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

// Production serves these paths at the root, other environments below /ws. Authorization path,
// token path and client id must all follow the isProd of one origin.
const QString OXUserSession::AUTH_PATH = QStringLiteral("/ws/oauth/authorize");
const QString OXUserSession::TOKEN_PATH = QStringLiteral("/ws/oauth/token");
const QString OXUserSession::OAUTH_PATH = QStringLiteral("/ws/oauth");
const QString OXUserSession::AUTH_PATH_PROD = QStringLiteral("/oauth/authorize");
const QString OXUserSession::TOKEN_PATH_PROD = QStringLiteral("/oauth/token");
const QString OXUserSession::OAUTH_PATH_PROD = QStringLiteral("/oauth");
const QString OXUserSession::NOT_PROD_API_PATH = QStringLiteral("/ws/api");
const QString OXUserSession::CLIENT_ID = QString::fromLatin1(OxvelConfig::kClientId);
const QString OXUserSession::CLIENT_ID_PROD = QString::fromLatin1(OxvelConfig::kClientIdProd);
const QString OXUserSession::TOKEN_KEY = QStringLiteral("Oxvel Desktop Token");
const QString OXUserSession::REFRESH_TOKEN_KEY = QStringLiteral("Oxvel Desktop Refresh Token");

namespace {
const QString sessionGroup = QStringLiteral("Session");
// offline_access is the standard scope that asks for a refresh token; without one, an expired
// token ends the session.
const QString scope = QStringLiteral("monitoring management control offline_access");
QString crashReportingDsn = QString::fromLatin1(OxvelConfig::kSentryDsn);
} // namespace

OXUserSession *OXUserSession::GetInstance()
{
    static OXUserSession instance;
    return &instance;
}

OXUserSession::OXUserSession(QObject *parent)
    : QObject(parent)
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    expiresIn = QDateTime::fromMSecsSinceEpoch(now());
    OxvelOAuth2Flow::silenceNetworkAuthLogging();
    // Makes the crash-reporting client's state before this object is complete, so a
    // process-wide session, destroyed at exit, still finds it to shut down.
    CrashReporter::isEnabled();
}

OXUserSession::~OXUserSession()
{
    shutdownCrashReporting();
}

void OXUserSession::setClock(std::function<qint64()> newClock)
{
    clock = std::move(newClock);
}

OxvelOAuthReplyHandler *OXUserSession::redirectListener() const
{
    // Null before any flow exists and again once the listener has closed, which for a flow built
    // for a refresh is at once.
    return listener && listener->isListening() ? listener.data() : nullptr;
}

QString OXUserSession::authorizationString() const
{
    return tokenType + QLatin1Char(' ') + token;
}

QString OXUserSession::pathOf(const Origin &origin)
{
    // A value with its own scheme is used as it stands, https included, since that also begins
    // with http; a bare host name gets https.
    if (origin.environment.startsWith(QLatin1String("http")))
        return origin.environment;
    return QStringLiteral("https://") + origin.environment;
}

QString OXUserSession::clientIdOf(const Origin &origin)
{
    return origin.isProd ? CLIENT_ID_PROD : CLIENT_ID;
}

OXUserSession::Origin OXUserSession::tokenOrigin() const
{
    // With either token held, the answer is the environment that granted it, even after the user
    // selects another, so tokens are not presented to a service that never issued them. Without
    // tokens there is no grant to point back to, and the selection counts.
    return token.isEmpty() && storedRefreshToken.isEmpty() ? selection() : grantOrigin;
}

QString OXUserSession::environmentPath() const
{
    return pathOf(selection());
}

QString OXUserSession::getApiPath() const
{
    return isProd ? QString() : NOT_PROD_API_PATH;
}

QString OXUserSession::tokenEnvironmentPath() const
{
    return pathOf(tokenOrigin());
}

QString OXUserSession::tokenApiPath() const
{
    return tokenOrigin().isProd ? QString() : NOT_PROD_API_PATH;
}

QString OXUserSession::getOauthPath() const
{
    return isProd ? OAUTH_PATH_PROD : OAUTH_PATH;
}

QString OXUserSession::getClientId() const
{
    return clientIdOf(selection());
}

QString OXUserSession::tokenOauthPath() const
{
    return tokenOrigin().isProd ? OAUTH_PATH_PROD : OAUTH_PATH;
}

QString OXUserSession::tokenClientId() const
{
    return clientIdOf(tokenOrigin());
}

void OXUserSession::setEnvironment(const QString &env, bool t_isProd)
{
    // The same host in other letter case is no change, so it neither cancels a running sign-in nor
    // starts crash reporting again.
    if (env.compare(environment, Qt::CaseInsensitive) == 0)
        return;
    // A code granted by the old environment must not bring a token to the new one.
    if (isSignInRunning()) {
        qDebug() << "The environment changed: the sign-in is cancelled";
        cancelSignIn();
    }
    environment = env;
    isProd = t_isProd;
    qDebug() << "Set environment" << environment << ", isProd =" << isProd;
    // The environment's name is one of the options given at the start of crash reporting, so a new
    // environment needs a new start.
    initSentry();
}

void OXUserSession::cancelSignIn()
{
    // Dropped before the signal, so a listener that starts another sign-in at once does not meet
    // the old flow.
    dropAuthFlow();
    emit signInCancelled();
}

// Makes both the state and the code verifier: 32 picks from 63 characters, with bounded(63) giving
// indexes 0 to 62. None of these characters needs percent-encoding in a URL.
QString OXUserSession::randomStateString()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    QString text;
    text.reserve(32);
    for (int i = 0; i < 32; ++i)
        text.append(alphabet.at(int(QRandomGenerator::system()->bounded(alphabet.size()))));
    return text;
}

bool OXUserSession::initAuthFlow(bool forSignIn)
{
    // An existing flow is reused with the origin it was built for, whatever forSignIn says; a
    // caller that needs another one has to call dropAuthFlow() first.
    if (authFlow)
        return true;
    // A sign-in goes to the selected environment, a refresh to where its tokens were granted.
    const Origin origin = forSignIn ? selection() : tokenOrigin();
    authState = randomStateString();
    codeTaken = false;
    const QUrl authorizationUrl(pathOf(origin) + (origin.isProd ? AUTH_PATH_PROD : AUTH_PATH));
    qDebug() << "Auth URL" << authorizationUrl;

    auto *flow = new OxvelOAuth2Flow(this);
    // The listener belongs to its flow and goes with it.
    auto *handler = new OxvelOAuthReplyHandler(0, flow);
    if (!handler->isListening()) {
        qWarning() << "The sign-in listener could not listen on 127.0.0.1";
        // authFlow has not been set yet, so this failure leaves no half-built flow behind and the
        // next attempt starts over.
        delete flow;
        emit onAuthError(tr("Error occurred during authorization"));
        return false;
    }
    // A refresh needs no redirect, only the address the token request names.
    if (!forSignIn)
        handler->close();
    handler->setCallbackText(tr("Please return to the app."));
    authFlow = flow;
    flowOrigin = origin;
    listener = handler;

    // A token request the service never answers would leave the sign-in loading and every
    // later refresh of this flow refused as "already running".
    auto *network = new QNetworkAccessManager(flow);
    network->setTransferTimeout(tokenRequestTimeoutMs);
    flow->setNetworkAccessManager(network);
    flow->setScope(scope);
    flow->setAuthorizationUrl(authorizationUrl);
    flow->setClientIdentifier(clientIdOf(origin));
    flow->setAccessTokenUrl(QUrl(pathOf(origin) + (origin.isProd ? TOKEN_PATH_PROD : TOKEN_PATH)));
    flow->setState(authState);
    flow->setRefreshToken(storedRefreshToken);
    flow->setReplyHandler(handler);

    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl &url) {
        // Noted even if the opening fails: requestToken() then knows that the request was built,
        // and the failure is reported once, from here.
        browserAsked = true;
        bool opened = false;
        {
            // Qt may log the whole address (for example when it finds no browser).
            const Oxvel::OXUrlRedaction redaction(url);
            opened = UrlOpener::openUrl(url);
        }
        if (!opened) {
            qWarning() << "The browser could not be opened";
            failAuthFlow(tr("Error occurred during authorization"));
        }
    });

    // Captured by value, so a later change of the selected environment does not alter the id this
    // flow sends with a refresh.
    const QString clientId = clientIdOf(origin);
    flow->setModifyParametersFunction(
        [this, flow, clientId](QAbstractOAuth::Stage stage, QVariantMap *parameters) {
            switch (stage) {
            case QAbstractOAuth::Stage::RequestingAuthorization:
                // A new verifier for each authorization. With the method "plain" the challenge is
                // the verifier itself; the same string goes out again with the code, which lets
                // the service match the two requests.
                codeVerifier = randomStateString();
                parameters->insert(QStringLiteral("code_challenge"), codeVerifier);
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("plain"));
                break;
            case QAbstractOAuth::Stage::RequestingAccessToken:
                parameters->insert(QStringLiteral("code_verifier"), codeVerifier);
                break;
            case QAbstractOAuth::Stage::RefreshingAccessToken:
                // Qt puts the refresh token into the form body unencoded ("+" would arrive as a
                // blank); encode it here, exactly once.
                parameters->insert(QStringLiteral("refresh_token"),
                                   QString::fromLatin1(QUrl::toPercentEncoding(flow->refreshToken())));
                parameters->insert(QStringLiteral("client_id"), clientId);
                break;
            case QAbstractOAuth::Stage::RequestingTemporaryCredentials:
                break;
            }
        });

    // Stored before the flow takes the tokens over and reports the grant.
    connect(handler, &QAbstractOAuthReplyHandler::tokensReceived, this,
            [this, origin](const QVariantMap &tokens) {
                qDebug() << "replyHandler.tokensReceived";
                // A reply without an access token ends the flow here. Dropping it also cuts the
                // granted connection, so tokenReceived is not emitted for a grant that stored
                // nothing.
                if (!storeTokens(tokens, origin))
                    failAuthFlow(tr("Error occurred during authorization. Please try to sign in again."));
            });
    connect(handler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            [] { qDebug() << "replyHandler.callbackReceived"; });
    connect(handler, &OxvelOAuthReplyHandler::onRequestError, this, &OXUserSession::failAuthFlow);

    connect(flow, &QAbstractOAuth2::stateChanged, this, [] { qDebug() << "authFlow.stateChanged"; });
    connect(flow, &QAbstractOAuth::statusChanged, this, [](QAbstractOAuth::Status status) {
        switch (status) {
        case QAbstractOAuth::Status::NotAuthenticated:
            qDebug() << "authFlow.statusChanged: NotAuthenticated";
            break;
        case QAbstractOAuth::Status::TemporaryCredentialsReceived:
            qDebug() << "authFlow.statusChanged: TemporaryCredentialsReceived";
            break;
        case QAbstractOAuth::Status::Granted:
            qDebug() << "authFlow.statusChanged: Granted";
            break;
        case QAbstractOAuth::Status::RefreshingToken:
            qDebug() << "authFlow.statusChanged: RefreshingToken";
            break;
        }
    });
    connect(flow, &QAbstractOAuth2::authorizationCallbackReceived, this,
            &OXUserSession::authorizationCallback);
    connect(flow, &QAbstractOAuth::granted, this, [this] {
        qDebug() << "authFlow.granted";
        // Set by requestToken() or refreshToken() before the request went out; true tells
        // listeners that an existing session was renewed, false that a user has signed in.
        emit tokenReceived(isRefreshing);
    });
    connect(flow, &QAbstractOAuth::tokenChanged, this, [] { qDebug() << "authFlow.tokenChanged"; });
    connect(flow, &QAbstractOAuth::finished, this, [] { qDebug() << "authFlow.finished"; });
    connect(flow, &QAbstractOAuth::authorizationUrlChanged, this,
            [](const QUrl &url) { qDebug() << "authFlow.authorizationUrlChanged" << url; });
    return true;
}

void OXUserSession::dropAuthFlow()
{
    if (!authFlow)
        return;
    // Whatever the old flow still reports is no longer ours; its listener closes now.
    disconnect(authFlow, nullptr, this, nullptr);
    if (listener) {
        disconnect(listener, nullptr, this, nullptr);
        listener->close();
    }
    // Not freed: the flow may be dropped while its own reply is still being handled further
    // down the stack (Sign In clicked while the grant waits for the keychain, whose wait runs
    // the event loop, where a deferred delete would then be carried out). It stays, closed
    // and silent, a child of the session.
    authFlow = nullptr;
    listener = nullptr;
}

void OXUserSession::failAuthFlow(const QString &error)
{
    // A failed flow is finished: the next sign-in or refresh starts with a new one.
    dropAuthFlow();
    // Emitted last, so a handler that tries again at once finds no current flow and gets a new
    // one.
    emit onAuthError(error);
}

void OXUserSession::requestToken()
{
    // Gives up whatever flow is current, even a running refresh; initAuthFlow() would otherwise
    // reuse it with its old origin and state.
    dropAuthFlow();
    if (!initAuthFlow(true))
        return;
    qDebug() << "Start request token";
    isRefreshing = false;
    browserAsked = false;
    authFlow->grant();
    // grant() asks for the browser before it returns. If the flag is still false, Qt did not build
    // the request and no signal would report that. The flag is tested rather than authFlow, which
    // a failed opening has already cleared.
    if (!browserAsked) {
        qWarning() << "The authorization request was not built";
        failAuthFlow(tr("Error occurred during authorization"));
    }
}

void OXUserSession::refreshToken()
{
    if (isRefreshRunning()) {
        qDebug() << "Refresh token already running";
        return;
    }
    // The current flow may belong to another environment (a sign-in there, or the flow of a
    // grant before the tokens were replaced): the tokens are refreshed where they were granted.
    if (authFlow && !(flowOrigin == tokenOrigin())) {
        qDebug() << "The refresh needs a flow of the tokens' environment";
        if (isSignInRunning())
            cancelSignIn();
        else
            dropAuthFlow();
    }
    if (!initAuthFlow(false))
        return;
    qDebug() << "Start refresh token";
    isRefreshing = true;
    // Counts as an attempt even if nothing is sent below, so canRefreshToken() holds off for the
    // guard time and a failing refresh is not repeated in a tight circle.
    lastRefreshAttempt = now();
    authFlow->setRefreshToken(storedRefreshToken);
    if (storedRefreshToken.isEmpty()) {
        qWarning() << "No refresh token to refresh with";
        failAuthFlow(tr("Error occurred during authorization. Please try to sign in again."));
        return;
    }
    authFlow->refreshAccessToken();
    // Qt enters RefreshingToken when it sends the request; any other status means that no reply
    // will come, and waiting for one would never end. The null check covers a flow dropped by a
    // failure during the call.
    if (authFlow && authFlow->status() != QAbstractOAuth::Status::RefreshingToken) {
        qWarning() << "The refresh request was not sent";
        failAuthFlow(tr("Error occurred during authorization. Please try to sign in again."));
    }
}

void OXUserSession::authorizationCallback(const QVariantMap &values)
{
    qDebug() << "authFlow.authorizationCallbackReceived";
    static const QString codeKey = QStringLiteral("code");
    static const QString stateKey = QStringLiteral("state");
    static const QString errorKey = QStringLiteral("error");
    // A browser also asks the listener for other things (its icon); those are not redirects.
    if (!values.contains(codeKey) && !values.contains(stateKey) && !values.contains(errorKey)) {
        qDebug() << "Ignored a request without an authorization result";
        return;
    }
    // An authorization code is good for one use, so a repeated redirect, for example from a
    // reloaded page, must not send it again.
    if (codeTaken) {
        qDebug() << "Ignored a second redirect";
        return;
    }
    // Decoded before use: a code that arrives as 4%2Fa is passed on as 4/a.
    const QString code = QUrl::fromPercentEncoding(values.value(codeKey).toByteArray());
    const QString state = QUrl::fromPercentEncoding(values.value(stateKey).toByteArray());
    // The state has to equal the one made for this flow, so a redirect that answers some other
    // request brings no token. An error redirect has no code and falls through to the signal
    // below.
    if (!code.isEmpty() && !authState.isEmpty() && state == authState) {
        qDebug() << "Start request token with code";
        codeTaken = true;
        // Closed once the page has been answered; nothing else may arrive for this flow.
        if (listener)
            QMetaObject::invokeMethod(listener, &OxvelOAuthReplyHandler::close, Qt::QueuedConnection);
        authFlow->requestToken(code);
        return;
    }
    // Reported without dropping the flow: codeTaken is still false, so a later redirect with the
    // right state can complete the sign-in.
    emit onAuthError(tr("Error occurred during authorization"));
}

// For tokens handed in without a flow: they are recorded as granted by the environment selected
// now.
bool OXUserSession::saveSession(const QVariantMap &tokens)
{
    return storeTokens(tokens, selection());
}

bool OXUserSession::storeTokens(const QVariantMap &tokens, const Origin &origin)
{
    const QString accessToken = tokens.value(QStringLiteral("access_token")).toString();
    // Tested before anything is written, so a reply without an access token leaves the stored
    // session as it was.
    if (accessToken.isEmpty()) {
        qDebug() << "Token is empty";
        return false;
    }
    const QString type = tokens.value(QStringLiteral("token_type")).toString();
    const QString refresh = tokens.value(QStringLiteral("refresh_token")).toString();
    const qint64 lifetime = tokens.value(QStringLiteral("expires_in")).toLongLong();
    // Turns the lifetime into a point in time: at 1000000 ms, an expires_in of 3600 gives 4600000
    // ms, saved in the settings as 4600 seconds. A missing value reads as 0, and the token then
    // expires at once.
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(now()).addSecs(lifetime);

    OXUserSettings::GetInstance()->putValueInGroup(sessionGroup, QStringLiteral("token_type"), type);
    OXUserSettings::GetInstance()->putValueInGroup(sessionGroup, QStringLiteral("expires_in"),
                                                   expiry.toSecsSinceEpoch());

    KeychainManager::GetInstance()->setValue(TOKEN_KEY, accessToken);
    KeychainManager::GetInstance()->setValue(REFRESH_TOKEN_KEY, refresh);

    // The members change together, after the keychain writes, which can run the event loop. Code
    // that runs during that wait still sees the old token with its own origin.
    grantOrigin = origin;
    token = accessToken;
    qDebug() << "Set token";
    storedRefreshToken = refresh;
    qDebug() << "Set refresh token";
    // A reply without a type keeps the present one, which authorizationString() puts in front of
    // the token.
    if (!type.isEmpty())
        tokenType = type;
    expiresIn = expiry;
    qDebug() << "Token saved";
    return true;
}

bool OXUserSession::isTokenAlive() const
{
    // The moment of expiry itself still counts as alive; one millisecond later the token is
    // expired.
    return !token.isEmpty() && expiresIn >= QDateTime::fromMSecsSinceEpoch(now());
}

bool OXUserSession::canRefreshToken() const
{
    // The guard time must be exceeded, not just reached. It is measured from the last attempt and
    // not from the last success, which limits how often a rejected refresh token is sent.
    const bool can = !storedRefreshToken.isEmpty() && now() - lastRefreshAttempt > REFRESH_GUARD_MS;
    qDebug() << (can ? "App can refresh token" : "App can't refresh token");
    return can;
}

bool OXUserSession::isRefreshRunning() const
{
    return authFlow && authFlow->status() == QAbstractOAuth::Status::RefreshingToken;
}

bool OXUserSession::isSignInRunning() const
{
    // NotAuthenticated lasts from the building of the flow until the tokens arrive, so both the
    // wait for the browser and the code exchange count. isRefreshing excludes a flow that was last
    // used for a refresh.
    return authFlow && !isRefreshing && authFlow->status() == QAbstractOAuth::Status::NotAuthenticated;
}

// True means that a refresh was asked for or is already under way, with its outcome coming as
// tokenReceived or onAuthError; false means that neither applies. The second test matters when
// several requests fail together: the first one starts the refresh, and the guard time then makes
// canRefreshToken() false for the others.
bool OXUserSession::renewAfterAuthError()
{
    if (canRefreshToken()) {
        refreshToken();
        return true;
    }
    if (isRefreshRunning()) {
        qDebug() << "Refresh token already running";
        return true;
    }
    return false;
}

bool OXUserSession::isSessionInvalid() const
{
    if (token.isEmpty()) {
        qDebug() << "Session is invalid. Saved token is empty";
        return true;
    }
    // An expired token is still a session while a refresh token can renew it.
    if (!isTokenAlive() && storedRefreshToken.isEmpty()) {
        qDebug() << "Session is invalid. Refresh token is empty";
        return true;
    }
    return false;
}

void OXUserSession::clearToken()
{
    qDebug() << "Start clear session";
    OXUserSettings::GetInstance()->removeValueFromGroup(sessionGroup, QStringLiteral("token"));
    OXUserSettings::GetInstance()->putValueInGroup(sessionGroup, QStringLiteral("expires_in"), 0);
    KeychainManager::GetInstance()->removeValue(TOKEN_KEY);
    token.clear();
    qDebug() << "Set token";
    expiresIn = QDateTime::fromMSecsSinceEpoch(now());
    // Emitted once the token is empty, so a listener that asks isSessionInvalid() gets true.
    emit tokenInvalidated();
    qDebug() << "End clear session";
}

// Emits nothing; listeners learn of the end of a session from clearToken().
void OXUserSession::clearRefreshToken()
{
    OXUserSettings::GetInstance()->removeValueFromGroup(sessionGroup, QStringLiteral("refresh_token"));
    KeychainManager::GetInstance()->removeValue(REFRESH_TOKEN_KEY);
    storedRefreshToken.clear();
    qDebug() << "Set refresh token";
}

void OXUserSession::forgetTokens()
{
    // The refresh token goes first because clearToken() emits tokenInvalidated: its listeners then
    // find nothing left to renew with, and tokenOrigin() already gives the selected environment.
    clearRefreshToken();
    clearToken();
}

void OXUserSession::setCrashReportingDsn(const QString &dsn)
{
    // Only stored: initSentry() reads it, so it takes effect at the next change of environment.
    crashReportingDsn = dsn;
}

void OXUserSession::initSentry()
{
    CrashReporter::Options options;
    options.dsn = crashReportingDsn;
    options.environment = environment;
    options.release = QString::fromLatin1(OxvelConfig::kAppVersion);
    options.debug = true;
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The folder may not exist on a first run, and the crash database is placed inside it.
    QDir().mkpath(dataFolder);
    options.databasePath = dataFolder + QStringLiteral("/.sentry.native");

    qInfo() << "[SENTRY] version" << CrashReporter::version();
    // A failed start is only logged; setEnvironment() carries on and the app runs without it.
    if (CrashReporter::start(options) != CrashReporter::Started)
        qWarning() << "[SENTRY] init with error";
    else
        qInfo() << "[SENTRY] init successfully";

    CrashReporter::setUser(
        QJsonObject{{QStringLiteral("userId"), userId}, {QStringLiteral("userType"), userType}});
    CrashReporter::setExtra(
        QStringLiteral("OS"),
        QJsonObject{{QStringLiteral("productName"), QSysInfo::prettyProductName()},
                    {QStringLiteral("productType"), QSysInfo::productType()},
                    {QStringLiteral("productVersion"), QSysInfo::productVersion()},
                    {QStringLiteral("currentCpuArchitecture"), QSysInfo::currentCpuArchitecture()},
                    {QStringLiteral("buildCpuArchitecture"), QSysInfo::buildCpuArchitecture()}});
    CrashReporter::setTag(QStringLiteral("os"), QSysInfo::productType());
}

void OXUserSession::shutdownCrashReporting()
{
    CrashReporter::shutdown();
}
