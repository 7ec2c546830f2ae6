/*
 * Plays a REST and OAuth service on a loopback port and keeps its state in memory, where a test
 * can script and inspect it. FakeService owns the listening server and wraps each accepted socket
 * in a FakeHttpConnection with Private::handle as its handler. handle records the request, looks
 * for a scripted reply and otherwise lets route pick the OAuth, REST, file or envelope code. The
 * OAuth part fills the token table that the REST part checks, so a client gets a code, exchanges
 * it and then sends the access token. start has to succeed before baseUrl holds a usable port.
 */
#include "fakeservice.h"

#include "fakehttpconnection.h"
#include "oxvelconfig.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <optional>

namespace OxvelTest {

FakeReply FakeReply::json(int status, const QByteArray &body)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

namespace {

// Marks the service's own address in stored data. The port is not known until start has bound it,
// so withBaseUrl fills the address in as a JSON answer goes out.
const QByteArray kBaseUrlPlaceholder = "{baseUrl}";

// One scripted reply and the requests it applies to; takeScript decides which one wins when
// several match.
struct Script
{
    QByteArray method;
    QByteArray path;
    FakeReply reply;

    bool matches(const QByteArray &m, const QByteArray &p) const
    {
        if (method != "*" && method != m)
            return false;
        if (path.endsWith('*'))
            return p.startsWith(path.chopped(1));
        return path == p;
    }
};

// What an authorization code was issued for. The token endpoint compares the exchange with these
// values before it spends the code.
struct Code
{
    QString clientId;
    QString redirectUri;
    QString codeChallenge;
    QString codeChallengeMethod;
    QString scope;
    // Set by the demo sign-in page. Without a value, the user kind follows data.signedInAsEndUser
    // at the time of each REST request.
    std::optional<bool> endUser;
};

// State of one access or refresh token, keyed by the token text. Entries stay in the table after
// revocation, so a revoked token still counts as known.
struct Token
{
    QString clientId;
    QString partner; // the refresh token of an access token, or the other way round
    bool refresh = false;
    bool revoked = false;
    std::optional<bool> endUser;
};

// A demo-mode authorization waiting for the click on the sign-in page.
struct PendingSignIn
{
    // Index into authorizations, through which approve writes the issued code back to the record
    // of the original request.
    int authorization = -1;
    Code code;
    QString state;
};

// Anything that is not an array goes through toObject, so a plain string, a number or null comes
// out as "{}".
QByteArray jsonBytes(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray errorJson(const QString &error, const QString &description = {})
{
    QJsonObject o{{QStringLiteral("error"), error}};
    if (!description.isEmpty())
        o.insert(QStringLiteral("error_description"), description);
    return jsonBytes(o);
}

// Codes and tokens always hold "+", "/" and "=" so that a client which forgets to encode
// them in a query, a form or a header breaks visibly.
QString randomSecret(const char *prefix)
{
    // 18 bytes are a multiple of three, so Base64 gives 24 characters without padding of its own.
    // With the prefix "code" the result is 4 + 2 + 24 + 2 = 32 characters long and ends in exactly
    // two "=".
    QByteArray bytes(18, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return QString::fromLatin1(prefix) + QStringLiteral("+/") + QString::fromLatin1(bytes.toBase64()) +
           QStringLiteral("==");
}

bool isLoopbackRedirect(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) &&
           url.port() > 0 && url.userInfo().isEmpty() && !url.hasFragment();
}

// The redirect target with the parameters appended, each percent-encoded in full.
QByteArray redirectWith(const QString &redirectUri, const QList<QPair<QString, QString>> &params)
{
    QByteArray location = redirectUri.toUtf8();
    char separator = location.contains('?') ? '&' : '?';
    for (const auto &p : params) {
        location += separator + QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
        separator = '&';
    }
    return location;
}

FakeResponse redirect(const QByteArray &location)
{
    FakeResponse r;
    r.status = 302;
    r.headers = {{"Location", location}, {"Content-Type", "text/html; charset=utf-8"}};
    r.body = "<html><body>Redirecting</body></html>";
    return r;
}

FakeResponse html(int status, const QString &page)
{
    FakeResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = page.toUtf8();
    return r;
}

// The project of an envelope path "/api/<project>/envelope/", or an empty text.
QString envelopeProject(const QByteArray &path)
{
    // The project is one path segment of at least one character, so an empty capture can only mean
    // that the path did not match. The closing slash is optional.
    static const QRegularExpression envelopePath(QStringLiteral("^/api/([^/]+)/envelope/?$"));
    return envelopePath.match(QString::fromUtf8(path)).captured(1);
}

// Applies a "df" device filter: clauses joined by " AND ", each "type=AGENT", "org=N",
// "class=X" or "offline=true|false". An unknown clause makes the whole filter invalid.
std::optional<QJsonArray> filterDevices(const QJsonArray &devices, const QString &filter)
{
    struct Clause
    {
        QString key;
        QString value;
    };
    QList<Clause> clauses;
    // A blank filter leaves the clause list empty, and with no clause to fail, every device is
    // kept.
    if (!filter.trimmed().isEmpty()) {
        for (const QString &part :
             filter.split(QStringLiteral(" AND "), Qt::SkipEmptyParts, Qt::CaseInsensitive)) {
            const int eq = part.indexOf(QLatin1Char('='));
            // Refuses a part without "=" and one with nothing before it. Only the first "="
            // splits, so a value may hold further ones.
            if (eq <= 0)
                return std::nullopt;
            // Keys are compared in lower case, values as written: "TYPE=AGENT" is accepted, while
            // "type=agent" makes the whole filter invalid.
            const Clause c{part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed()};
            if (c.key != QLatin1String("type") && c.key != QLatin1String("org") &&
                c.key != QLatin1String("class") && c.key != QLatin1String("offline"))
                return std::nullopt;
            if (c.key == QLatin1String("type") && c.value != QLatin1String("AGENT"))
                return std::nullopt;
            clauses.append(c);
        }
    }
    QJsonArray result;
    for (const QJsonValue &v : devices) {
        const QJsonObject d = v.toObject();
        bool keep = true;
        // One failed clause settles the device. A missing organizationId reads as 0 and a missing
        // offline flag as false.
        for (const Clause &c : clauses) {
            if (c.key == QLatin1String("type"))
                keep = keep && isAgentClass(d.value(QStringLiteral("nodeClass")).toString());
            else if (c.key == QLatin1String("org"))
                keep = keep && QString::number(d.value(QStringLiteral("organizationId")).toInt()) == c.value;
            else if (c.key == QLatin1String("class"))
                keep = keep && d.value(QStringLiteral("nodeClass")).toString() == c.value;
            else
                keep =
                    keep && d.value(QStringLiteral("offline")).toBool() == (c.value == QLatin1String("true"));
        }
        if (keep)
            result.append(d);
    }
    return result;
}

// Items with an "id" above `after`, at most pageSize of them (0: all), in id order.
QJsonArray page(const QJsonArray &items, int pageSize, int after)
{
    // The input order is kept and the walk stops at a full page, so the cursor works only when the
    // ids ascend. With ids 1 to 5, pageSize 2 and after 2 the result is 3 and 4, and the next call
    // passes 4.
    QJsonArray result;
    for (const QJsonValue &v : items) {
        if (v.toObject().value(QStringLiteral("id")).toInt() <= after)
            continue;
        if (pageSize > 0 && result.size() >= pageSize)
            break;
        result.append(v);
    }
    return result;
}

// The first attribute of a device that holds the search text, its value and a score.
struct Match
{
    QString attr;
    QString value;
    double score = 0;
};

std::optional<Match> matchDevice(const QJsonObject &d, const QString &q)
{
    // The order is the priority: the first attribute that contains the text decides, even if a
    // later one fits better. For the text "srv", a display name "my-srv" gives 0.5 although the
    // system name may be exactly "srv".
    QList<QPair<QString, QString>> attributes{
        {QStringLiteral("name"), d.value(QStringLiteral("displayName")).toString()},
        {QStringLiteral("systemName"), d.value(QStringLiteral("systemName")).toString()},
        {QStringLiteral("dnsName"), d.value(QStringLiteral("dnsName")).toString()},
        {QStringLiteral("biosSerialNumber"),
         d.value(QStringLiteral("system")).toObject().value(QStringLiteral("biosSerialNumber")).toString()},
        {QStringLiteral("lastLoggedOnUser"), d.value(QStringLiteral("lastLoggedInUser")).toString()},
        {QStringLiteral("publicIp"), d.value(QStringLiteral("publicIP")).toString()},
    };
    for (const QJsonValue &ip : d.value(QStringLiteral("ipAddresses")).toArray())
        attributes.append({QStringLiteral("ipAddress"), ip.toString()});
    for (const QJsonValue &mac : d.value(QStringLiteral("macAddresses")).toArray())
        attributes.append({QStringLiteral("macAddress"), mac.toString()});
    for (const auto &a : attributes) {
        if (a.second.isEmpty() || !a.second.contains(q, Qt::CaseInsensitive))
            continue;
        // Equality is tested first because an equal text also starts with the search text. For
        // "srv", the value "SRV" scores 1.0, "srv-01" 0.75 and "my-srv" 0.5.
        const double score = a.second.compare(q, Qt::CaseInsensitive) == 0 ? 1.0
                             : a.second.startsWith(q, Qt::CaseInsensitive) ? 0.75
                                                                           : 0.5;
        return Match{a.first, a.second, score};
    }
    return std::nullopt;
}

} // namespace

// Holds the state behind the public calls and answers the requests. The production paths and the
// "/ws/" paths share it, so a token issued under "/ws/oauth/" also works on an unprefixed REST
// path.
class FakeService::Private
{
public:
    explicit Private(FakeService *q)
        : q(q)
    {
    }

