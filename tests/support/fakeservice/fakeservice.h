#pragma once

// The fake Oxvel service: an HTTP/1.1 server on 127.0.0.1 that speaks the service's OAuth2
// endpoints, its REST operations, file downloads and the crash-reporting envelope receiver.
// Suites use it in-process; the oxvel-fake-service program runs it stand-alone (demo, e2e).
//
// Paths: production environments have REST at the root and OAuth under "/oauth"; other
// environments have REST under "/ws/api" and OAuth under "/ws/oauth". Both are always served.
//
// The service starts with FakeData::demo() as its data. Every REST call needs
// "Authorization: Bearer <access token>" (see issueTokens()); OAuth, downloads under /files/
// and the envelope receiver need none.
//
// Typical use in a suite:
//     OxvelTest::FakeService service;
//     QVERIFY(service.start());
//     const auto tokens = service.issueTokens();            // valid Bearer token pair
//     service.script("GET", "/v2/me", {500});                // every GET /v2/me answers 500
//     ... send requests to service.baseUrl() ...
//     QCOMPARE(service.requests().last().header("Authorization"), "Bearer " + tokens.accessToken);

#include "fakedata.h"
#include "fakerequest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace OxvelTest {

// A scripted answer for one route (method and path).
struct FakeReply
{
    FakeReply() = default;
    // FakeReply{503}, FakeReply{200, body}, FakeReply{200, body, headers, delayMs}.
    FakeReply(int status, QByteArray body = {}, QList<QPair<QByteArray, QByteArray>> headers = {},
              int delayMs = 0)
        : status(status)
        , body(std::move(body))
        , headers(std::move(headers))
        , delayMs(delayMs)
    {
    }

    // HTTP status. 0 means: the service answers as usual, with this reply's headers, delay,
    // holdOpen and chunked applied to its own answer.
    int status = 200;
    QByteArray body;
    // Headers, in this order. With a status other than 0 these are all that is sent besides
    // Content-Length (or Transfer-Encoding) and Connection; use json() for a JSON Content-Type.
    // With status 0 they are added to the service's own, replacing those of the same name.
    // A Content-Length here is sent as given (for broken-length tests).
    QList<QPair<QByteArray, QByteArray>> headers;
    // Wait this long before answering (the connection's later pipelined requests wait too).
    int delayMs = 0;
    // Never answer: the request is logged and the connection stays open until the test calls
    // clearScripts(), releaseHeld() or stops the service.
    bool holdOpen = false;
    // Serve this reply once, for the next matching request only; afterwards the route answers
    // as before (an earlier persistent script or the service itself).
    bool failOnce = false;
    // Send the body with "Transfer-Encoding: chunked" and no Content-Length.
    bool chunked = false;
    // Close the connection right after the request arrived, without any answer.
    bool dropConnection = false;
    // A transfer that stalls: with 0 or more, the head and this many bytes of the body (as
    // they go on the wire) are sent, then nothing more; the connection stays open, as with
    // holdOpen, until the test releases it. -1: the whole answer is sent.
    int stallAfterBytes = -1;

    // A JSON reply with Content-Type application/json.
    static FakeReply json(int status, const QByteArray &body);
};

// An access/refresh token pair as the token endpoint hands it out.
struct FakeTokens
{
    QString accessToken;
    QString refreshToken;
    int expiresIn = 0;
};

// One call of the authorization endpoint, its query decoded.
struct FakeAuthorization
{
    QString responseType;
    QString clientId;
    QString redirectUri;
    QString scope;
    QString state;
    QString codeChallenge;
    QString codeChallengeMethod;
    // The code handed out in the redirect; empty when the request was refused (400).
    QString code;
};

// One call of the revocation endpoint (RFC 7009).
struct FakeRevocation
{
    QString clientId;      // from the query
    QString tokenTypeHint; // form field "token_type_hint"
    QString token;         // form field "token"
    bool known = false;    // the token was one the service had issued (and is now revoked)
};

// One crash-reporting envelope as it arrived at POST /api/<project>/envelope/.
struct FakeEnvelope
{
    QString project;
    QByteArray sentryAuth;  // the X-Sentry-Auth header
    QByteArray contentType; // the Content-Type header
    QByteArray body;        // raw, as sent
    FakeRequest request;    // everything else (all headers in order, raw target)
};

class FakeService : public QObject
{
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1 at the given port (0: a free one). False when the port is taken.
    bool start(quint16 port = 0);
    void stop();
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;
    // baseUrl() followed by the REST prefix ("" or "/ws/api") and the OAuth path
    // ("/oauth" or "/ws/oauth") of the production or the other path family.
    QString restUrl(bool production = true) const;
    QString oauthUrl(bool production = true) const;

