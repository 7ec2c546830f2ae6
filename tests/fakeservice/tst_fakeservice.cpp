/*
 * Talks to a FakeService over local connections and checks its sign-in, its request log, its
 * scripted replies and its data. The helpers send and get go through Qt's network classes and
 * return a Result, while raw writes bytes to a socket for cases where the exact wire format
 * matters. The tests share one service, one network manager and one pair of tokens. Before each
 * case init clears scripts and requests, restores the demo data and issues new tokens, so a test
 * may change data or revoke tokens without affecting the next.
 */
#include "fakeservice.h"
#include "testsupport/testenv.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace OxvelTest;

namespace {

// A copy of what a reply held. It outlives the QNetworkReply, which send hands to deleteLater
// before it returns.
struct Result
{
    // Stays 0 when no HTTP answer arrived, as after a dropped connection; error then tells why.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Header names are compared without regard to case and the first match wins. A missing header
    // and an empty one both give an empty array.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return {};
    }
    // A body that is an array or no JSON at all gives an empty object, so tests that expect an
    // array parse body themselves.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Encodes names and values in full, so "st+a/te=" becomes "st%2Ba%2Fte%3D" and a blank becomes
// "%20". The result serves as a form body and, in the authorize tests, as a query string.
QByteArray form(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &f : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(f.first) + '=' + QUrl::toPercentEncoding(f.second);
    }
    return body;
}

// The ids of the devices of a JSON array, in order.
QList<int> ids(const QJsonArray &devices)
{
    // An element without a numeric id is not skipped but appears as 0, so it makes a comparison
    // fail.
    QList<int> result;
    for (const QJsonValue &v : devices)
        result.append(v.toObject().value(QStringLiteral("id")).toInt());
    return result;
}

} // namespace

// The fake service is what every other suite trusts: its OAuth checks, its request log,
// its Bearer check, its scripting and its data must hold.
class TestFakeService : public QObject
{
    Q_OBJECT

    FakeService m_service;
    QNetworkAccessManager m_network;
    FakeTokens m_tokens;