    FakeResponse handle(const FakeRequest &request);
    FakeResponse route(const FakeRequest &request);
    FakeResponse oauth(const FakeRequest &request, const QByteArray &endpoint);
    FakeResponse authorize(const FakeRequest &request);
    FakeResponse approve(const FakeRequest &request);
    FakeResponse token(const FakeRequest &request);
    FakeResponse revokeEndpoint(const FakeRequest &request);
    FakeResponse rest(const FakeRequest &request, const QByteArray &path);
    FakeResponse restJson(const QJsonValue &value) const;
    FakeResponse file(const FakeRequest &request);
    FakeResponse envelope(const FakeRequest &request);
    std::optional<FakeReply> takeScript(const QByteArray &method, const QByteArray &path);
    FakeTokens grant(const QString &clientId, std::optional<bool> endUser);
    void revokeToken(const QString &token);
    std::optional<bool> endUserOf(const FakeRequest &request) const;
    // Takes its argument by value, so the replacement changes only this copy and the stored data
    // keeps its placeholder for a later start on another port.
    QByteArray withBaseUrl(QByteArray bytes) const
    {
        return bytes.replace(kBaseUrlPlaceholder, q->baseUrl().toUtf8());
    }

    FakeService *q;
    QTcpServer server;
    // The service is the parent of these objects, and each is deleted through deleteLater once it
    // has finished. Its QPointer then turns null and is swept out at the next new connection.
    QList<QPointer<FakeHttpConnection>> connections;
    int connectionCount = 0;
    bool demo = false;
    bool signInPageClicks = false;
    // When off, REST paths skip the token check, though a known token still picks the user kind.
    bool requireAuth = true;
    // Only reported to the client as expires_in. Validity rests on the revoked flag and not on
    // time, so a test can set a short lifetime without the token being refused here.
    int expiresIn = 3600;
    QStringList clientIds{QString::fromLatin1(OxvelConfig::kClientIdProd),
                          QString::fromLatin1(OxvelConfig::kClientId)};
    QList<Script> scripts;
    QList<FakeRequest> requests;
    QList<FakeAuthorization> authorizations;
    // Codes not yet exchanged. The hash has no order, so codeOrder repeats its keys in order of
    // issue for pendingCodes; each insertion or removal has to touch both.
    QHash<QString, Code> codes;
    QStringList codeOrder;
    // Access and refresh tokens in one table, linked to each other through partner.
    QHash<QString, Token> tokens;
    QList<FakeTokens> issued;
    QList<FakeRevocation> revocations;
    // Tokens in the order they were revoked, each listed once. A refresh token spent by rotation
    // is not entered here.
    QStringList revoked;
    // Keyed by the number in the sign-in link. approve takes the entry out, so each link works
    // once.
    QHash<int, PendingSignIn> pendingSignIns;
    int nextSignIn = 1;
    QList<FakeEnvelope> envelopes;
    FakeData data;
    // The table that file() serves from. It is separate from data.files, whose entries are copied
    // in by the constructor and setData.
    QHash<QByteArray, FakeFile> files;
};

std::optional<FakeReply> FakeService::Private::takeScript(const QByteArray &method, const QByteArray &path)
{
    for (int i = 0; i < scripts.size(); ++i) {
        if (scripts.at(i).reply.failOnce && scripts.at(i).matches(method, path))
            return scripts.takeAt(i).reply;
    }
    for (int i = scripts.size() - 1; i >= 0; --i) {
        if (scripts.at(i).matches(method, path))
            return scripts.at(i).reply;
    }
    return std::nullopt;
}

FakeResponse FakeService::Private::handle(const FakeRequest &request)
{
    // Recording and the signal come before the script lookup. A directly connected slot can
    // therefore still add a script for this very request, and requests that are then refused or
    // dropped show up in the record.
    requests.append(request);
    emit q->requestReceived(request);

    const QString project = envelopeProject(request.path);
    if (!project.isEmpty() && request.method == "POST") {
        // The receiver records every envelope that arrives, also those a script answers.
        FakeEnvelope e;
        e.project = project;
        e.sentryAuth = request.header("X-Sentry-Auth");
        e.contentType = request.header("Content-Type");
        e.body = request.body;
        e.request = request;
        envelopes.append(e);
        emit q->envelopeReceived(e);
    }

    const std::optional<FakeReply> script = takeScript(request.method, request.path);
    FakeResponse response;
    // A status other than 0 replaces the whole answer and route does not run, so a scripted 500 on
    // the token endpoint leaves the code unspent. Status 0 keeps the real answer with its side
    // effects and changes only headers and the delivery options below.
    if (script && script->status != 0) {
        response.status = script->status;
        response.body = script->body;
        response.headers = script->headers;
    } else {
        response = route(request);
        if (script) {
            for (const auto &h : script->headers) {
                // A script header replaces the first one of that name and is appended when there
                // is none. The search also sees headers just appended, so two script headers of
                // one name end up as one with the later value.
                auto it =
                    std::find_if(response.headers.begin(), response.headers.end(), [&](const auto &existing) {
                        return existing.first.compare(h.first, Qt::CaseInsensitive) == 0;
                    });
                if (it != response.headers.end())
                    it->second = h.second;
                else
                    response.headers.append(h);
            }
        }
    }
    // The delivery options apply to scripted and routed answers alike. chunked is combined with OR
    // so that a script which leaves it off does not end chunking for a file that asks for it.
    if (script) {
        response.delayMs = script->delayMs;
        response.holdOpen = script->holdOpen;
        response.dropConnection = script->dropConnection;
        response.stallAfterBytes = script->stallAfterBytes;
        response.chunked = response.chunked || script->chunked;
    }
    return response;
}

FakeResponse FakeService::Private::route(const FakeRequest &request)
{
    const QByteArray &path = request.path;
    // Cutting 7 of the 8 prefix characters keeps the slash, so "/ws/api/v2/me" arrives as
    // "/v2/me", the same text as the unprefixed path. The OAuth prefixes are cut whole:
    // "/ws/oauth/token" becomes "token".
    if (path.startsWith("/ws/api/"))
        return rest(request, path.mid(7));
    if (path.startsWith("/ws/oauth/"))
        return oauth(request, path.mid(10));
    if (path.startsWith("/oauth/"))
        return oauth(request, path.mid(7));
    if (path.startsWith("/api/")) {
        if (envelopeProject(path).isEmpty())
            return FakeResponse::json(404, errorJson(QStringLiteral("not_found")));
        if (request.method != "POST")
            return FakeResponse::json(405, errorJson(QStringLiteral("method_not_allowed")));
        return envelope(request);
    }
    if (path.startsWith("/files/"))
        return file(request);
    if (path.startsWith("/dashboard/") || path.startsWith("/terminal/"))
        return html(200, QStringLiteral("<!DOCTYPE html><html><head><title>Oxvel</title></head>"
                                        "<body><h1>Oxvel demo page</h1></body></html>"));
    // Everything else is taken as a REST path without a prefix, the form that restUrl gives for
    // production; unknown paths get their 404 there.
    return rest(request, path);
}

// ---- OAuth ------------------------------------------------------------------------------

FakeResponse FakeService::Private::oauth(const FakeRequest &request, const QByteArray &endpoint)
{
    if (endpoint == "authorize" && request.method == "GET")
        return authorize(request);
    if (endpoint == "authorize/approve" && request.method == "GET")
        return approve(request);
    if (endpoint == "token" && request.method == "POST")
        return token(request);
    if (endpoint == "revoke" && request.method == "POST")
        return revokeEndpoint(request);
    // The right methods have returned above, so a known endpoint gets here only with a wrong one
    // and is told apart from an unknown path.
    if (endpoint == "authorize" || endpoint == "token" || endpoint == "revoke")
        return FakeResponse::json(
            405, errorJson(QStringLiteral("invalid_request"), QStringLiteral("method not allowed")));
    return FakeResponse::json(404, errorJson(QStringLiteral("not_found")));
}

FakeResponse FakeService::Private::authorize(const FakeRequest &request)
{
    FakeAuthorization a;
    a.responseType = request.queryItem(QStringLiteral("response_type"));
    a.clientId = request.queryItem(QStringLiteral("client_id"));
    a.redirectUri = request.queryItem(QStringLiteral("redirect_uri"));
    a.scope = request.queryItem(QStringLiteral("scope"));
    a.state = request.queryItem(QStringLiteral("state"));
    a.codeChallenge = request.queryItem(QStringLiteral("code_challenge"));
    a.codeChallengeMethod = request.queryItem(QStringLiteral("code_challenge_method"));
    // Recorded before the checks, so a test can look at refused requests too. Entries are only
    // appended, which keeps the index held by a PendingSignIn valid.
    authorizations.append(a);

    // Without a known client and a loopback redirect there is nowhere safe to send an error.
    if (!clientIds.contains(a.clientId))
        return html(400, QStringLiteral("<html><body><h1>Unknown client</h1></body></html>"));
    if (!isLoopbackRedirect(a.redirectUri))
        return html(400, QStringLiteral("<html><body><h1>Invalid redirect URI</h1></body></html>"));

    // From here on the client and the redirect target are accepted, so errors travel back through
    // the redirect, together with the state by which the client recognises its request. The first
    // failed check decides the error.
    QList<QPair<QString, QString>> errorParams;
    if (a.responseType != QLatin1String("code"))
        errorParams = {{QStringLiteral("error"), QStringLiteral("unsupported_response_type")}};
    else if (a.codeChallenge.isEmpty())
        errorParams = {{QStringLiteral("error"), QStringLiteral("invalid_request")},
                       {QStringLiteral("error_description"), QStringLiteral("code_challenge required")}};
    else if (a.codeChallengeMethod != QLatin1String("plain") &&
             a.codeChallengeMethod != QLatin1String("S256"))
        errorParams = {
            {QStringLiteral("error"), QStringLiteral("invalid_request")},
            {QStringLiteral("error_description"), QStringLiteral("unsupported code_challenge_method")}};
    else if (a.scope.isEmpty())
        errorParams = {{QStringLiteral("error"), QStringLiteral("invalid_scope")}};
    if (!errorParams.isEmpty()) {
        if (!a.state.isEmpty())
            errorParams.append({QStringLiteral("state"), a.state});
        return redirect(redirectWith(a.redirectUri, errorParams));
    }

    Code code{a.clientId, a.redirectUri, a.codeChallenge, a.codeChallengeMethod, a.scope, std::nullopt};
    if (demo) {
        const int id = nextSignIn++;
        // This request's record was appended last, hence size minus one. No code exists yet: a
        // page that is opened but not clicked leaves nothing to exchange.
        pendingSignIns.insert(id, PendingSignIn{int(authorizations.size()) - 1, code, a.state});
        // Built from the request path, so the link stays under the prefix the client used:
        // "/ws/oauth/authorize" leads to "/ws/oauth/authorize/approve?request=1".
        const QString approve =
            QString::fromUtf8(request.path) + QStringLiteral("/approve?request=%1").arg(id);
        // Both texts go into a single arg() call, which fills %1 in the two links and %2 in one
        // pass. With signInPageClicks the page clicks its own first link on load, so a browser
        // gets through the sign-in without a user.
        return html(
            200, QStringLiteral(
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Oxvel sign-in (demo)</title>"
                     "<style>body{font-family:sans-serif;margin:4em auto;max-width:28em;color:#223}"
                     "a.button{display:inline-block;margin:.5em 0;padding:.6em 1.4em;border-radius:4px;"
                     "background:#1f6feb;color:#fff;text-decoration:none}a.secondary{background:#667}"
                     "</style></head><body><h1>Oxvel demo service</h1>"
                     "<p>This local demo service signs you in without a password.</p>"
                     "<p><a class=\"button\" id=\"sign-in\" href=\"%1\">Sign in</a></p>"
                     "<p><a class=\"button secondary\" id=\"sign-in-end-user\" href=\"%1&amp;as=end-user\">"
                     "Sign in as an end user</a></p>%2</body></html>")
                     .arg(approve.toHtmlEscaped(),
                          signInPageClicks
                              ? QStringLiteral("<script>window.addEventListener('load', () => "
                                               "document.getElementById('sign-in').click());</script>")
                              : QString()));
    }
    // Outside demo mode the code is issued at once, as if the user had already agreed, and carries
    // no user kind.
    const QString issuedCode = randomSecret("code");
    codes.insert(issuedCode, code);
    codeOrder.append(issuedCode);
    authorizations.last().code = issuedCode;
    QList<QPair<QString, QString>> params{{QStringLiteral("code"), issuedCode}};
    if (!a.state.isEmpty())
        params.append({QStringLiteral("state"), a.state});
    return redirect(redirectWith(a.redirectUri, params));
}

FakeResponse FakeService::Private::approve(const FakeRequest &request)
{
    // A missing or non-numeric value gives 0. The ids start at 1, so it fails the lookup just like
    // a link that has been used.
    const int id = request.queryItem(QStringLiteral("request")).toInt();
    if (!pendingSignIns.contains(id))
        return html(400, QStringLiteral("<html><body><h1>This sign-in has expired</h1></body></html>"));
    PendingSignIn pending = pendingSignIns.take(id);
    // Sets true or false, so the choice on the page outranks data.signedInAsEndUser for the tokens
    // that come from this code, refreshed ones included.
    pending.code.endUser = request.queryItem(QStringLiteral("as")) == QLatin1String("end-user");
    const QString issuedCode = randomSecret("code");
    codes.insert(issuedCode, pending.code);
    codeOrder.append(issuedCode);
    if (pending.authorization >= 0 && pending.authorization < authorizations.size())
        authorizations[pending.authorization].code = issuedCode;
    QList<QPair<QString, QString>> params{{QStringLiteral("code"), issuedCode}};
    if (!pending.state.isEmpty())
        params.append({QStringLiteral("state"), pending.state});
    return redirect(redirectWith(pending.code.redirectUri, params));
}

FakeResponse FakeService::Private::token(const FakeRequest &request)
{
    const QString grantType = request.formItem(QStringLiteral("grant_type"));
    QString clientId = request.formItem(QStringLiteral("client_id"));
    const QByteArray authorization = request.header("Authorization");
    // The form field wins over the Basic header. The header text after "Basic " is Base64 of a
    // pair joined by ":"; the client id before the colon is form-encoded, and the part after it is
    // not looked at.
    if (clientId.isEmpty() && authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6));
        clientId = decodeComponent(pair.left(pair.indexOf(':')), true);
    }
    if (!clientIds.contains(clientId))
        return FakeResponse::json(401, errorJson(QStringLiteral("invalid_client")));