    // Demo mode: authorize first shows an HTML page with a sign-in button ("sign-in") that leads
    // on to the redirect, and one ("sign-in-end-user") that signs in with the end-user profile.
    // Off by default. The demo data set (FakeData::demo()) is served in either mode.
    void setDemoMode(bool on);
    bool demoMode() const;
    // In demo mode, the sign-in page's own script clicks "Sign in" once the page has loaded (for
    // a real browser without a user). Off by default.
    void setSignInPageClicks(bool on);

    // ---- scripting ----------------------------------------------------------------------
    // Scripts the answer to requests with this method ("*" for any) and path. The path is the
    // raw request path without the query, e.g. "/v2/me" or "/ws/api/v2/me"; a trailing "*"
    // matches every path with that prefix. A persistent script replaces an earlier persistent
    // one of the same route; failOnce scripts queue up and are served first, in order.
    void script(const QByteArray &method, const QByteArray &path, const FakeReply &reply);
    // Drops every script and releases connections held open (they are closed).
    void clearScripts();
    // Closes the connections held open by holdOpen scripts.
    void releaseHeld();

    // ---- request log --------------------------------------------------------------------
    // Every request in arrival order (all routes, including OAuth, files and envelopes).
    QList<FakeRequest> requests() const;
    // The logged requests whose path (without the query) equals this path.
    QList<FakeRequest> requests(const QByteArray &path) const;
    void clearRequests();

    // ---- OAuth --------------------------------------------------------------------------
    // authorize answers 400 (no redirect) for an unknown client or a redirect_uri that is not
    // http on 127.0.0.1/localhost; other faults (response_type not "code", no code_challenge,
    // a method other than "plain" or "S256", no scope) redirect with "error" (and "state").
    // token takes the client id from the form or from Basic authentication; errors are JSON
    // with "error": invalid_client (401), invalid_grant, invalid_request, unsupported_grant_type
    // (400). A code is redeemed once. A refresh spends the refresh token it was given (the reply
    // carries a new one); the access token of that earlier grant stays valid until revoked.
    // revoke records every call, answers 401 for an unknown client_id, 400 without a token, and
    // 200 otherwise; revoking a refresh token also ends the access token of its grant.
    //
    // Client ids the authorize and token endpoints accept; by default the production and
    // the other environments' client ids of the build's deployment settings.
    void setClientIds(const QStringList &ids);
    QStringList clientIds() const;
    // Lifetime reported in "expires_in" (seconds; default 3600).
    void setExpiresIn(int seconds);
    // Turns the Bearer check of REST calls off (on by default).
    void setRequireAuth(bool on);

    // Registers an authorization code (method "plain") as if authorize had issued it.
    QString issueCode(const QString &clientId, const QString &redirectUri, const QString &codeChallenge);
    // Hands out a valid access/refresh token pair directly, as a grant would (first client id;
    // /v2/me then answers by FakeData::signedInAsEndUser).
    FakeTokens issueTokens();
    // Revokes a token (access or refresh) as the revocation endpoint does.
    void revoke(const QString &token);
    bool validAccessToken(const QString &token) const;
    bool validRefreshToken(const QString &token) const;
    // Codes issued and not yet redeemed.
    QStringList pendingCodes() const;
    QList<FakeAuthorization> authorizations() const;
    // Every token pair handed out (by grants and issueTokens()), oldest first.
    QList<FakeTokens> issuedTokens() const;
    QList<FakeRevocation> revocations() const;
    // Tokens revoked so far (by the endpoint or revoke()), oldest first.
    QStringList revoked() const;

    // ---- data ---------------------------------------------------------------------------
    // What the REST operations serve; a test may change or replace it at any time.
    FakeData &data();
    void setData(const FakeData &data);
    // Adds or replaces a download at this path (served without the Bearer check). Built in:
    // "/files/sample.bin" (256 KiB, with Content-Length), "/files/chunked.bin" (96 KiB, chunked),
    // "/files/empty.bin" (empty), "/files/slow.bin" (32 KiB in 4 KiB pieces 100 ms apart), and
    // "/files/rdp/<device id>.rdp" (the Remote Desktop file a RDP_FILE session answers with).
    void addFile(const QByteArray &path, const FakeFile &file);

    // ---- crash reporting ----------------------------------------------------------------
    // Every POST to /api/<project>/envelope/ is recorded, also one a script answers (so a
    // retry after a scripted 500 shows as two envelopes); unscripted it answers 200 {"id": ...}.
    QList<FakeEnvelope> envelopes() const;
    void clearEnvelopes();

signals:
    // Emitted once per request as soon as it is complete (before it is answered).
    void requestReceived(const OxvelTest::FakeRequest &request);
    // Emitted for every envelope after it was recorded.
    void envelopeReceived(const OxvelTest::FakeEnvelope &envelope);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace OxvelTest

Q_DECLARE_METATYPE(OxvelTest::FakeReply)
Q_DECLARE_METATYPE(OxvelTest::FakeEnvelope)
