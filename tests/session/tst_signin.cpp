/*
 * Drives OXUserSession through browser sign-ins and token refreshes against a fake service inside
 * the same process. A fake browser records the addresses the session opens and, while following is
 * on, goes on to the session's local listener with the service's redirect; the session then
 * exchanges the code for tokens. Tests switch following off to hold a sign-in between those steps.
 * The service, browser and log capture last for the whole suite, while init() builds a new session
 * and its two signal spies for each test. The last test searches the log collected by all the
 * earlier ones.
 */
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <optional>

#include "OXSystemApi.h"
#include "chromiumbrowser.h"
#include "fakebrowser.h"
#include "fakeservice.h"
#include "keychainmanager.h"
#include "oxusersession.h"
#include "oxvelconfig.h"
#include "oxveloauthreplyhandler.h"
#include "testsupport/keyring.h"
#include "testsupport/logcapture.h"

using namespace OxvelTest;

namespace {

// The two texts tell the stages apart: this one is expected when a sign-in fails before a token
// request, in the listener, the browser or the redirect. The longer one below belongs to the token
// request, including a refresh that has no refresh token to send.
const QString signInFailed = QStringLiteral("Error occurred during authorization");
const QString tryAgain = QStringLiteral("Error occurred during authorization. Please try to sign in again.");

// Passes on the text alone and drops the found flag, which is enough for comparing with a token.
// It reads under the private service name set in initTestCase().
QString keychainItem(const QString &key)
{
    return OxvelTest::keyringItem(KeychainManager::GetInstance()->serviceName(), key).text;
}

// The local addresses that listen on this TCP port, from the kernel's socket tables.
QStringList listeningAddresses(quint16 port)
{
    QStringList found;
    for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        // A table that cannot be opened is passed over, as tcp6 is on a system without IPv6.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The first line of each table holds the column titles.
        for (const QByteArray &line : lines.mid(1)) {
            // The columns are padded with spaces, so simplified() comes before the split;
            // otherwise the field numbers would shift. Field 1 is then the local address and field
            // 3 the state.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4 || fields.at(3) != "0A") // 0A: LISTEN
                continue;
            // Address and port are both hexadecimal: "0100007F:1F90" splits into the address
            // 0100007F and the port 1F90, which is 8080. The address is returned as the kernel
            // writes it, not converted.
            const QList<QByteArray> local = fields.at(1).split(':');
            if (local.size() == 2 && local.at(1).toUShort(nullptr, 16) == port)
                found << QString::fromLatin1(local.at(0));
        }
    }
    return found;
}

} // namespace