    std::optional<bool> endUser;
    QString oldRefresh;
    if (grantType == QLatin1String("authorization_code")) {
        const QString codeText = request.formItem(QStringLiteral("code"));
        const QString verifier = request.formItem(QStringLiteral("code_verifier"));
        const auto it = codes.constFind(codeText);
        if (codeText.isEmpty() || it == codes.constEnd())
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("unknown or used code")));
        // Each failed check below returns with the code still in place, so the exchange can be
        // tried again with the right values.
        const Code &code = *it;
        if (code.clientId != clientId)
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("client mismatch")));
        if (code.redirectUri != request.formItem(QStringLiteral("redirect_uri")))
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("redirect_uri mismatch")));
        // For S256 the SHA-256 of the verifier is compared: 32 bytes make 44 Base64 characters, 43
        // without the closing "=". Otherwise the verifier has to equal the challenge itself.
        const QString expected =
            code.codeChallengeMethod == QLatin1String("S256")
                ? QString::fromLatin1(
                      QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                : verifier;
        if (verifier.isEmpty() || expected != code.codeChallenge)
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("PKCE verification failed")));
        // Has to be read before the removal, because code refers to the very entry that is deleted
        // next.
        endUser = code.endUser;
        codes.remove(codeText);
        codeOrder.removeAll(codeText);
    } else if (grantType == QLatin1String("refresh_token")) {
        oldRefresh = request.formItem(QStringLiteral("refresh_token"));
        const auto it = tokens.constFind(oldRefresh);
        // Access tokens are in the same table, so finding the text is not enough and the refresh
        // flag is checked too. A token spent by an earlier rotation is revoked and ends here as
        // well.
        if (oldRefresh.isEmpty() || it == tokens.constEnd() || !it->refresh || it->revoked)
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("invalid refresh token")));
        if (it->clientId != clientId)
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_grant"), QStringLiteral("client mismatch")));
        endUser = it->endUser;
    } else if (grantType.isEmpty()) {
        return FakeResponse::json(
            400, errorJson(QStringLiteral("invalid_request"), QStringLiteral("grant_type required")));
    } else {
        return FakeResponse::json(400, errorJson(QStringLiteral("unsupported_grant_type")));
    }

    // A refresh rotates the refresh token: the old one is spent, its access token stays valid.
    if (!oldRefresh.isEmpty())
        tokens[oldRefresh].revoked = true;
    // Comes after the checks, so a refused request issues nothing. The new pair takes over the
    // user kind of the code or of the old refresh token.
    const FakeTokens pair = grant(clientId, endUser);
    FakeResponse response = FakeResponse::json(
        200, jsonBytes(QJsonObject{{QStringLiteral("access_token"), pair.accessToken},
                                   {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                   {QStringLiteral("expires_in"), pair.expiresIn},
                                   {QStringLiteral("refresh_token"), pair.refreshToken}}));
    response.headers.append(FakeHeader("Cache-Control", "no-store"));
    response.headers.append(FakeHeader("Pragma", "no-cache"));
    return response;
}