    // Blocks in a local event loop until the reply has finished or ten seconds have passed, then
    // returns what is there. The target is appended to the base URL as it is, so the caller has to
    // encode it.
    Result send(const QByteArray &method, const QByteArray &target,
                const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl::fromEncoded(m_service.baseUrl().toUtf8() + target, QUrl::StrictMode));
        // Redirects are not followed: the authorize tests need to see the 302 and its Location,
        // and nothing has to listen on the ports named there.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &h : headers)
            request.setRawHeader(h.first, h.second);
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that had already finished would not emit the signal again, and the wait would
        // last its full ten seconds.
        if (!reply->isFinished())
            finished.wait(10000);
        Result r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.error = reply->error();
        r.body = reply->readAll();
        r.headers = reply->rawHeaderPairs();
        reply->deleteLater();
        return r;
    }

    Result get(const QByteArray &target, bool withToken = true)
    {
        if (!withToken)
            return send("GET", target);
        return send("GET", target, {{"Authorization", "Bearer " + m_tokens.accessToken.toUtf8()}});
    }

    // Sends no Authorization header. The OAuth routes recognise the caller by its client id.
    Result postForm(const QByteArray &target, const QList<QPair<QString, QString>> &fields)
    {
        return send("POST", target, {{"Content-Type", "application/x-www-form-urlencoded"}}, form(fields));
    }

    // Writes raw bytes on a new connection and reads until the service closes it.
    QByteArray raw(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service.port());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(bytes);
        QByteArray received;
        // The wait ends when the service disconnects, so callers send "Connection: close" with
        // their last request. Without it the call would take ten seconds and then return what had
        // come in so far.
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        closed.wait(10000);
        // Picks up bytes that may still be in the buffer when the disconnect is reported.
        received += socket.readAll();
        return received;
    }

    // Runs authorize for this client, redirect and challenge; returns the issued code.
    QString authorize(const QString &clientId, const QString &redirect, const QString &challenge,
                      const QString &method = QStringLiteral("plain"))
    {
        const QByteArray query =
            form({{QStringLiteral("response_type"), QStringLiteral("code")},
                  {QStringLiteral("client_id"), clientId},
                  {QStringLiteral("redirect_uri"), redirect},
                  {QStringLiteral("scope"), QStringLiteral("monitoring management offline_access")},
                  {QStringLiteral("state"), QStringLiteral("st+a/te=")},
                  {QStringLiteral("code_challenge"), challenge},
                  {QStringLiteral("code_challenge_method"), method}});
        const Result r = send("GET", "/oauth/authorize?" + query);
        // Taken from the service's log instead of the Location header. After a refusal the code is
        // empty, which tokenGrant checks before going on.
        return m_service.authorizations().last().code;
    }

    // This and otherClient need the service to know at least two client ids.
    QString prodClient() const { return m_service.clientIds().at(0); }
    QString otherClient() const { return m_service.clientIds().at(1); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY(m_service.port() > 0);
        QCOMPARE(m_service.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_service.port()));
    }

    void init()
    {
        m_service.clearScripts();
        m_service.clearRequests();
        // Some tests change the data in place and generator replaces it altogether, so the demo
        // set has to come back before each case. The tokens are renewed for the same reason, as
        // the revoke tests end them.
        m_service.setData(FakeData::demo());
        m_tokens = m_service.issueTokens();
    }

    void authorizeRedirectsWithEncodedCodeAndState_data()
    {
        QTest::addColumn<QByteArray>("oauthPath");
        // The OAuth routes exist under two path prefixes, and the same checks have to hold for
        // both.
        QTest::newRow("production") << QByteArray("/oauth");
        QTest::newRow("other environments") << QByteArray("/ws/oauth");
    }
    void authorizeRedirectsWithEncodedCodeAndState()
    {
        QFETCH(QByteArray, oauthPath);
        const QByteArray query =
            form({{QStringLiteral("response_type"), QStringLiteral("code")},
                  {QStringLiteral("client_id"), otherClient()},
                  {QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4711/")},
                  {QStringLiteral("scope"), QStringLiteral("monitoring offline_access")},
                  {QStringLiteral("state"), QStringLiteral("a+b/c=d")},
                  {QStringLiteral("code_challenge"), QStringLiteral("chal+len/ge=")},
                  {QStringLiteral("code_challenge_method"), QStringLiteral("plain")}});
        const Result r = send("GET", oauthPath + "/authorize?" + query);
        QCOMPARE(r.status, 302);
        const FakeAuthorization a = m_service.authorizations().last();
        QCOMPARE(a.responseType, QStringLiteral("code"));
        QCOMPARE(a.clientId, otherClient());
        QCOMPARE(a.redirectUri, QStringLiteral("http://127.0.0.1:4711/"));
        QCOMPARE(a.scope, QStringLiteral("monitoring offline_access"));
        QCOMPARE(a.state, QStringLiteral("a+b/c=d"));
        QCOMPARE(a.codeChallenge, QStringLiteral("chal+len/ge="));
        QCOMPARE(a.codeChallengeMethod, QStringLiteral("plain"));
        // Every code holds the three characters that change or lose their meaning when left
        // unencoded, so a client that forgets to encode one cannot pass unnoticed.
        for (const char c : {'+', '/', '='})
            QVERIFY(a.code.contains(QLatin1Char(c)));
        // Both values come back encoded. The state "a+b/c=d" is expected as "a%2Bb%2Fc%3Dd", so
        // decoding it once gives exactly what was sent.
        QCOMPARE(r.header("Location"),
                 "http://127.0.0.1:4711/?code=" + QUrl::toPercentEncoding(a.code) + "&state=a%2Bb%2Fc%3Dd");
        QVERIFY(m_service.pendingCodes().contains(a.code));
    }

    void authorizeRefuses_data()
    {
        // An empty value stands for prodClient().
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("challenge");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("locationStart");
        // A client or redirect address that is not accepted gets a plain 400, since the error must
        // not be sent on to an address that failed the check. In the last row both are good, so
        // the missing challenge is reported through the redirect.
        QTest::newRow("unknown client") << "someOtherClient_0001"
                                        << "http://127.0.0.1:4711/"
                                        << "c" << 400 << QByteArray();
        QTest::newRow("redirect off the loopback") << ""
                                                   << "http://evil.example:4711/"
                                                   << "c" << 400 << QByteArray();
        QTest::newRow("no challenge")
            << ""
            << "http://127.0.0.1:4711/"
            << "" << 302 << QByteArray("http://127.0.0.1:4711/?error=invalid_request");
    }
    void authorizeRefuses()
    {
        QFETCH(QString, clientId);
        QFETCH(QString, redirect);
        QFETCH(QString, challenge);
        QFETCH(int, status);
        QFETCH(QByteArray, locationStart);
        const QByteArray query =
            form({{QStringLiteral("response_type"), QStringLiteral("code")},
                  {QStringLiteral("client_id"), clientId.isEmpty() ? prodClient() : clientId},
                  {QStringLiteral("redirect_uri"), redirect},
                  {QStringLiteral("scope"), QStringLiteral("monitoring")},
                  {QStringLiteral("code_challenge"), challenge},
                  {QStringLiteral("code_challenge_method"), QStringLiteral("plain")}});
        const Result r = send("GET", "/oauth/authorize?" + query);
        QCOMPARE(r.status, status);
        // An empty start matches any header, so for the two 400 rows the status is what counts.
        QVERIFY(r.header("Location").startsWith(locationStart));
        // A refused attempt is recorded as well, with an empty code.
        QVERIFY(m_service.authorizations().last().code.isEmpty());
    }

    void tokenGrant_data()
    {
        QTest::addColumn<QString>("tokenClient"); // "" = the client the code was issued to
        QTest::addColumn<QString>("redirect");
        QTest::addColumn<QString>("verifier");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // This address and the verifier appear again in tokenGrant, where the code is issued.
        // Change them in both places, or the valid rows fail.
        const QString redirect = QStringLiteral("http://127.0.0.1:5123/");
        const QString verifier = QStringLiteral("v3r1f13r-with.enough~characters_0123456789abcdefgh");
        QTest::newRow("valid") << "" << redirect << verifier << "plain" << 200 << "";
        QTest::newRow("S256 valid") << "" << redirect << verifier << "S256" << 200 << "";
        // One character too many is enough to refuse the grant.
        QTest::newRow("wrong verifier") << "" << redirect << verifier + "x"
                                        << "plain" << 400 << "invalid_grant";
        QTest::newRow("no verifier") << "" << redirect << ""
                                     << "plain" << 400 << "invalid_grant";
        QTest::newRow("wrong redirect")
            << ""
            << "http://127.0.0.1:5124/" << verifier << "plain" << 400 << "invalid_grant";
        // The client is known but the code was issued to another one, so the grant is at fault:
        // 400. In the next row the client itself is unknown, which gives 401 and invalid_client.
        QTest::newRow("other known client")
            << "other" << redirect << verifier << "plain" << 400 << "invalid_grant";
        QTest::newRow("unknown client")
            << "strangerClient_00001" << redirect << verifier << "plain" << 401 << "invalid_client";
    }
    void tokenGrant()
    {
        QFETCH(QString, tokenClient);
        QFETCH(QString, redirect);
        QFETCH(QString, verifier);
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString goodVerifier = QStringLiteral("v3r1f13r-with.enough~characters_0123456789abcdefgh");
        // For S256 the challenge is the SHA-256 hash of the verifier in URL-style base64. The 32
        // bytes make 44 characters with padding and 43 without; the padding has to go for the two
        // sides to match. For plain, the challenge is the verifier itself.
        const QString challenge =
            method == QLatin1String("S256")
                ? QString::fromLatin1(
                      QCryptographicHash::hash(goodVerifier.toUtf8(), QCryptographicHash::Sha256)
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                : goodVerifier;
        // The code is issued with the correct client, redirect and verifier in every row. The
        // row's own values go into the token request only, so a refusal comes from the one value
        // that differs.
        const QString code =
            authorize(prodClient(), QStringLiteral("http://127.0.0.1:5123/"), challenge, method);
        QVERIFY(!code.isEmpty());
        const QString client = tokenClient.isEmpty()                   ? prodClient()
                               : tokenClient == QLatin1String("other") ? otherClient()
                                                                       : tokenClient;
        const Result r =
            postForm("/oauth/token", {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("redirect_uri"), redirect},
                                      {QStringLiteral("client_id"), client},
                                      {QStringLiteral("code_verifier"), verifier}});
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        if (status != 200) {
            QCOMPARE(r.json().value(QStringLiteral("error")).toString(), error);
            return;
        }
        const QJsonObject o = r.json();
        QCOMPARE(o.value(QStringLiteral("token_type")).toString(), QStringLiteral("Bearer"));
        QCOMPARE(o.value(QStringLiteral("expires_in")).toInt(), 3600);
        const QString access = o.value(QStringLiteral("access_token")).toString();
        const QString refresh = o.value(QStringLiteral("refresh_token")).toString();
        // Tokens carry the same three awkward characters as codes, which tests the encoding in
        // forms and the raw use in headers.
        for (const char c : {'+', '/', '='}) {
            QVERIFY(access.contains(QLatin1Char(c)));
            QVERIFY(refresh.contains(QLatin1Char(c)));
        }
        QVERIFY(m_service.validAccessToken(access));
        QVERIFY(m_service.validRefreshToken(refresh));
        // Redeeming the code takes it off the pending list, which is why the identical request
        // below is refused.
        QVERIFY(!m_service.pendingCodes().contains(code));

        // A code is good for one grant only.
        const Result again =
            postForm("/oauth/token", {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("redirect_uri"), redirect},
                                      {QStringLiteral("client_id"), client},
                                      {QStringLiteral("code_verifier"), verifier}});
        QCOMPARE(again.status, 400);
        QCOMPARE(again.json().value(QStringLiteral("error")).toString(), QStringLiteral("invalid_grant"));
    }

    void refreshGrantRotatesTheRefreshToken()
    {
        const FakeTokens first = m_service.issueTokens();
        // Goes through the second path prefix, so this test also covers the token route there.
        const auto refresh = [&](const QString &token) {
            return postForm("/ws/oauth/token",
                            {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                             {QStringLiteral("refresh_token"), token},
                             {QStringLiteral("client_id"), prodClient()}});
        };
        const Result r = refresh(first.refreshToken);
        QCOMPARE(r.status, 200);
        const QString access = r.json().value(QStringLiteral("access_token")).toString();
        const QString next = r.json().value(QStringLiteral("refresh_token")).toString();
        QVERIFY(m_service.validAccessToken(access));
        QVERIFY(m_service.validRefreshToken(next));
        // The refresh token is replaced with each use: the old one stops working as soon as the
        // new one is issued.
        QVERIFY(next != first.refreshToken);
        QVERIFY(!m_service.validRefreshToken(first.refreshToken));
        // Neither replaying the used token nor sending an unknown one harms the successor, which
        // still works in the last line.
        QCOMPARE(refresh(first.refreshToken).status, 400);
        QCOMPARE(refresh(QStringLiteral("never+issued/=")).status, 400);
        QCOMPARE(refresh(next).status, 200);
    }

    void revoke_data()
    {
        QTest::addColumn<QString>("which"); // refresh, access or unknown
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("accessStillValid");
        // Revoking the refresh token also ends the access token issued with it, so the request for
        // the profile fails afterwards.
        QTest::newRow("refresh token, ends its access token") << "refresh"
                                                              << "" << 200 << false;
        QTest::newRow("access token") << "access"
                                      << "" << 200 << false;
        // The caller cannot tell from the answer whether the token existed, and the valid pair
        // stays untouched.
        QTest::newRow("unknown token, answered like a known one") << "unknown"
                                                                  << "" << 200 << true;
        // The token is genuine but the client is not, so nothing is revoked and the access token
        // goes on working.
        QTest::newRow("unknown client") << "refresh"
                                        << "strangerClient_00001" << 401 << true;
    }
    void revoke()
    {
        QFETCH(QString, which);
        QFETCH(QString, clientId);
        QFETCH(int, status);
        QFETCH(bool, accessStillValid);
        const QString token = which == QLatin1String("refresh")  ? m_tokens.refreshToken
                              : which == QLatin1String("access") ? m_tokens.accessToken
                                                                 : QStringLiteral("not+ours/==");
        const QString client = clientId.isEmpty() ? prodClient() : clientId;
        const QString hint = which == QLatin1String("access") ? QStringLiteral("access_token")
                                                              : QStringLiteral("refresh_token");
        // The client id travels in the query, while the token and its hint are in the form body.
        const Result r =
            postForm("/oauth/revoke?client_id=" + QUrl::toPercentEncoding(client),
                     {{QStringLiteral("token"), token}, {QStringLiteral("token_type_hint"), hint}});
        QCOMPARE(r.status, status);
        const FakeRevocation rec = m_service.revocations().last();
        QCOMPARE(rec.clientId, client);
        QCOMPARE(rec.token, token);
        QCOMPARE(rec.tokenTypeHint, hint);
        // Tells whether the token was one of the service's own, whatever the outcome. It is true
        // even in the row where the unknown client was refused.
        QCOMPARE(rec.known, which != QLatin1String("unknown"));
        QCOMPARE(m_service.validAccessToken(m_tokens.accessToken), accessStillValid);
        // Confirms the state through a real request, not only through the service's own answer
        // about it.
        QCOMPARE(get("/v2/me").status, accessStillValid ? 200 : 401);
    }

    void bearerCheck_data()
    {
        QTest::addColumn<QByteArray>("authorization"); // "%" stands for the valid access token
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("valid, production") << QByteArray("Bearer %") << QByteArray("/v2/me") << 200;
        QTest::newRow("valid, other environments")
            << QByteArray("Bearer %") << QByteArray("/ws/api/v2/me") << 200;
        QTest::newRow("no header") << QByteArray() << QByteArray("/v2/organizations") << 401;
        QTest::newRow("unknown token") << QByteArray("Bearer abc+/=") << QByteArray("/v2/me") << 401;
        // "#" stands for the refresh token. It is genuine, but not accepted in place of an access
        // token.
        QTest::newRow("refresh token as access token")
            << QByteArray("Bearer #") << QByteArray("/v2/me") << 401;
        QTest::newRow("Basic scheme") << QByteArray("Basic %") << QByteArray("/v2/me") << 401;
        // "&" stands for the access token in percent-encoded form. The header is compared as it
        // is, so an encoded "+" makes it a different token.
        QTest::newRow("token percent-encoded") << QByteArray("Bearer &") << QByteArray("/v2/me") << 401;
        // The token is checked before the route is looked up, so the answer is 401 and not 404.
        QTest::newRow("unknown route still checked") << QByteArray() << QByteArray("/v2/nothing") << 401;
    }
    void bearerCheck()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        // This replacement has to come first. The encoded token put in for "&" contains percent
        // signs of its own, and a later pass would replace those as well.
        authorization.replace('%', m_tokens.accessToken.toUtf8());
        authorization.replace('#', m_tokens.refreshToken.toUtf8());
        authorization.replace('&', QUrl::toPercentEncoding(m_tokens.accessToken));
        // Without a value no header is sent at all, which is a different request from one with an
        // empty header.
        const Result r = authorization.isEmpty() ? send("GET", path)
                                                 : send("GET", path, {{"Authorization", authorization}});
        QCOMPARE(r.status, status);
        if (status == 401) {
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
            QCOMPARE(r.json(), (QJsonObject{{QStringLiteral("error"), QStringLiteral("not_authenticated")}}));
        }
    }

    void revokedTokenGets401()
    {
        QCOMPARE(get("/v2/me").status, 200);
        // Revokes directly on the object, without the HTTP route, and the next request must notice
        // it.
        m_service.revoke(m_tokens.accessToken);
        QCOMPARE(m_service.revoked().last(), m_tokens.accessToken);
        QCOMPARE(get("/v2/me").status, 401);
    }

    void requestLogKeepsTheRawRequest()
    {
        const QByteArray target = "/v2/devices-detailed?df=type%3DAGENT%20AND%20org%3D1&expand=opt";
        QSignalSpy received(&m_service, &FakeService::requestReceived);
        // Written by hand because Qt's network classes would set headers of their own, and the
        // test compares names, order and letter case. The body "a=b+c%2" is 7 bytes long and ends
        // in an incomplete escape, so any attempt to decode it would show.
        const QByteArray reply =
            raw("POST " + target +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Second: 2\r\n"
                "authorization: Bearer " +
                m_tokens.accessToken.toUtf8() +
                "\r\nX-Second: again\r\nContent-Length: 7\r\nConnection: close\r\n\r\na=b+c%2");
        // The route exists but does not take POST. The request is logged all the same.
        QVERIFY(reply.startsWith("HTTP/1.1 405"));
        QCOMPARE(received.count(), 1);
        const FakeRequest r = m_service.requests().last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, target);
        QCOMPARE(r.path, QByteArray("/v2/devices-detailed"));
        QCOMPARE(r.query, QByteArray("df=type%3DAGENT%20AND%20org%3D1&expand=opt"));
        QCOMPARE(r.queryItem(QStringLiteral("df")), QStringLiteral("type=AGENT AND org=1"));
        QCOMPARE(r.body, QByteArray("a=b+c%2"));
        // Header names are kept in the order and spelling in which they were sent, including the
        // repeated one. Lookups by name ignore case and can return both values.
        const QList<QByteArray> names{"Host",     "X-Second",       "authorization",
                                      "X-Second", "Content-Length", "Connection"};
        QCOMPARE(r.headers.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(r.headers.at(i).first, names.at(i));
        QCOMPARE(r.headerValues("x-second"), (QList<QByteArray>{"2", "again"}));
        QCOMPARE(r.header("Authorization"), "Bearer " + m_tokens.accessToken.toUtf8());
        // The type has to survive a trip through QVariant, as QSignalSpy stores signal arguments
        // that way.
        QCOMPARE(qvariant_cast<FakeRequest>(QVariant::fromValue(r)).target, target);
    }

    void pipelinedRequestsAnswerInOrder()
    {
        const QByteArray auth = "Authorization: Bearer " + m_tokens.accessToken.toUtf8() + "\r\n";
        // The last value is a delay in milliseconds. The second reply is ready at once, so an
        // answer sent when ready would overtake the first.
        m_service.script("GET", "/slow", FakeReply{200, "first", {}, 200});
        m_service.script("GET", "/fast", FakeReply{200, "second"});
        // Both requests go out in one write. Only the second asks for the connection to be closed;
        // asked for in the first, it would end the connection before the second answer.
        const QByteArray reply = raw("GET /slow HTTP/1.1\r\nHost: x\r\n" + auth +
                                     "\r\n"
                                     "GET /fast HTTP/1.1\r\nHost: x\r\n" +
                                     auth + "Connection: close\r\n\r\n");
        const int first = reply.indexOf("first");
        const int second = reply.indexOf("second");
        // A missing text gives -1, so the condition fails for an absent reply as well as for a
        // wrong order.
        QVERIFY2(first > 0 && second > first, reply.constData());
        QCOMPARE(reply.count("Content-Length: "), 2);
        const auto log = m_service.requests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log.at(0).connection, log.at(1).connection);
    }

    void concurrentConnections()
    {
        // Every reply waits, so the requests are open at the same time on several connections.
        m_service.script("GET", "/v2/organizations", FakeReply{0, {}, {}, 100});
        QList<QNetworkReply *> replies;
        // Qt opens at most six HTTP/1.1 connections to a host, so twelve requests need several
        // connections and some have to wait for a free one.
        for (int i = 0; i < 12; ++i) {
            QNetworkRequest request(QUrl(m_service.restUrl() + QStringLiteral("/v2/organizations")));
            request.setRawHeader("Authorization", "Bearer " + m_tokens.accessToken.toUtf8());
            replies.append(m_network.get(request));
        }
        QTRY_VERIFY(
            std::all_of(replies.cbegin(), replies.cend(), [](QNetworkReply *r) { return r->isFinished(); }));
        QSet<int> connections;
        for (QNetworkReply *r : qAsConst(replies)) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            QCOMPARE(QJsonDocument::fromJson(r->readAll()).array().size(), 3);
            r->deleteLater();
        }
        for (const FakeRequest &r : m_service.requests())
            connections.insert(r.connection);
        // More than one is enough. The exact number depends on how Qt spreads the requests.
        QVERIFY(connections.size() > 1);
    }

    void scripts_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QList<int>>("statuses"); // of three calls in a row
        QTest::addColumn<QByteArray>("body");     // of the first call
        QTest::newRow("status and body")
            << FakeReply::json(503, R"({"error":"maintenance"})") << QList<int>{503, 503, 503}
            << QByteArray(R"({"error":"maintenance"})");
        FakeReply once{500, "boom"};
        once.failOnce = true;
        QTest::newRow("fail once") << once << QList<int>{500, 200, 200} << QByteArray("boom");
        // Status 0 keeps the service's own status and body, and the script changes only how they
        // are sent: with one more header and in chunks.
        FakeReply passThrough{0};
        passThrough.headers = {{"X-Extra", "1"}};
        passThrough.chunked = true;
        QTest::newRow("service's answer, chunked")
            << passThrough << QList<int>{200, 200, 200} << QByteArray();
    }
    void scripts()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QList<int>, statuses);
        QFETCH(QByteArray, body);
        m_service.script("GET", "/v2/me", reply);
        for (int i = 0; i < statuses.size(); ++i) {
            const Result r = get("/v2/me");
            QCOMPARE(r.status, statuses.at(i));
            // Checked for the first call only, because after a reply that fails once the following
            // bodies are the service's own.
            if (i == 0 && !body.isEmpty())
                QCOMPARE(r.body, body);
            if (reply.status == 0) {
                QCOMPARE(r.header("X-Extra"), QByteArray("1"));
                QCOMPARE(r.json().value(QStringLiteral("userType")).toString(), QStringLiteral("TECHNICIAN"));
            }
        }
        // Another route and the other path family are not touched.
        QCOMPARE(get("/ws/api/v2/me").status, 200);
    }

    void chunkedScriptHasNoContentLength()
    {
        FakeReply reply{200, QByteArray(40000, 'x')};
        reply.chunked = true;
        // Both patterns use a wildcard: any method, and any path that starts with "/chunky".
        m_service.script("*", "/chunky*", reply);
        // Read from the socket because Qt joins the chunks before handing over the body. The
        // request through get at the end checks that the joined body has its 40000 bytes.
        const QByteArray wire = raw("GET /chunky/1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        // Cut at the first blank line, so the search for header names cannot find text in the
        // body.
        const QByteArray head = wire.left(wire.indexOf("\r\n\r\n"));
        QVERIFY(head.contains("Transfer-Encoding: chunked"));
        QVERIFY(!head.contains("Content-Length"));
        QCOMPARE(get("/chunky/2").body.size(), 40000);
    }

    void delayedScriptWaits()
    {
        m_service.script("GET", "/v2/organizations", FakeReply{0, {}, {}, 300});
        QElapsedTimer timer;
        timer.start();
        const Result r = get("/v2/organizations");
        // Only a lower limit is checked, so a slow machine cannot make the test fail.
        QVERIFY(timer.elapsed() >= 300);
        QCOMPARE(r.status, 200);
        QCOMPARE(QJsonDocument::fromJson(r.body).array().size(), 3);
    }

    void heldAndDroppedConnections()
    {
        FakeReply hold;
        hold.holdOpen = true;
        m_service.script("GET", "/v2/me", hold);
        // Sent without a token, which is why the service's own answer is a 401 once the script is
        // gone.
        QNetworkRequest request(QUrl(m_service.restUrl() + QStringLiteral("/v2/me")));
        QNetworkReply *reply = m_network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The request has to reach the service while the script is in place. Cleared too soon, the
        // script would never hold it.
        QTRY_COMPARE(m_service.requests().size(), 1);
        // The wait is expected to run out: false means that nothing finished within 200
        // milliseconds.
        QVERIFY(!finished.wait(200));
        // Released, the connection closes; Qt then sends the request once more and gets the
        // service's own answer.
        m_service.clearScripts();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        reply->deleteLater();

        FakeReply drop;
        drop.dropConnection = true;
        m_service.script("GET", "/v2/me", drop);
        const Result r = get("/v2/me");
        // The script stays in place, so a request that Qt sends again is dropped as well, and the
        // reply ends without a status.
        QCOMPARE(r.status, 0);
        QVERIFY(r.error != QNetworkReply::NoError);
    }

    // A stalled transfer: the head and the first bytes arrive, then nothing until released,
    // also on top of the service's own answer (a file download).
    void stalledTransfer()
    {
        FakeReply stall(0);
        stall.stallAfterBytes = 1000;
        m_service.script("GET", "/files/sample.bin", stall);
        QNetworkRequest request(QUrl(m_service.baseUrl() + QStringLiteral("/files/sample.bin")));
        QNetworkReply *reply = m_network.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Exactly the bytes let through before the stall; the file has 262144.
        QTRY_COMPARE(reply->bytesAvailable(), qint64(1000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The head announces the full length although 1000 bytes arrive. This is how the client
        // can tell, when the connection closes, that the transfer was cut short and report an
        // error.
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(256 * 1024));
        QCOMPARE(reply->read(1000), sampleContent(256 * 1024).left(1000));
        QVERIFY(!finished.wait(200));
        m_service.releaseHeld();
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(reply->error() != QNetworkReply::NoError);
        reply->deleteLater();
    }

    void deviceFilter_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("expected");
        // Seven of the nine demo devices are agents. Devices 104 and 203 are not, and turn up only
        // where no filter is given or the page includes them.
        QTest::newRow("all agents") << QByteArray("df=type%3DAGENT&expand=opt") << 200
                                    << QList<int>{101, 102, 103, 201, 202, 301, 302};
        QTest::newRow("agents of org 1")
            << QByteArray("df=type%3DAGENT%20AND%20org%3D1&expand=opt") << 200 << QList<int>{101, 102, 103};
        QTest::newRow("agents of org 2, no fragment")
            << QByteArray("df=type%3DAGENT%20AND%20org%3D2") << 200 << QList<int>{201, 202};
        QTest::newRow("no filter") << QByteArray("expand=opt") << 200
                                   << QList<int>{101, 102, 103, 104, 201, 202, 203, 301, 302};
        // The device named by "after" is not part of the page: after 102 with two per page come
        // 103 and 104.
        QTest::newRow("paged") << QByteArray("expand=opt&pageSize=2&after=102") << 200
                               << QList<int>{103, 104};
        QTest::newRow("blanks as plus signs")
            << QByteArray("df=type%3DAGENT+AND+org%3D1") << 200 << QList<int>{101, 102, 103};
        // The blanks and equal signs stand in the request line as they are, and the service must
        // refuse this, not guess what was meant.
        QTest::newRow("filter not decoded by the client")
            << QByteArray("df=type=AGENT AND org=1") << 400 << QList<int>{};
        QTest::newRow("unknown type") << QByteArray("df=type%3DNMS") << 400 << QList<int>{};
    }
    void deviceFilter()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QList<int>, expected);
        // Sent through the socket because one query contains blanks, which QUrl in strict mode
        // does not accept.
        const QByteArray wire =
            raw("GET /v2/devices-detailed?" + query + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                m_tokens.accessToken.toUtf8() + "\r\nConnection: close\r\n\r\n");
        QVERIFY2(wire.startsWith("HTTP/1.1 " + QByteArray::number(status)), wire.left(200).constData());
        // The 4 skips the blank line "\r\n\r\n" that ends the head, so the parser gets the body
        // alone.
        if (status == 200)
            QCOMPARE(ids(QJsonDocument::fromJson(wire.mid(wire.indexOf("\r\n\r\n") + 4)).array()), expected);
    }

    void search_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<QString>("matchAttr");
        QTest::newRow("name") << QByteArray("q=nw-dc01&expand=opt") << QList<int>{103} << "name";
        QTest::newRow("bios serial") << QByteArray("q=5CD1234") << QList<int>{101} << "biosSerialNumber";
        QTest::newRow("ip address") << QByteArray("q=192.168.10.40") << QList<int>{202} << "ipAddress";
        QTest::newRow("encoded blank, limit")
            << QByteArray("q=Dispatch%201&limit=1") << QList<int>{201} << "name";
        // Decoded, this looks for "+1" literally and finds nothing. The row below sends its plus
        // sign raw, which reads as "Dispatch 1" and finds device 201.
        QTest::newRow("encoded plus sign") << QByteArray("q=%2B1") << QList<int>{} << "";
        // A plus sign the client left unencoded reads as a blank, as on a real web server.
        QTest::newRow("raw plus sign") << QByteArray("q=Dispatch+1") << QList<int>{201} << "name";
        // An empty search text matches nothing, not every device.
        QTest::newRow("empty") << QByteArray("q=") << QList<int>{} << "";
    }
    void search()
    {
        QFETCH(QByteArray, query);
        QFETCH(QList<int>, expected);
        QFETCH(QString, matchAttr);
        const Result r = get("/v2/devices/search?" + query);
        QCOMPARE(r.status, 200);
        const QJsonObject o = r.json();
        // The answer repeats the search text as the service decoded it, so it is compared with the
        // decoded item of the logged request.
        QCOMPARE(o.value(QStringLiteral("query")).toString(),
                 m_service.requests().last().queryItem(QStringLiteral("q")));
        const QJsonArray devices = o.value(QStringLiteral("devices")).toArray();
        QCOMPARE(ids(devices), expected);
        // Rows without a hit have no first device to look at, and their matchAttr is empty.
        if (!expected.isEmpty()) {
            const QJsonObject hit = devices.first().toObject();
            QCOMPARE(hit.value(QStringLiteral("matchAttr")).toString(), matchAttr);
            QVERIFY(!hit.value(QStringLiteral("matchAttrValue")).toString().isEmpty());
            QVERIFY(hit.value(QStringLiteral("score")).toDouble() > 0);
        }
    }

    void deviceOperations_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("check"); // key:expected prefix, or "array"
        // Device 101 exists in the demo data. The session type is the last part of the path and is
        // appended in each row.
        const QByteArray s = "/v2/device/101/session/";
        QTest::newRow("teamviewer") << QByteArray("POST") << s + "TEAMVIEWER" << QByteArray("{}") << 200
                                    << "url:teamviewer10://";
        QTest::newRow("splashtop") << QByteArray("POST") << s + "SPLASHTOP" << QByteArray("{}") << 200
                                   << "url:st-business://";
        QTest::newRow("own tool") << QByteArray("POST") << s + "OXVEL" << QByteArray(R"({"nc":{}})") << 200
                                  << "url:oxvelconnect://";
        QTest::newRow("terminal") << QByteArray("POST") << s + "TERMINAL_WEB"
                                  << QByteArray(R"({"terminal": {"shell": "DEFAULT", "user": "USER"}})")
                                  << 200 << "url:{base}/terminal/101?";
        QTest::newRow("rdp file") << QByteArray("POST") << s + "RDP_FILE"
                                  << QByteArray(R"({"rdp": {"credentialId": 1234, "gatewayRegion": "auto"}})")
                                  << 200 << "url:{base}/files/rdp/101.rdp";
        QTest::newRow("unknown type")
            << QByteArray("POST") << s + "VNC" << QByteArray("{}") << 400 << "error:invalid_session_type";
        // The path ends after the slash. An empty type is treated as an unknown one, not as an
        // unknown route.
        QTest::newRow("empty type") << QByteArray("POST") << s << QByteArray("{}") << 400
                                    << "error:invalid_session_type";
        QTest::newRow("body no JSON")
            << QByteArray("POST") << s + "TEAMVIEWER" << QByteArray("{") << 400 << "error:invalid_request";
        // The session type and the body are valid here, so the missing device is the only reason
        // for the 404.
        QTest::newRow("unknown device") << QByteArray("POST") << QByteArray("/v2/device/9/session/TEAMVIEWER")
                                        << QByteArray("{}") << 404 << "error:not_found";
        QTest::newRow("remoting options")
            << QByteArray("GET") << QByteArray("/v2/device/202/remoting/options") << QByteArray() << 200
            << "array";
        QTest::newRow("dashboard url")
            << QByteArray("GET") << QByteArray("/v2/device/101/dashboard-url?redirect=false") << QByteArray()
            << 200 << "url:{base}/dashboard/device/101";
        QTest::newRow("scripting options")
            << QByteArray("GET") << QByteArray("/v2/device/101/scripting/options?lang=en_US") << QByteArray()
            << 200 << "credentials:";
        QTest::newRow("components") << QByteArray("GET")
                                    << QByteArray("/v2/components?codes=OXVEL_DESKTOP_MAC") << QByteArray()
                                    << 200 << "OXVEL_DESKTOP_MAC:";
        // The route is known but takes POST only, so the answer is 405. The empty part after the
        // colon means that an error key is enough.
        QTest::newRow("session by GET")
            << QByteArray("GET") << s + "TEAMVIEWER" << QByteArray() << 405 << "error:";
    }
    void deviceOperations()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, check);
        const Result r = send(method, target,
                              {{"Authorization", "Bearer " + m_tokens.accessToken.toUtf8()},
                               {"Content-Type", "application/json"}},
                              body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        if (check == QLatin1String("array")) {
            // Array equality includes the order, so the three options have to come exactly in this
            // sequence.
            QCOMPARE(QJsonDocument::fromJson(r.body).array(),
                     (QJsonArray{QStringLiteral("splashtop"), QStringLiteral("terminal"),
                                 QStringLiteral("system_terminal")}));
            return;
        }
        const QString key = check.section(QLatin1Char(':'), 0, 0);
        const QString prefix =
            check.section(QLatin1Char(':'), 1).replace(QLatin1String("{base}"), m_service.baseUrl());
        QVERIFY2(r.json().contains(key), r.body.constData());
        // Without a prefix only the presence of the key counts. That suits "credentials:" and
        // "OXVEL_DESKTOP_MAC:", whose rows name no expected text.
        if (!prefix.isEmpty())
            QVERIFY2(r.json().value(key).toString().startsWith(prefix), r.body.constData());
    }

    void downloads_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with a length") << QByteArray("/files/sample.bin") << 256 * 1024 << true;
        // Sent in chunks, so the client learns the size only at the end and cannot show a
        // percentage before.
        QTest::newRow("chunked") << QByteArray("/files/chunked.bin") << 96 * 1024 << false;
        // Has no content but still a length: the header says "0", which is not an empty value.
        QTest::newRow("empty") << QByteArray("/files/empty.bin") << 0 << true;
        QTest::newRow("slow") << QByteArray("/files/slow.bin") << 32 * 1024 << true;
        // A size of -1 marks the file whose content is text. It is recognised by its first line
        // and not compared with the sample bytes.
        QTest::newRow("rdp file") << QByteArray("/files/rdp/101.rdp") << -1 << true;
        QTest::newRow("update package")
            << QByteArray("/files/OxvelDesktop-0.1.400.pkg") << 200 * 1024 << true;
    }
    void downloads()
    {
        QFETCH(QByteArray, path);
        QFETCH(int, size);
        QFETCH(bool, withLength);
        // Downloads are requested without a token, unlike the API routes.
        const Result r = send("GET", path);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Length").isEmpty(), !withLength);
        if (size >= 0) {
            QCOMPARE(r.body, sampleContent(size));
        } else {
            QVERIFY(r.body.startsWith("full address:s:10.0.1.21:3389"));
        }
        if (path.endsWith(".pkg")) {
            // The component data names a checksum for the package. It has to match the bytes
            // actually served, or a client that verifies its download would reject the file.
            const QJsonObject mac =
                m_service.data().components.value(QStringLiteral("OXVEL_DESKTOP_MAC")).toObject();
            QCOMPARE(
                mac.value(QStringLiteral("resources")).toObject().value(QStringLiteral("sha256")).toString(),
                QString::fromLatin1(QCryptographicHash::hash(r.body, QCryptographicHash::Sha256).toHex()));
        }
    }

    void envelopeReceiver()
    {
        // The first delivery fails and the second succeeds, which is what a sender with a retry
        // would meet.
        FakeReply fail{500, "{}"};
        fail.failOnce = true;
        m_service.script("POST", "/api/42/envelope/", fail);
        // Three lines of JSON, each ended by a newline: the envelope's header with the event id,
        // the header of one item, and the item's content.
        const QByteArray envelope =
            "{\"event_id\":\"9ec79c33ec9942ab8353589fcb2e04dc\"}\n{\"type\":\"event\"}\n{}\n";
        const QList<QPair<QByteArray, QByteArray>> headers{
            {"X-Sentry-Auth", "Sentry sentry_version=7, sentry_key=public, sentry_client=oxvel/0.1.328"},
            {"Content-Type", "application/x-sentry-envelope"}};
        QCOMPARE(send("POST", "/api/42/envelope/", headers, envelope).status, 500);
        const Result r = send("POST", "/api/42/envelope/", headers, envelope);
        QCOMPARE(r.status, 200);
        // The id in the answer is the one read from the first line of the envelope.
        QCOMPARE(r.json().value(QStringLiteral("id")).toString(),
                 QStringLiteral("9ec79c33ec9942ab8353589fcb2e04dc"));
        const auto received = m_service.envelopes();
        // The refused delivery is recorded too, so a test can count attempts and not only
        // successes.
        QCOMPARE(received.size(), 2);
        QCOMPARE(received.last().project, QStringLiteral("42"));
        QCOMPARE(received.last().sentryAuth, headers.first().second);
        QCOMPARE(received.last().contentType, QByteArray("application/x-sentry-envelope"));
        QCOMPARE(received.last().body, envelope);
        // init makes no call that names the envelopes, so they are removed here.
        m_service.clearEnvelopes();
    }

    void endUserProfileAndDevices()
    {
        QCOMPARE(get("/v2/me").json().value(QStringLiteral("userType")).toString(),
                 QStringLiteral("TECHNICIAN"));
        // data() gives access to the service's live data, so the change applies to the next
        // request without a call to setData.
        m_service.data().signedInAsEndUser = true;
        const QJsonObject me = get("/v2/me").json();
        QCOMPARE(me.value(QStringLiteral("userType")).toString(), QStringLiteral("END_USER"));
        // The same query gives a technician seven agents. An end user gets two of them, so the
        // service limits the answer by the signed-in user.
        QCOMPARE(ids(QJsonDocument::fromJson(get("/v2/devices-detailed?df=type%3DAGENT").body).array()),
                 (QList<int>{101, 102}));
    }

    void organizationsPage()
    {
        QCOMPARE(ids(QJsonDocument::fromJson(get("/v2/organizations").body).array()), (QList<int>{1, 2, 3}));
        // Paging works as for devices: one per page after id 1 gives id 2.
        QCOMPARE(ids(QJsonDocument::fromJson(get("/v2/organizations?pageSize=1&after=1").body).array()),
                 QList<int>{2});
    }

    void generator()
    {
        // Four organizations with 25 devices each make the 100 devices checked below.
        const FakeData data = FakeData::generated(4, 25, 7);
        QCOMPARE(data.organizations.size(), 4);
        QCOMPARE(data.devices.size(), 100);
        const QStringList keys{"id",
                               "parentDeviceId",
                               "organizationId",
                               "locationId",
                               "nodeClass",
                               "nodeRoleId",
                               "rolePolicyId",
                               "policyId",
                               "approvalStatus",
                               "offline",
                               "displayName",
                               "systemName",
                               "dnsName",
                               "netbiosName",
                               "created",
                               "lastContact",
                               "lastUpdate",
                               "userData",
                               "tags",
                               "fields",
                               "maintenance",
                               "references",
                               "ipAddresses",
                               "macAddresses",
                               "publicIP",
                               "notes",
                               "deviceType",
                               "managementOptions",
                               "os",
                               "system",
                               "lastLoggedInUser"};
        int withoutUser = 0;
        for (const QJsonValue &v : data.devices) {
            const QJsonObject d = v.toObject();
            // A key with a null value counts as present. The last user may be null, but the key
            // must not be missing.
            for (const QString &key : keys)
                QVERIFY2(d.contains(key), qPrintable(key));
            QVERIFY(isAgentClass(d.value(QStringLiteral("nodeClass")).toString()));
            QVERIFY(
                !d.value(QStringLiteral("os")).toObject().value(QStringLiteral("name")).toString().isEmpty());
            // The comparison result adds 0 or 1, which counts the devices without a last user.
            withoutUser += d.value(QStringLiteral("lastLoggedInUser")).isNull();
        }
        // Both kinds have to occur, so code that reads the last user meets a null as well as a
        // value.
        QVERIFY(withoutUser > 0 && withoutUser < 100);
        // The same three arguments must give the same devices, whether as a FakeData object or as
        // JSON text. Otherwise two runs could not be compared.
        QCOMPARE(QJsonDocument::fromJson(generatedDevicesDetailedJson(4, 25, 7)).array(), data.devices);

        m_service.setData(data);
        // One of four organizations is selected, so 25 of the 100 devices remain.
        QCOMPARE(QJsonDocument::fromJson(
                     get("/v2/devices-detailed?df=type%3DAGENT%20AND%20org%3D3&expand=opt").body)
                     .array()
                     .size(),
                 25);
    }

    void standaloneProgram()
    {
        QTemporaryDir dir;
        const QString portFile = dir.filePath(QStringLiteral("port"));
        QProcess program;
        program.start(binaryPath(QStringLiteral("tests/support/oxvel-fake-service")),
                      {QStringLiteral("--demo"), QStringLiteral("--port-file"), portFile});
        QVERIFY(program.waitForStarted());
        // The program writes its port to the file once it has one, so a non-empty file is the sign
        // that it can be asked.
        QTRY_VERIFY(QFile(portFile).size() > 0);
        QFile file(portFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const int port = file.readAll().trimmed().toInt();
        QVERIFY(port > 0);
        QNetworkReply *reply =
            m_network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/v2/me").arg(port))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // The 401 shows that the program answers and checks tokens, without the test needing one
        // of its tokens.
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
        reply->deleteLater();

        // A taken port is refused with an error.
        QProcess second;
        second.start(binaryPath(QStringLiteral("tests/support/oxvel-fake-service")),
                     {QStringLiteral("--port"), QString::number(port)});
        // Blocking is fine here, because both services run as processes of their own and do not
        // need this event loop.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        program.kill();
        // Waits for the killed program to end, so the QProcess is not destroyed while its process
        // is still running.
        program.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestFakeService)
#include "tst_fakeservice.moc"