// The browser sign-in and the refresh against the fake service, through the real listener.
class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KeychainManager::GetInstance()->setServiceName(
            OxvelTest::privateKeyringService(KeychainManager::SERVICE_NAME));
        // The capture starts before the first session exists and is kept until cleanupTestCase(),
        // so tests that look at the log either compare with an earlier count or search the lines
        // of the whole suite.
        capture.emplace(OxvelTest::LogCapture::Format::CategoryAndMessage);
        QVERIFY(service.start());
    }

    void cleanupTestCase() { capture.reset(); }

    void init()
    {
        // The service outlives the single test, so replies scripted and requests recorded by the
        // previous one are dropped here; the tests count requests from zero.
        service.clearScripts();
        service.clearRequests();
        browser.clear();
        browser.setFollowAuthorize(true);
        browser.install();
        session = std::make_unique<OXUserSession>();
        // With true the session uses the production client id and OAuth path, with false the other
        // pair; tokensStayWithTheirEnvironment() relies on that difference.
        session->setEnvironment(service.baseUrl(), true);
        received = std::make_unique<QSignalSpy>(session.get(), &OXUserSession::tokenReceived);
        errors = std::make_unique<QSignalSpy>(session.get(), &OXUserSession::onAuthError);
    }

    void cleanup()
    {
        // The spies go before the session they watch, and the browser stays installed until the
        // session is gone.
        received.reset();
        errors.reset();
        session.reset();
        browser.uninstall();
    }

    void browserSignIn()
    {
        QSignalSpy page(&browser, &FakeBrowser::pageLoaded);
        session->requestToken();
        QTRY_COMPARE(received->count(), 1);
        // The flag is false for a sign-in and true for a refresh, as
        // refreshSendsTheTokenAsGranted() expects.
        QCOMPARE(received->first().first().toBool(), false);
        QCOMPARE(errors->count(), 0);

        const QList<FakeRequest> tokenRequests = service.requests("/oauth/token");
        QCOMPARE(tokenRequests.size(), 1);
        const FakeRequest &request = tokenRequests.first();
        QCOMPARE(request.formItem(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        const FakeAuthorization authorization = service.authorizations().last();
        // With the "plain" method the challenge is the verifier itself, so the code_verifier sent
        // later can be compared with it directly, without hashing.
        QCOMPARE(authorization.codeChallengeMethod, QStringLiteral("plain"));
        QCOMPARE(authorization.clientId, QString::fromLatin1(OxvelConfig::kClientIdProd));
        QCOMPARE(authorization.scope, QStringLiteral("monitoring management control offline_access"));
        QVERIFY(authorization.redirectUri.startsWith(QStringLiteral("http://127.0.0.1:")));
        QCOMPARE(request.formItem(QStringLiteral("code_verifier")), authorization.codeChallenge);
        QCOMPARE(request.formItem(QStringLiteral("code")), authorization.code);
        QCOMPARE(request.formItem(QStringLiteral("redirect_uri")), authorization.redirectUri);

        const FakeTokens issued = service.issuedTokens().last();
        QCOMPARE(session->getToken(), issued.accessToken);
        QCOMPARE(session->getRefreshToken(), issued.refreshToken);
        QCOMPARE(session->authorizationString(), QStringLiteral("Bearer ") + issued.accessToken);
        QVERIFY(session->isTokenAlive());
        QCOMPARE(keychainItem(OXUserSession::TOKEN_KEY), issued.accessToken);
        QCOMPARE(keychainItem(OXUserSession::REFRESH_TOKEN_KEY), issued.refreshToken);

        QTRY_COMPARE(page.count(), 1);
        // Argument 2 of pageLoaded is the body of the page, here the one the listener answered the
        // redirect with.
        QVERIFY(page.first().at(2).toByteArray().contains("Please return to the app."));
        // The listener is gone once the code is taken: nothing more can arrive.
        QTRY_VERIFY(!session->redirectListener());
        const quint16 port = QUrl(authorization.redirectUri).port();
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(!late.waitForConnected(2000));
        QCOMPARE(service.requests("/oauth/token").size(), 1);
        QCOMPARE(received->count(), 1);
    }

    // Sign In again while the first grant waits for the keychain: the first flow, whose token
    // reply is still being handled, must not be freed under it.
    void signInAgainWhileTheGrantIsStored()
    {
        // Makes sure that the second sign-in is started once, although the probe timer keeps
        // firing.
        bool again = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            // The QTRY macros only process events and run no QEventLoop, so a loop level above 0
            // means that a nested loop is waiting somewhere below. With the token request already
            // at the service, that is the wait while the grant is stored.
            if (!again && QThread::currentThread()->loopLevel() > 0 &&
                !service.requests("/oauth/token").isEmpty()) {
                again = true;
                // Following is off for the second sign-in, so it stops after opening its address
                // and its listener can still be seen below.
                browser.setFollowAuthorize(false);
                session->requestToken();
            }
        });
        probe.start(0);
        session->requestToken();
        QTRY_VERIFY(again);
        probe.stop();
        QTRY_COMPARE(browser.openedUrls().size(), 2);
        QVERIFY(session->redirectListener());

        // The superseded grant reports nothing; the new sign-in completes.
        browser.setFollowAuthorize(true);
        browser.openUrl(browser.openedUrls().at(1));
        QTRY_COMPARE(received->count(), 1);
        QCOMPARE(errors->count(), 0);
        // One code exchange for each of the two sign-ins, yet only the second led to
        // tokenReceived.
        QCOMPARE(service.requests("/oauth/token").size(), 2);
    }

    void listenerOnLoopbackOnly()
    {
        // A browser that does not follow leaves the sign-in waiting, which keeps the listener open
        // while its port is looked up.
        browser.setFollowAuthorize(false);
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 1);
        OxvelOAuthReplyHandler *listener = session->redirectListener();
        QVERIFY(listener);
        const quint16 port = QUrl(listener->callback()).port();
        QVERIFY(port > 0);
        // 0100007F is 127.0.0.1 in the kernel's table; nothing else listens at that port.
        QCOMPARE(listeningAddresses(port), QStringList{QStringLiteral("0100007F")});
    }

    void listenerThatCannotListenReports()
    {
        // No descriptor left for a socket: the lowest free one becomes the limit.
        rlimit previous{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &previous), 0);
        // dup() returns the lowest free descriptor number, and new descriptors have to be below
        // the soft limit. If the lowest free one is 12, a limit of 12 leaves 0 to 11, all in use,
        // so creating the listener's socket fails.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit tight = previous;
        tight.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        QTest::ignoreMessage(QtWarningMsg, "The sign-in listener could not listen on 127.0.0.1");
        session->requestToken();
        // The old limit is restored before the results are checked, because a failed check returns
        // from the test and would leave the process unable to open files or sockets.
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &previous), 0);

        // Checked without waiting: the error is reported from within requestToken().
        QCOMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), signInFailed);
        QVERIFY(browser.openedUrls().isEmpty());
        QVERIFY(!session->redirectListener());
        QVERIFY(service.requests("/oauth/authorize").isEmpty());
    }

    // Requests to the listener that are not the service's answer, or a wrong one.
    void rejectedRedirects_data()
    {
        // Rows with isError false have to be logged and ignored, the others reported through
        // onAuthError. Neither kind may lead to a token request or end the listener.
        QTest::addColumn<QString>("query"); // "%1" stands for the state of the authorization
        QTest::addColumn<bool>("isError");
        QTest::newRow("favicon") << "favicon.ico" << false;
        QTest::newRow("no parameters") << "" << false;
        QTest::newRow("wrong state") << "?code=abc&state=WRONG" << true;
        QTest::newRow("no state") << "?code=abc" << true;
        QTest::newRow("empty code") << "?code=&state=%1" << true;
        QTest::newRow("refused") << "?error=access_denied&state=%1" << true;
    }
    void rejectedRedirects()
    {
        QFETCH(QString, query);
        QFETCH(bool, isError);
        browser.setFollowAuthorize(false);
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 1);
        const QUrl authorizationUrl = browser.openedUrls().first();
        const QString state = QUrlQuery(authorizationUrl).queryItemValue(QStringLiteral("state"));
        QVERIFY(session->redirectListener());
        const QString callback = session->redirectListener()->callback();

        const QStringList ignored{QStringLiteral("Ignored a request without an authorization result")};
        // The capture holds the lines of earlier rows too, so the test waits for one more than
        // there were before.
        const int ignoredBefore = capture->countContaining(ignored);
        QNetworkAccessManager network;
        // arg() is applied only where the row has a "%1", since QString::arg() prints a warning
        // when there is no marker to replace. The rows "refused" and "empty code" thus carry the
        // right state and are turned down for their other parameters.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(
            QUrl(callback + (query.contains(QLatin1String("%1")) ? query.arg(state) : query)))));
        QTRY_VERIFY(reply->isFinished());
        // The listener answers a rejected request with an ordinary HTTP success as well; the
        // refusal shows only in the session.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        if (isError) {
            QTRY_COMPARE(errors->count(), 1);
            QCOMPARE(errors->first().first().toString(), signInFailed);
        } else {
            // The session has looked at the request and let it go; an error would have come
            // before this line.
            QTRY_COMPARE(capture->countContaining(ignored), ignoredBefore + 1);
            QCOMPARE(errors->count(), 0);
        }
        QCOMPARE(service.requests("/oauth/token").size(), 0);
        QCOMPARE(received->count(), 0);

        // The real redirect still completes the sign-in.
        browser.setFollowAuthorize(true);
        // Opens the address of the same sign-in again, so its state is still the one the listener
        // expects, even after an error has been reported.
        browser.openUrl(authorizationUrl);
        QTRY_COMPARE(received->count(), 1);
        QCOMPARE(service.requests("/oauth/token").size(), 1);
    }

    void secondSignInSupersedesTheFirst()
    {
        browser.setFollowAuthorize(false);
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 1);
        const QUrl first = browser.openedUrls().first();
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 2);
        // Each sign-in has a state of its own, so an answer meant for the first could not pass as
        // one for the second.
        QVERIFY(QUrlQuery(first).queryItemValue(QStringLiteral("state")) !=
                QUrlQuery(browser.openedUrls().at(1)).queryItemValue(QStringLiteral("state")));
        browser.setFollowAuthorize(true);
        QSignalSpy failed(&browser, &FakeBrowser::failed);
        QSignalSpy loaded(&browser, &FakeBrowser::pageLoaded);
        browser.openUrl(first);
        // The superseded listener is closed: the browser's redirect finds nobody, so nothing of
        // the first sign-in can reach the session.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(errors->count(), 0);
        QCOMPARE(received->count(), 0);
        QCOMPARE(service.requests("/oauth/token").size(), 0);

        // The second address was only recorded so far; following it now shows that the failed
        // redirect of the first did no harm to the second listener.
        browser.openUrl(browser.openedUrls().at(1));
        QTRY_COMPARE(received->count(), 1);
        QCOMPARE(service.requests("/oauth/token").size(), 1);
    }

    // Another environment chosen while the browser is out: that sign-in is over, whatever it
    // was waiting for, and no token comes of it.
    void environmentChangeCancelsTheSignIn_data()
    {
        QTest::addColumn<bool>("codeTaken");
        QTest::newRow("waiting for the redirect") << false;
        QTest::newRow("waiting for the token reply") << true;
    }
    void environmentChangeCancelsTheSignIn()
    {
        QFETCH(bool, codeTaken);
        FakeService other;
        QVERIFY(other.start());
        QSignalSpy cancelled(session.get(), &OXUserSession::signInCancelled);
        // Tokens issued in earlier tests still count, so the check below compares with this
        // number.
        const int issuedBefore = service.issuedTokens().size();
        // The service answers as usual, a little late.
        FakeReply late(0);
        // The delay keeps the token request open long enough for the environment to change while
        // its reply is on the way.
        late.delayMs = 300;
        service.script("POST", "/oauth/token", late);
        browser.setFollowAuthorize(codeTaken);
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 1);
        const QUrl authorizationUrl = browser.openedUrls().first();
        // The session may delete the reply once it is cancelled. QPointer then turns null, and the
        // wait below accepts that as well as a finished reply.
        QPointer<QNetworkReply> tokenReply;
        if (codeTaken) {
            // The reply object is looked up only after the request has reached the service; before
            // that there might be none to find.
            QTRY_COMPARE(service.requests("/oauth/token").size(), 1);
            tokenReply = session->findChild<QNetworkReply *>();
            QVERIFY(tokenReply);
        }

        session->setEnvironment(other.baseUrl(), false);
        // Cancelling is done when setEnvironment() returns, so this and the next checks do not
        // wait. It is announced by signInCancelled and not as an error.
        QCOMPARE(cancelled.count(), 1);
        QVERIFY(!session->isSignInRunning());
        QVERIFY(!session->redirectListener());
        QCOMPARE(errors->count(), 0);

        if (codeTaken) {
            // The token reply arrives after all, with tokens: they are nobody's.
            QTRY_VERIFY(!tokenReply || tokenReply->isFinished());
            // Shows that the service did issue tokens for the cancelled request; without this the
            // following check would pass even if nothing had been sent.
            QCOMPARE(service.issuedTokens().size(), issuedBefore + 1);
            QVERIFY(keychainItem(OXUserSession::TOKEN_KEY) != service.issuedTokens().last().accessToken);
        } else {
            // The browser finishes at the first environment; its redirect finds no listener.
            QSignalSpy failed(&browser, &FakeBrowser::failed);
            browser.setFollowAuthorize(true);
            browser.openUrl(authorizationUrl);
            QTRY_COMPARE(failed.count(), 1);
            QCOMPARE(service.requests("/oauth/token").size(), 0);
        }
        QCOMPARE(received->count(), 0);
        QVERIFY(session->getToken().isEmpty());
        QVERIFY(other.requests().isEmpty());

        // A sign-in at the new environment goes there.
        service.clearScripts();
        browser.clear();
        session->requestToken();
        QTRY_COMPARE(browser.openedUrls().size(), 1);
        QCOMPARE(browser.openedUrls().first().port(), other.port());
        // Still 1 from the environment change: starting a sign-in when none is running cancels
        // nothing.
        QCOMPARE(cancelled.count(), 1);
    }

    // The tokens of one environment stay with it after another has been chosen: requests, the
    // refresh (also through a new flow) and the revocation's path and client id.
    void tokensStayWithTheirEnvironment()
    {
        session->requestToken();
        QTRY_COMPARE(received->count(), 1);
        const FakeTokens granted = service.issuedTokens().last();
        FakeService other;
        QVERIFY(other.start());
        // Changes the selected environment while the session holds tokens of the first. From here
        // on the token...() getters and new API clients have to name the first service, and
        // getOauthPath() and getClientId() the second.
        session->setEnvironment(other.baseUrl(), false);
        QCOMPARE(session->environmentPath(), other.baseUrl());

        std::unique_ptr<Oxvel::OXSystemApi> client(session->newApiClient<Oxvel::OXSystemApi>());
        QCOMPARE(client->host, service.baseUrl());
        QCOMPARE(client->basePath, QString());
        QCOMPARE(session->tokenEnvironmentPath(), service.baseUrl());
        QCOMPARE(session->tokenOauthPath(), OXUserSession::OAUTH_PATH_PROD);
        QCOMPARE(session->tokenClientId(), QString::fromLatin1(OxvelConfig::kClientIdProd));
        // The selected environment's own, for the next sign-in.
        QCOMPARE(session->getOauthPath(), OXUserSession::OAUTH_PATH);
        QCOMPARE(session->getClientId(), QString::fromLatin1(OxvelConfig::kClientId));

        session->refreshToken();
        QTRY_COMPARE(received->count(), 2);
        QCOMPARE(service.requests("/oauth/token").last().formItem(QStringLiteral("refresh_token")),
                 granted.refreshToken);
        // A failed refresh drops its flow; the next one builds a new one, for the same place.
        service.script("POST", "/oauth/token", FakeReply::json(500, "{}"));
        session->refreshToken();
        QTRY_COMPARE(errors->count(), 1);
        service.clearScripts();
        session->refreshToken();
        QTRY_COMPARE(received->count(), 3);
        // The sign-in, the first refresh, the failed one and its repetition make 4, all at the
        // first service although the other is selected.
        QCOMPARE(service.requests("/oauth/token").size(), 4);
        QCOMPARE(service.requests("/oauth/token").last().formItem(QStringLiteral("client_id")),
                 QString::fromLatin1(OxvelConfig::kClientIdProd));
        QVERIFY(other.requests().isEmpty());

        // Without tokens everything follows the selection again.
        session->forgetTokens();
        // forgetTokens() removes what tied these getters to the first service, so they now return
        // the values of the selected one.
        QCOMPARE(session->tokenEnvironmentPath(), other.baseUrl());
        QCOMPARE(session->tokenOauthPath(), OXUserSession::OAUTH_PATH);
        QCOMPARE(session->tokenClientId(), QString::fromLatin1(OxvelConfig::kClientId));
    }

    void refreshSendsTheTokenAsGranted()
    {
        FakeTokens issued;
        QVERIFY(holdIssuedTokens(issued));
        // At least one character that needs escaping in a form has to be in the token, or the
        // comparison of the sent value would prove nothing about encoding.
        QVERIFY(issued.refreshToken.contains(QLatin1Char('+')) ||
                issued.refreshToken.contains(QLatin1Char('/')) ||
                issued.refreshToken.contains(QLatin1Char('=')));
        session->refreshToken();
        QTRY_COMPARE(received->count(), 1);
        QCOMPARE(received->first().first().toBool(), true);
        QCOMPARE(errors->count(), 0);
        const QList<FakeRequest> tokenRequests = service.requests("/oauth/token");
        QCOMPARE(tokenRequests.size(), 1);
        QCOMPARE(tokenRequests.first().formItem(QStringLiteral("grant_type")),
                 QStringLiteral("refresh_token"));
        QCOMPARE(tokenRequests.first().formItem(QStringLiteral("refresh_token")), issued.refreshToken);
        QCOMPARE(tokenRequests.first().formItem(QStringLiteral("client_id")),
                 QString::fromLatin1(OxvelConfig::kClientIdProd));
        // "%25" is an encoded percent sign and would betray a value encoded twice: "+" becomes
        // "%2B" the first time and "%252B" the second.
        QVERIFY(!tokenRequests.first().body.contains("%25"));
        const FakeTokens renewed = service.issuedTokens().last();
        QCOMPARE(session->getToken(), renewed.accessToken);
        QCOMPARE(session->getRefreshToken(), renewed.refreshToken);

        // The renewed pair refreshes again through the same flow.
        session->refreshToken();
        QTRY_COMPARE(received->count(), 2);
        QCOMPARE(service.requests("/oauth/token").last().formItem(QStringLiteral("refresh_token")),
                 renewed.refreshToken);
    }

    void refreshFailures_data()
    {
        // The rows cover HTTP errors, replies with status 200 that contain no usable token, and a
        // lost connection. All must end in the same message and leave the stored pair as it was.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("400 invalid_grant") << FakeReply::json(400, R"({"error":"invalid_grant"})");
        QTest::newRow("500") << FakeReply::json(500, "{}");
        QTest::newRow("200 without access_token") << FakeReply::json(200, R"({"token_type":"Bearer"})");
        QTest::newRow("200 with an error") << FakeReply::json(200, R"({"error":"invalid_grant"})");
        QTest::newRow("200 empty body") << FakeReply::json(200, "");
        QTest::newRow("200 not an object") << FakeReply::json(200, "[1]");
        // Qt would log a body it cannot read as an object; this one holds tokens.
        QTest::newRow("200 cut-off JSON") << FakeReply::json(
            200, R"({"access_token":"leaked+/=access","refresh_token":"leaked+/=refresh")");
        FakeReply dropped;
        dropped.dropConnection = true;
        QTest::newRow("connection dropped") << dropped;
    }
    void refreshFailures()
    {
        QFETCH(FakeReply, reply);
        FakeTokens issued;
        QVERIFY(holdIssuedTokens(issued));
        service.script("POST", "/oauth/token", reply);
        // Only lines logged after this point belong to the current row.
        const int logged = capture->lines().size();
        session->refreshToken();
        QTRY_COMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), tryAgain);
        for (const QString &line : capture->lines().mid(logged))
            QVERIFY2(!line.contains(QStringLiteral("leaked")), qPrintable(line));
        QCOMPARE(received->count(), 0);
        // A failed refresh keeps both old tokens; the repetition below needs the refresh token.
        QCOMPARE(session->getToken(), issued.accessToken);
        QCOMPARE(session->getRefreshToken(), issued.refreshToken);

        // The next refresh is sent again, through a new flow.
        service.clearScripts();
        session->refreshToken();
        QTRY_COMPARE(received->count(), 1);
        // Still the one error from the failed attempt, so the second refresh added none.
        QCOMPARE(errors->count(), 1);
    }

    // A token request the service never answers ends as a failure, and the next one is sent.
    void unansweredTokenRequestsFail()
    {
        FakeTokens issued;
        QVERIFY(holdIssuedTokens(issued));
        // The short limit applies to this session only, which cleanup() destroys. With holdOpen
        // the service accepts the request and sends no reply, so the limit is what ends it.
        session->setTokenRequestTimeout(300);
        FakeReply held;
        held.holdOpen = true;
        service.script("POST", "/oauth/token", held);
        session->refreshToken();
        QTRY_COMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), tryAgain);
        QCOMPARE(received->count(), 0);

        service.clearScripts();
        session->refreshToken();
        QTRY_COMPARE(received->count(), 1);

        // The sign-in's code exchange too: the loading state ends.
        service.script("POST", "/oauth/token", held);
        session->requestToken();
        // The second error comes from the code exchange. The browser has followed the redirect by
        // then, so the text is that of a failed token request.
        QTRY_COMPARE(errors->count(), 2);
        QCOMPARE(errors->last().first().toString(), tryAgain);
        QCOMPARE(received->count(), 1);
        service.clearScripts();
    }

    void refreshWithoutRefreshTokenReports()
    {
        // Saves an access token alone. The refresh then has nothing to send and must report that
        // without contacting the service.
        QVERIFY(session->saveSession({{QStringLiteral("access_token"), QStringLiteral("only-access")}}));
        session->refreshToken();
        QTRY_COMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), tryAgain);
        QCOMPARE(service.requests("/oauth/token").size(), 0);
    }

    void failedSignInTokenRequestReports()
    {
        service.script("POST", "/oauth/token", FakeReply::json(400, R"({"error":"invalid_grant"})"));
        session->requestToken();
        QTRY_COMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), tryAgain);
        QCOMPARE(received->count(), 0);
        QVERIFY(session->getToken().isEmpty());
    }

    void browserThatCannotOpenReports()
    {
        // Without the fake browser the address goes to the desktop's own opener. PATH is pointed
        // at an empty directory and BROWSER is unset, so that no program can be found.
        browser.uninstall();
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        const QByteArray browserVariable = qgetenv("BROWSER");
        qputenv("PATH", emptyPath.path().toUtf8());
        qunsetenv("BROWSER");
        session->requestToken();
        // Restored right after the call and before the checks, since a failed check would leave
        // the rest of the suite without a usable PATH.
        qputenv("PATH", path);
        // qgetenv() returns a null array for a variable that was not set; it then stays unset
        // instead of becoming empty.
        if (!browserVariable.isNull())
            qputenv("BROWSER", browserVariable);
        QTRY_COMPARE(errors->count(), 1);
        QCOMPARE(errors->first().first().toString(), signInFailed);
        QVERIFY(!session->redirectListener());
        // Qt names the address it could not open; its parameters must not go with it.
        for (const QString &line : capture->lines()) {
            // The capture covers the whole suite so far, so this checks the lines of the earlier
            // tests as well.
            QVERIFY2(!line.contains(QStringLiteral("state=")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("code_challenge=")), qPrintable(line));
        }
    }

    // A real browser as the URL opener: headless Chromium loads the service's sign-in page,
    // which clicks "Sign in" itself, follows the redirect to the listener and shows its page.
    void signInWithARealBrowser()
    {
        if (ChromiumBrowser::program().isEmpty())
            QSKIP("no Chromium: scripts/install-deps installs it, or name one in OXVEL_CHROMIUM");
        browser.uninstall();
        ChromiumBrowser chromium;
        chromium.install();
        service.setDemoMode(true);
        service.setSignInPageClicks(true);
        // The service is shared with the later tests, and a failed check or a skip returns early;
        // the guard resets both switches on each way out.
        const auto restore = qScopeGuard([this] {
            service.setDemoMode(false);
            service.setSignInPageClicks(false);
        });
        QSignalSpy shown(&chromium, &ChromiumBrowser::pageShown);
        QSignalSpy failed(&chromium, &ChromiumBrowser::failed);
        session->requestToken();
        // Waits for either signal, so a browser that fails ends the wait at once and not after the
        // full minute. The next line then shows its message.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() + failed.count() > 0, 60000);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        const QByteArray page = shown.first().at(1).toByteArray();
        QVERIFY2(page.contains("Please return to the app."), page.constData());
        // Makes sure that the page shown last is the listener's and not the service's own sign-in
        // page.
        QVERIFY(!page.contains("Oxvel demo service"));

        QTRY_COMPARE(received->count(), 1);
        QCOMPARE(received->first().first().toBool(), false);
        QCOMPARE(errors->count(), 0);
        QCOMPARE(service.requests("/oauth/authorize").size(), 1);
        QCOMPARE(service.requests("/oauth/authorize/approve").size(), 1);
        QCOMPARE(service.requests("/oauth/token").size(), 1);
        QCOMPARE(session->getToken(), service.issuedTokens().last().accessToken);
    }

    // Runs last: the whole suite logged at debug level in every category.
    void zNoSecretInTheLog()
    {
        // QtTest runs the slots in the order of their declaration, so a new test belongs above
        // this one to have its log searched. The rule set in main() is checked first, because with
        // fewer messages the search would mean little.
        QVERIFY(qgetenv("QT_LOGGING_RULES").contains("*.debug=true"));
        session->requestToken();
        QTRY_COMPARE(received->count(), 1);
        session->refreshToken();
        QTRY_COMPARE(received->count(), 2);

        QStringList secrets;
        for (const FakeAuthorization &a : service.authorizations())
            secrets << a.state << a.codeChallenge << a.code;
        for (const FakeTokens &t : service.issuedTokens())
            secrets << t.accessToken << t.refreshToken;
        const QString log = capture->lines().join(QLatin1Char('\n'));
        // These two show that the sign-in's addresses were logged at all; an empty log would pass
        // the search for secrets.
        QVERIFY(log.contains(QStringLiteral("Auth URL")));
        QVERIFY(log.contains(QStringLiteral("Callback")));
        for (const QString &secret : qAsConst(secrets)) {
            // An empty text is contained in every string and would fail the check without a leak.
            if (secret.isEmpty())
                continue;
            // Looks for the encoded form too: a token with "+" would appear in an address as "%2B"
            // and be missed by a plain search.
            for (const QString &form : {secret, QString::fromLatin1(QUrl::toPercentEncoding(secret))})
                QVERIFY2(!log.contains(form), qPrintable(QStringLiteral("secret in the log: ") + form));
        }
        // The capture's format puts the category first. Lines of Qt's own OAuth classes may name
        // an address, but a "?" would mean that its parameters came along.
        for (const QString &line : capture->lines())
            QVERIFY2(!line.startsWith(QStringLiteral("qt.networkauth")) || !line.contains(QLatin1Char('?')),
                     qPrintable(line));
    }

private:
    // The session holds a pair the service issued, as after a sign-in.
    bool holdIssuedTokens(FakeTokens &issued)
    {
        // Takes the pair straight from the service object, without a request, so the counts of
        // token requests and of tokenReceived still start at zero.
        issued = service.issueTokens();
        return session->saveSession({{QStringLiteral("access_token"), issued.accessToken},
                                     {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                     {QStringLiteral("refresh_token"), issued.refreshToken},
                                     {QStringLiteral("expires_in"), 3600}});
    }

    // Everything logged while the suite runs (every category at debug level, see main()).
    std::optional<OxvelTest::LogCapture> capture;
    FakeService service;
    FakeBrowser browser;
    std::unique_ptr<OXUserSession> session;
    std::unique_ptr<QSignalSpy> received;
    std::unique_ptr<QSignalSpy> errors;
};

int main(int argc, char **argv)
{
    // Every category at debug level, as a user who turns all logging on would run it.
    qputenv("QT_LOGGING_RULES", "*.debug=true");
    // Qt reads QT_LOGGING_RULES when the application object is created, so the variable has to be
    // set before this line. That is why the suite has its own main().
    QApplication app(argc, argv);
    TestSignIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_signin.moc"