// Stores both tokens of a pair with each other as partner, which is how revokeToken gets from a
// refresh token to its access token.
FakeTokens FakeService::Private::grant(const QString &clientId, std::optional<bool> endUser)
{
    FakeTokens pair{randomSecret("at"), randomSecret("rt"), expiresIn};
    tokens.insert(pair.accessToken, Token{clientId, pair.refreshToken, false, false, endUser});
    tokens.insert(pair.refreshToken, Token{clientId, pair.accessToken, true, false, endUser});
    issued.append(pair);
    return pair;
}

// The partner is looked up even when the refresh token was revoked before: after a rotation,
// revoking the old one still ends the access token issued with it. Revoking an access token leaves
// its refresh token usable, and an unknown token changes nothing.
void FakeService::Private::revokeToken(const QString &token)
{
    auto it = tokens.find(token);
    if (it == tokens.end())
        return;
    if (!it->revoked) {
        it->revoked = true;
        revoked.append(token);
    }
    // Revoking a refresh token ends the access token of the same grant too.
    if (it->refresh) {
        auto partner = tokens.find(it->partner);
        if (partner != tokens.end() && !partner->revoked) {
            partner->revoked = true;
            revoked.append(it->partner);
        }
    }
}

// Records each attempt before the checks, so refused ones show up too. The client id is taken from
// the query, the token and its hint from the form body. known also covers tokens revoked earlier,
// whose entries remain in the table.
FakeResponse FakeService::Private::revokeEndpoint(const FakeRequest &request)
{
    FakeRevocation r;
    r.clientId = request.queryItem(QStringLiteral("client_id"));
    r.tokenTypeHint = request.formItem(QStringLiteral("token_type_hint"));
    r.token = request.formItem(QStringLiteral("token"));
    r.known = tokens.contains(r.token);
    revocations.append(r);
    if (!clientIds.contains(r.clientId))
        return FakeResponse::json(401, errorJson(QStringLiteral("invalid_client")));
    if (r.token.isEmpty())
        return FakeResponse::json(
            400, errorJson(QStringLiteral("invalid_request"), QStringLiteral("token required")));
    if (r.known)
        revokeToken(r.token);
    // RFC 7009: an unknown or already revoked token is answered like a known one.
    FakeResponse response;
    response.status = 200;
    return response;
}

// ---- REST -------------------------------------------------------------------------------

std::optional<bool> FakeService::Private::endUserOf(const FakeRequest &request) const
{
    // Skips the 7 characters of "Bearer " without checking them, since rest has done so when
    // requireAuth is on. Without a match the result has no value and the caller falls back to
    // data.signedInAsEndUser.
    const QByteArray authorization = request.header("Authorization");
    const auto it = tokens.constFind(QString::fromUtf8(authorization.mid(7)));
    return it == tokens.constEnd() ? std::nullopt : it->endUser;
}

// Successful REST answers with JSON go through here to have the base URL filled in; error answers
// and the OAuth part call FakeResponse::json directly.
FakeResponse FakeService::Private::restJson(const QJsonValue &value) const
{
    return FakeResponse::json(200, withBaseUrl(jsonBytes(value)));
}

FakeResponse FakeService::Private::rest(const FakeRequest &request, const QByteArray &path)
{
    if (requireAuth) {
        const QByteArray authorization = request.header("Authorization");
        // More than 7 characters means that at least one follows "Bearer ". The scheme is matched
        // in any letter case, the token exactly. This runs before the path is looked at, so an
        // unknown path without a valid token gives 401 and not 404.
        const bool bearer =
            authorization.size() > 7 && authorization.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0;
        if (!bearer || !q->validAccessToken(QString::fromUtf8(authorization.mid(7)))) {
            FakeResponse r = FakeResponse::json(401, errorJson(QStringLiteral("not_authenticated")));
            r.headers.append(FakeHeader("WWW-Authenticate", "Bearer error=\"invalid_token\""));
            return r;
        }
    }
    const bool isGet = request.method == "GET";
    static const QList<QByteArray> getOnly{"/v2/me", "/v2/organizations", "/v2/devices-detailed",
                                           "/v2/devices/search", "/v2/components"};
    // Checked ahead of the answers, so a POST to one of these paths gives 405 instead of falling
    // through to the "no such operation" answer further down.
    if (getOnly.contains(path) && !isGet)
        return FakeResponse::json(405, errorJson(QStringLiteral("method_not_allowed")));
    // The user kind stored with the token comes first; data.signedInAsEndUser decides for tokens
    // without one, such as those from issueTokens.
    const bool endUser = endUserOf(request).value_or(data.signedInAsEndUser);

    if (path == "/v2/me" && isGet)
        return restJson(endUser ? data.endUser : data.technician);

    if (path == "/v2/organizations" && isGet) {
        // A missing or unreadable number gives 0, which means no page limit and a start after id
        // 0.
        return restJson(page(data.organizations, request.queryItem(QStringLiteral("pageSize")).toInt(),
                             request.queryItem(QStringLiteral("after")).toInt()));
    }

    // An end user sees only the devices of their own profile.
    QJsonArray visible = data.devices;
    // An empty or missing deviceIds list sets no limit, so such a user sees all devices. The
    // narrowed list serves the filter, the search and the single-device operations, so a device
    // outside it is answered as not found.
    if (endUser && !data.endUser.value(QStringLiteral("deviceIds")).toArray().isEmpty()) {
        const QJsonArray ids = data.endUser.value(QStringLiteral("deviceIds")).toArray();
        QJsonArray own;
        for (const QJsonValue &v : qAsConst(visible)) {
            if (ids.contains(v.toObject().value(QStringLiteral("id"))))
                own.append(v);
        }
        visible = own;
    }

    if (path == "/v2/devices-detailed" && isGet) {
        const auto filtered = filterDevices(visible, request.queryItem(QStringLiteral("df")));
        if (!filtered)
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_filter"), QStringLiteral("unsupported df")));
        return restJson(page(*filtered, request.queryItem(QStringLiteral("pageSize")).toInt(),
                             request.queryItem(QStringLiteral("after")).toInt()));
    }

    if (path == "/v2/devices/search" && isGet) {
        // A missing q is an error, while a blank one is a search without hits and gives 200 with
        // an empty list. The answer repeats q as sent, although the match ignores surrounding
        // blanks.
        if (!request.hasQueryItem(QStringLiteral("q")))
            return FakeResponse::json(
                400, errorJson(QStringLiteral("invalid_request"), QStringLiteral("q required")));
        const QString query = request.queryItem(QStringLiteral("q"));
        const int limit = request.queryItem(QStringLiteral("limit")).toInt();
        QList<QPair<double, QJsonObject>> hits;
        if (!query.trimmed().isEmpty()) {
            for (const QJsonValue &v : qAsConst(visible)) {
                // This is a copy, so the three match fields go into the answer and not into
                // data.devices.
                QJsonObject d = v.toObject();
                if (const auto m = matchDevice(d, query.trimmed())) {
                    d.insert(QStringLiteral("matchAttr"), m->attr);
                    d.insert(QStringLiteral("matchAttrValue"), m->value);
                    d.insert(QStringLiteral("score"), m->score);
                    hits.append({m->score, d});
                }
            }
        }
        // Devices of equal score keep their order from the data, so repeated searches give the
        // same list. The limit is applied only afterwards, or a better hit late in the data could
        // be cut off.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        QJsonArray devices;
        for (const auto &hit : qAsConst(hits)) {
            if (limit > 0 && devices.size() >= limit)
                break;
            devices.append(hit.second);
        }
        return restJson(QJsonObject{{QStringLiteral("query"), query}, {QStringLiteral("devices"), devices}});
    }

    if (path == "/v2/components" && isGet) {
        QJsonObject answer;
        // Empty parts and blanks around a code are ignored, and an unknown code is left out
        // without an error: "A,,B" with only A known is answered with A alone.
        for (const QString &code :
             request.queryItem(QStringLiteral("codes")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (data.components.contains(code.trimmed()))
                answer.insert(code.trimmed(), data.components.value(code.trimmed()));
        }
        return restJson(answer);
    }

    // For "/v2/device/7/session/RDP_FILE" the captures are "7", "session/RDP_FILE" and "RDP_FILE";
    // the third is empty for the other operations. An empty session type still matches here and is
    // refused further down.
    static const QRegularExpression devicePath(QStringLiteral(
        "^/v2/device/(-?\\d+)/(remoting/options|dashboard-url|scripting/options|session/([^/]*))$"));
    const auto m = devicePath.match(QString::fromUtf8(path));
    if (!m.hasMatch())
        return FakeResponse::json(
            404, errorJson(QStringLiteral("not_found"), QStringLiteral("no such operation")));
    const QString operation = m.captured(2);
    const bool isSession = operation.startsWith(QLatin1String("session/"));
    // Sessions are created with POST, the other operations are read with GET. This comes before
    // the device lookup, so a wrong method on an unknown device gives 405.
    if ((isSession && request.method != "POST") || (!isSession && !isGet))
        return FakeResponse::json(405, errorJson(QStringLiteral("method_not_allowed")));
    const int id = m.captured(1).toInt();
    bool visibleDevice = false;
    for (const QJsonValue &v : qAsConst(visible))
        visibleDevice = visibleDevice || v.toObject().value(QStringLiteral("id")).toInt() == id;
    if (!visibleDevice)
        return FakeResponse::json(404,
                                  errorJson(QStringLiteral("not_found"), QStringLiteral("device not found")));
    const QJsonObject device = data.device(id);

    if (operation == QLatin1String("remoting/options")) {
        // Three sources in order: the options set for this id, the device's own managementOptions,
        // then the default list. An entry for the id wins even if it is empty.
        if (data.remotingOptions.contains(id))
            return restJson(data.remotingOptions.value(id));
        const QJsonArray own = device.value(QStringLiteral("managementOptions")).toArray();
        return restJson(own.isEmpty() ? data.defaultRemotingOptions : own);
    }
    if (operation == QLatin1String("dashboard-url")) {
        const QString url = QStringLiteral("%1/dashboard/device/%2").arg(q->baseUrl()).arg(id);
        // redirect=true sends a browser straight to the page. Otherwise the link comes as JSON
        // with a time 300 seconds ahead, in seconds since the epoch, which the dashboard page
        // itself does not check.
        if (request.queryItem(QStringLiteral("redirect")) == QLatin1String("true"))
            return redirect(url.toUtf8());
        return restJson(QJsonObject{{QStringLiteral("url"), url},
                                    {QStringLiteral("expires"), QDateTime::currentSecsSinceEpoch() + 300}});
    }
    if (operation == QLatin1String("scripting/options"))
        return restJson(data.scriptingOptions);

    const QString type = m.captured(3);
    QJsonParseError parseError{};
    // Parsed only to find out whether the body is JSON; its content has no influence on the
    // answer.
    QJsonDocument::fromJson(request.body, &parseError);
    if (request.body.isEmpty() || parseError.error != QJsonParseError::NoError)
        return FakeResponse::json(
            400, errorJson(QStringLiteral("invalid_request"), QStringLiteral("body is no JSON")));
    // The secret holds "+", "/" and "=", so it is encoded to fit into a link. The result contains
    // sequences such as "%2B", which a following arg() would take for the placeholder %2; session
    // therefore has to be the last arg() in the chains below.
    const QString session = QString::fromLatin1(QUrl::toPercentEncoding(randomSecret("s")));
    QString url;
    // This link leads back to file(), which writes the text from the device data unless a file is
    // registered under that path.
    if (type == QLatin1String("RDP_FILE"))
        url = QStringLiteral("%1/files/rdp/%2.rdp").arg(q->baseUrl()).arg(id);
    else if (type == QLatin1String("TEAMVIEWER"))
        url = QStringLiteral("teamviewer10://control?device=%1&authorization=%2").arg(id).arg(session);
    else if (type == QLatin1String("SPLASHTOP"))
        url = QStringLiteral("st-business://com.splashtop.business?account=demo&device=%1&session=%2")
                  .arg(id)
                  .arg(session);
    else if (type == QLatin1String("OXVEL"))
        url = QStringLiteral("oxvelconnect://connect?device=%1&session=%2").arg(id).arg(session);
    else if (type == QLatin1String("TERMINAL_WEB"))
        url = QStringLiteral("%1/terminal/%2?session=%3").arg(q->baseUrl()).arg(id).arg(session);
    else
        return FakeResponse::json(400, errorJson(QStringLiteral("invalid_session_type")));
    return restJson(QJsonObject{{QStringLiteral("url"), url}});
}

// ---- downloads and envelopes ------------------------------------------------------------

FakeResponse FakeService::Private::file(const FakeRequest &request)
{
    if (request.method != "GET" && request.method != "HEAD")
        return FakeResponse::json(405, errorJson(QStringLiteral("method_not_allowed")));
    FakeFile f;
    static const QRegularExpression rdpPath(QStringLiteral("^/files/rdp/(\\d+)\\.rdp$"));
    const auto rdp = rdpPath.match(QString::fromUtf8(request.path));
    // A registered file wins over the generated one, so a test can put its own content under
    // "/files/rdp/7.rdp". Text is generated only for an id that has a device.
    if (files.contains(request.path)) {
        f = files.value(request.path);
    } else if (rdp.hasMatch() && !data.device(rdp.captured(1).toInt()).isEmpty()) {
        const QJsonObject d = data.device(rdp.captured(1).toInt());
        const QJsonArray ips = d.value(QStringLiteral("ipAddresses")).toArray();
        // Uses the first IP address, and the system name for a device without any.
        const QString address =
            ips.isEmpty() ? d.value(QStringLiteral("systemName")).toString() : ips.first().toString();
        f.contentType = "application/x-rdp";
        f.content = QStringLiteral("full address:s:%1:3389\r\nprompt for credentials:i:1\r\n"
                                   "administrative session:i:0\r\nscreen mode id:i:2\r\n")
                        .arg(address)
                        .toUtf8();
    } else {
        return FakeResponse::json(404, errorJson(QStringLiteral("not_found")));
    }
    FakeResponse response;
    response.headers = {{"Content-Type", f.contentType}};
    const int slash = request.path.lastIndexOf('/');
    response.headers.append(
        FakeHeader("Content-Disposition", "attachment; filename=\"" + request.path.mid(slash + 1) + "\""));
    response.body = request.method == "HEAD" ? QByteArray() : f.content;
    // The body is empty for HEAD, so the length that a GET would have is given explicitly. It is
    // left out for a chunked file, since a chunked answer carries no Content-Length.
    if (request.method == "HEAD" && !f.chunked)
        response.headers.append(FakeHeader("Content-Length", QByteArray::number(f.content.size())));
    response.chunked = f.chunked;
    response.chunkDelayMs = f.chunkDelayMs;
    response.chunkSize = f.chunkSize;
    return response;
}

FakeResponse FakeService::Private::envelope(const FakeRequest &request)
{
    // The event id is in the envelope's first line, a JSON header.
    const QJsonObject header =
        QJsonDocument::fromJson(request.body.left(request.body.indexOf('\n'))).object();
    QString id = header.value(QStringLiteral("event_id")).toString();
    // Without an event_id the MD5 of the body serves as the id, so the same envelope gets the same
    // answer each time. Storing the envelope was already done in handle.
    if (id.isEmpty())
        id = QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex());
    return FakeResponse::json(200, jsonBytes(QJsonObject{{QStringLiteral("id"), id}}));
}

// ---- public API -------------------------------------------------------------------------

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // Queued connections and signal spies store signal arguments by their registered type, so both
    // are registered before a signal can be emitted.
    qRegisterMetaType<OxvelTest::FakeRequest>();
    qRegisterMetaType<OxvelTest::FakeEnvelope>();
    connect(&d->server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting sockets, so the loop empties the
        // queue. The ids count from 1 and go on after a stop and a new start.
        while (QTcpSocket *socket = d->server.nextPendingConnection()) {
            auto *connection = new FakeHttpConnection(
                socket, ++d->connectionCount, [this](const FakeRequest &r) { return d->handle(r); }, this);
            connect(connection, &FakeHttpConnection::finished, connection, &QObject::deleteLater);
            d->connections.append(connection);
        }
        d->connections.removeAll(nullptr);
    });
    addFile("/files/sample.bin", FakeFile{sampleContent(256 * 1024), "application/octet-stream"});
    addFile("/files/chunked.bin", FakeFile{sampleContent(96 * 1024), "application/octet-stream", true});
    addFile("/files/empty.bin", FakeFile{{}, "application/octet-stream"});
    // 32 KiB in pieces of 4 KiB with 100 ms between them: 8 pieces and 7 pauses, so a download
    // takes about 0.7 seconds.
    addFile("/files/slow.bin",
            FakeFile{sampleContent(32 * 1024), "application/octet-stream", false, 100, 4 * 1024});
    const FakeData initial = FakeData::demo();
    for (auto it = initial.files.cbegin(); it != initial.files.cend(); ++it)
        addFile(it.key(), it.value());
    d->data = initial;
}

FakeService::~FakeService()
{
    // The connections are children of this object and would be deleted only after d is gone, while
    // their handlers use d. Stopping here ends them first.
    stop();
}

bool FakeService::start(quint16 port)
{
    // While the server is listening, a further call changes nothing and ignores the port given.
    // With port 0 the system picks a free one, which port() then reports.
    if (d->server.isListening())
        return true;
    return d->server.listen(QHostAddress::LocalHost, port);
}

void FakeService::stop()
{
    // Closing the server first keeps new connections from coming in while the old ones are
    // deleted. Requests, tokens and scripts stay, so a restart continues with them.
    d->server.close();
    for (const auto &connection : qAsConst(d->connections)) {
        if (connection)
            delete connection.data();
    }
    d->connections.clear();
}

bool FakeService::isListening() const
{
    return d->server.isListening();
}

quint16 FakeService::port() const
{
    // Gives 0 while the server is not listening, and baseUrl then ends in ":0".
    return d->server.serverPort();
}

QString FakeService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeService::restUrl(bool production) const
{
    // Both forms reach the same REST code, because route takes the "/ws/api" off again.
    return production ? baseUrl() : baseUrl() + QStringLiteral("/ws/api");
}

QString FakeService::oauthUrl(bool production) const
{
    return baseUrl() + (production ? QStringLiteral("/oauth") : QStringLiteral("/ws/oauth"));
}

void FakeService::setDemoMode(bool on)
{
    // Sign-ins already waiting can still be approved after demo mode is turned off, since approve
    // looks only at the pending entries.
    d->demo = on;
}

bool FakeService::demoMode() const
{
    return d->demo;
}

void FakeService::setSignInPageClicks(bool on)
{
    d->signInPageClicks = on;
}

void FakeService::script(const QByteArray &method, const QByteArray &path, const FakeReply &reply)
{
    // A standing script replaces the earlier one with the same method and path text, while
    // one-shots pile up and are served in turn. The texts are compared literally, so entries for
    // "*" and "GET" stay side by side.
    if (!reply.failOnce) {
        d->scripts.erase(std::remove_if(d->scripts.begin(), d->scripts.end(),
                                        [&](const Script &s) {
                                            return !s.reply.failOnce && s.method == method && s.path == path;
                                        }),
                         d->scripts.end());
    }
    d->scripts.append(Script{method, path, reply});
}

void FakeService::clearScripts()
{
    // Connections held by a script would otherwise stay open after it is gone, so they are closed
    // along with it.
    d->scripts.clear();
    releaseHeld();
}

void FakeService::releaseHeld()
{
    // Walks over a copy, so that the loop does not depend on what closing a connection does to the
    // member list.
    const auto connections = d->connections;
    for (const auto &connection : connections) {
        if (connection && connection->isHeld())
            connection->close();
    }
}

QList<FakeRequest> FakeService::requests() const
{
    return d->requests;
}

// Compares the raw path without its query but with its prefix, so "/ws/api/v2/me" and "/v2/me" are
// counted apart.
QList<FakeRequest> FakeService::requests(const QByteArray &path) const
{
    QList<FakeRequest> matching;
    for (const FakeRequest &r : qAsConst(d->requests)) {
        if (r.path == path)
            matching.append(r);
    }
    return matching;
}

void FakeService::clearRequests()
{
    d->requests.clear();
}

// Codes and tokens already issued keep their client id. A client dropped from the list gets
// invalid_client at the token endpoint, while its access tokens go on working.
void FakeService::setClientIds(const QStringList &ids)
{
    d->clientIds = ids;
}

QStringList FakeService::clientIds() const
{
    return d->clientIds;
}

// Applies to pairs granted from now on; earlier ones keep the value they were issued with.
void FakeService::setExpiresIn(int seconds)
{
    d->expiresIn = seconds;
}

void FakeService::setRequireAuth(bool on)
{
    d->requireAuth = on;
}

// Puts a code in place without the authorize step. The method is plain, so the verifier in the
// exchange has to equal codeChallenge. A code with an empty challenge cannot be redeemed, because
// the exchange refuses an empty verifier.
QString FakeService::issueCode(const QString &clientId, const QString &redirectUri,
                               const QString &codeChallenge)
{
    const QString code = randomSecret("code");
    d->codes.insert(code,
                    Code{clientId, redirectUri, codeChallenge, QStringLiteral("plain"), {}, std::nullopt});
    d->codeOrder.append(code);
    return code;
}

// Grants a pair to the first client id, or to an empty one when the list is empty, and sets no
// user kind.
FakeTokens FakeService::issueTokens()
{
    return d->grant(d->clientIds.value(0), std::nullopt);
}

void FakeService::revoke(const QString &token)
{
    d->revokeToken(token);
}

// The refresh flag keeps a refresh token from passing as an access token, which the check in rest
// relies on.
bool FakeService::validAccessToken(const QString &token) const
{
    const auto it = d->tokens.constFind(token);
    return it != d->tokens.constEnd() && !it->refresh && !it->revoked;
}

bool FakeService::validRefreshToken(const QString &token) const
{
    const auto it = d->tokens.constFind(token);
    return it != d->tokens.constEnd() && it->refresh && !it->revoked;
}

QStringList FakeService::pendingCodes() const
{
    return d->codeOrder;
}

QList<FakeAuthorization> FakeService::authorizations() const
{
    return d->authorizations;
}

QList<FakeTokens> FakeService::issuedTokens() const
{
    return d->issued;
}

QList<FakeRevocation> FakeService::revocations() const
{
    return d->revocations;
}

QStringList FakeService::revoked() const
{
    return d->revoked;
}

FakeData &FakeService::data()
{
    return d->data;
}

void FakeService::setData(const FakeData &data)
{
    d->data = data;
    // The new files are added on top of the present ones. Those of the previous data stay
    // available unless the same path is given again.
    for (auto it = data.files.cbegin(); it != data.files.cend(); ++it)
        addFile(it.key(), it.value());
}

void FakeService::addFile(const QByteArray &path, const FakeFile &file)
{
    d->files.insert(path, file);
}

QList<FakeEnvelope> FakeService::envelopes() const
{
    return d->envelopes;
}

// The requests that carried the envelopes remain in requests() until clearRequests is called.
void FakeService::clearEnvelopes()
{
    d->envelopes.clear();
}

} // namespace OxvelTest
