/*
 * Drives OXUserSession through its public methods and checks the results twice, once through its
 * getters and once in the stores behind it, the keyring and the user's settings. grant() builds
 * the token map that saveSession() takes, and keychainItem() reads the keyring without going
 * through the session. Sessions live on the stack of one test, while the keyring and settings
 * outlast them, so tests that look at stored values save a grant of their own first.
 * initTestCase() must come first because it chooses the keyring service name that both the
 * sessions and keychainItem() depend on. Token ages are judged against a clock that the test moves
 * by hand.
 */
#include <QSignalSpy>
#include <QtTest>

#include "fakeservice.h"
#include "keychainmanager.h"
#include "oxusersession.h"
#include "oxvelconfig.h"
#include "platform/crashreport/crashreporter.h"
#include "testsupport/keyring.h"

namespace {

// The found flag separates an item stored with empty text from one that is absent, a difference
// the returned text cannot be relied on to show.
QString keychainItem(const QString &key, bool *found = nullptr)
{
    // The service name is asked for on each call, so the lookup follows whatever initTestCase()
    // has set.
    const OxvelTest::KeyringItem item =
        OxvelTest::keyringItem(KeychainManager::GetInstance()->serviceName(), key);
    if (found)
        *found = item.found;
    return item.text;
}

// A null refresh leaves the key out of the map, while an empty but non-null one is inserted.
// grantWithoutRefreshTokenEmptiesIt() passes QString() to get the first case.
QVariantMap grant(const QString &access, const QString &refresh, int expiresIn = 3600)
{
    QVariantMap tokens{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), expiresIn}};
    if (!refresh.isNull())
        tokens.insert(QStringLiteral("refresh_token"), refresh);
    return tokens;
}

} // namespace

// The session's addresses, its judgements about the tokens, and where a grant is stored.
class TestUserSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The manager is a singleton, so this one call holds for all tests in the process. Saves
        // and clears then go to the derived service name.
        KeychainManager::GetInstance()->setServiceName(
            OxvelTest::privateKeyringService(KeychainManager::SERVICE_NAME));
    }

    // The values in a row must follow the order of these columns, since QTest matches them by
    // position and checks their types only at run time.
    void addresses_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<bool>("isProd");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("apiPath");
        QTest::addColumn<QString>("oauthPath");
        QTest::addColumn<QString>("clientId");
        const QString prodId = QString::fromLatin1(OxvelConfig::kClientIdProd);
        const QString otherId = QString::fromLatin1(OxvelConfig::kClientId);
        // With the production flag, the API path has no prefix and the OAuth path is a bare
        // /oauth. The rows without it expect /ws in front of both, and the other client id.
        QTest::newRow("production host") << "eu.example.test" << true << "https://eu.example.test"
                                         << ""
                                         << "/oauth" << prodId;
        QTest::newRow("custom host") << "qa1.oxvelqa.example" << false << "https://qa1.oxvelqa.example"
                                     << "/ws/api"
                                     << "/ws/oauth" << otherId;
        QTest::newRow("http address kept") << "http://localhost:8080" << false << "http://localhost:8080"
                                           << "/ws/api"
                                           << "/ws/oauth" << otherId;
        QTest::newRow("upper-case scheme") << "HTTP://host.test" << true << "https://HTTP://host.test"
                                           << ""
                                           << "/oauth" << prodId;
    }
    void addresses()
    {
        QFETCH(QString, environment);
        QFETCH(bool, isProd);
        OXUserSession session;
        session.setEnvironment(environment, isProd);
        QCOMPARE(session.getEnvironment(), environment);
        // QTEST compares with the named column of the current row, which is why only the two
        // inputs are fetched above.
        QTEST(session.environmentPath(), "path");
        QTEST(session.getApiPath(), "apiPath");
        QTEST(session.getOauthPath(), "oauthPath");
        QTEST(session.getClientId(), "clientId");
    }

    void sameEnvironmentInOtherCaseChangesNothing()
    {
        OXUserSession session;
        session.setEnvironment(QStringLiteral("eu.example.test"), true);
        // The name differs only in case and the flag is the opposite one. Both checks below expect
        // the first call's values, so the flag is ignored along with the name.
        session.setEnvironment(QStringLiteral("EU.Example.Test"), false);
        QCOMPARE(session.getEnvironment(), QStringLiteral("eu.example.test"));
        QVERIFY(session.isProduction());
    }

    // now: the clock when asked; refreshStartedAt: when refreshToken() ran (-1: never).
    void checks_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("expiresIn");
        QTest::addColumn<qint64>("refreshStartedAt");
        QTest::addColumn<qint64>("askedAt");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("canRefresh");
        QTest::addColumn<bool>("invalid");
        // checks() starts its clock at this same value, and the rows hold absolute times built on
        // it, so the two constants must change together. Times are in milliseconds, but expiresIn
        // is in seconds.
        const qint64 t0 = 1'800'000'000'000;
        QTest::newRow("no token") << ""
                                  << "" << 0 << qint64(-1) << t0 << false << false << true;
        QTest::newRow("live, with refresh") << "A"
                                            << "R" << 3600 << qint64(-1) << t0 << true << true << false;
        QTest::newRow("live, no refresh token") << "A"
                                                << "" << 3600 << qint64(-1) << t0 << true << false << false;
        // A lifetime of 60 s ends at t0 + 60'000, so asking at t0 + 61'000 finds the token one
        // second past its end. With no refresh token either, the session is invalid.
        QTest::newRow("expired, no refresh token")
            << "A"
            << "" << 60 << qint64(-1) << t0 + 61'000 << false << false << true;
        // The same expired token with a refresh token beside it leaves the session valid, because
        // it can still be renewed.
        QTest::newRow("expired, refresh token")
            << "A"
            << "R" << 60 << qint64(-1) << t0 + 61'000 << false << true << false;
        QTest::newRow("5 s after a refresh start")
            << "A"
            << "R" << 3600 << t0 << t0 + 5'000 << true << false << false;
        // This row and the next pin the edge of the guard: at exactly 10'000 ms a new refresh is
        // still refused, and one millisecond later it is allowed.
        QTest::newRow("10000 ms after a refresh start")
            << "A"
            << "R" << 3600 << t0 << t0 + 10'000 << true << false << false;
        QTest::newRow("10001 ms after a refresh start")
            << "A"
            << "R" << 3600 << t0 << t0 + 10'001 << true << true << false;
        // A lifetime of 0 ends at the moment of saving, so the token is already dead 1 ms later.
        QTest::newRow("no expires_in") << "A"
                                       << "R" << 0 << qint64(-1) << t0 + 1 << false << true << false;
    }
    void checks()
    {
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(int, expiresIn);
        QFETCH(qint64, refreshStartedAt);
        QFETCH(qint64, askedAt);
        const qint64 t0 = 1'800'000'000'000;
        qint64 clock = t0;
        OXUserSession session;
        // The lambda holds a reference, so assigning to clock moves the session's time. clock is
        // declared before session and therefore outlives it.
        session.setClock([&clock] { return clock; });
        session.setEnvironment(QStringLiteral("127.0.0.1:9"), true);
        // Rows without an access token skip the save, because saveSession() returns false for a
        // grant that lacks one.
        if (!access.isEmpty())
            QVERIFY(session.saveSession(grant(access, refresh, expiresIn)));
        if (refreshStartedAt >= 0) {
            // The clock has to be set before refreshToken() runs, since the guard counts from the
            // time read there.
            clock = refreshStartedAt;
            // Nothing listens at that address: the refresh fails later, the guard stays.
            session.refreshToken();
        }
        // The grant was saved at t0, so this step ages both the token and any refresh guard before
        // the three questions are asked.
        clock = askedAt;
        QTEST(session.isTokenAlive(), "alive");
        QTEST(session.canRefreshToken(), "canRefresh");
        QTEST(session.isSessionInvalid(), "invalid");
    }

    void grantIsStoredAsGranted()
    {
        OXUserSession session;
        // Characters such as + and / would change under URL encoding or decoding, so exact
        // equality shows that the tokens pass through unaltered.
        const QString access = QStringLiteral("acc+ess/to=ken");
        const QString refresh = QStringLiteral("a+b/c=");
        QVERIFY(session.saveSession(grant(access, refresh)));
        QCOMPARE(session.getToken(), access);
        QCOMPARE(session.getRefreshToken(), refresh);
        QCOMPARE(session.authorizationString(), QStringLiteral("Bearer ") + access);
        QCOMPARE(keychainItem(OXUserSession::TOKEN_KEY), access);
        QCOMPARE(keychainItem(OXUserSession::REFRESH_TOKEN_KEY), refresh);

        // With no application name, QSettings opens the settings shared by the whole organisation,
        // which is where the session's values are expected.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"),
                           QString());
        QCOMPARE(settings.value(QStringLiteral("Session/token_type")).toString(), QStringLiteral("Bearer"));
        // This session runs on its default clock, so no exact value can be expected here, only a
        // positive one.
        QVERIFY(settings.value(QStringLiteral("Session/expires_in")).toLongLong() > 0);
        // The tokens belong in the keyring only; neither may turn up in the settings.
        QVERIFY(!settings.contains(QStringLiteral("Session/token")));
        QVERIFY(!settings.contains(QStringLiteral("Session/refresh_token")));
    }

    void grantWithoutAccessTokenChangesNothing()
    {
        OXUserSession session;
        QVERIFY(session.saveSession(grant(QStringLiteral("A1"), QStringLiteral("R1"))));
        // The expectation must be registered before the call that logs the message, and the test
        // also fails if the message never comes.
        QTest::ignoreMessage(QtDebugMsg, "Token is empty");
        // R2 comes without an access token, so the whole map is refused and R1 stays, rather than
        // being half applied.
        QVERIFY(!session.saveSession({{QStringLiteral("refresh_token"), QStringLiteral("R2")}}));
        QCOMPARE(session.getToken(), QStringLiteral("A1"));
        QCOMPARE(session.getRefreshToken(), QStringLiteral("R1"));
    }

    void grantWithoutRefreshTokenEmptiesIt()
    {
        OXUserSession session;
        QVERIFY(session.saveSession(grant(QStringLiteral("A1"), QStringLiteral("R1"))));
        QVERIFY(session.saveSession(grant(QStringLiteral("A2"), QString())));
        QVERIFY(session.getRefreshToken().isEmpty());
        bool found = false;
        QVERIFY(keychainItem(OXUserSession::REFRESH_TOKEN_KEY, &found).isEmpty());
        // The item is overwritten with empty text, not deleted. found began as false, so true can
        // only come from the lookup.
        QVERIFY(found);
        QVERIFY(!session.canRefreshToken());
        // A2 is still alive, and a live token keeps the session valid without a refresh token.
        QVERIFY(!session.isSessionInvalid());
    }

    void emptyTokenTypeKeepsTheKnownOne()
    {
        OXUserSession session;
        QVERIFY(session.saveSession(grant(QStringLiteral("A1"), QStringLiteral("R1"))));
        // This map carries an access token and nothing else, so the word Bearer below must come
        // from the first grant.
        QVERIFY(session.saveSession({{QStringLiteral("access_token"), QStringLiteral("A2")}}));
        QCOMPARE(session.authorizationString(), QStringLiteral("Bearer A2"));
    }

    void clearing()
    {
        OXUserSession session;
        QVERIFY(session.saveSession(grant(QStringLiteral("A1"), QStringLiteral("R1"))));
        QSignalSpy invalidated(&session, &OXUserSession::tokenInvalidated);
        session.clearToken();
        QCOMPARE(invalidated.count(), 1);
        QCOMPARE(session.authorizationString(), QStringLiteral("Bearer "));
        QVERIFY(!session.isTokenAlive());
        // R1 is still stored at this point, yet the session is invalid. A missing access token
        // weighs more than an expired one, which a refresh token can make up for.
        QVERIFY(session.isSessionInvalid());
        // Started as true so that only a real lookup can turn it false.
        bool found = true;
        keychainItem(OXUserSession::TOKEN_KEY, &found);
        QVERIFY(!found);
        QCOMPARE(keychainItem(OXUserSession::REFRESH_TOKEN_KEY), QStringLiteral("R1"));
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Oxvelworks"),
                           QString());
        // toLongLong() also gives 0 for an absent key, so this accepts either a stored zero or a
        // removed entry.
        QCOMPARE(settings.value(QStringLiteral("Session/expires_in")).toLongLong(), 0);

        session.clearRefreshToken();
        // The count stays at 1 because clearing the refresh token does not emit tokenInvalidated.
        QCOMPARE(invalidated.count(), 1);
        QVERIFY(session.getRefreshToken().isEmpty());
        keychainItem(OXUserSession::REFRESH_TOKEN_KEY, &found);
        QVERIFY(!found);
    }

    void crashReportingFollowsTheEnvironment()
    {
        OxvelTest::FakeService service;
        QVERIFY(service.start());
        // The address is static and must be in place before setEnvironment(), after which
        // reporting is expected to be on. The port is known only once the service has started.
        OXUserSession::setCrashReportingDsn(
            QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:%1/42").arg(service.port()));
        {
            OXUserSession session;
            session.setUserId(7);
            session.setUserType(QStringLiteral("TECHNICIAN"));
            session.setEnvironment(QStringLiteral("qa1.oxveldev.example"), false);
            QVERIFY(CrashReporter::isEnabled());
            QVERIFY(!CrashReporter::captureEvent(CrashReporter::newMessageEvent(CrashReporter::Level::Info,
                                                                                QString(),
                                                                                QStringLiteral("probe")))
                         .isEmpty());
            // Delivery happens in the background, so this keeps the event loop running until the
            // envelope arrives or the wait times out.
            QTRY_COMPARE(service.envelopes().size(), 1);
            const QByteArray body = service.envelopes().first().body;
            QVERIFY2(body.contains(R"("environment":"qa1.oxveldev.example")"), body.constData());
            // The release is spelled out here, so a new version number needs this line changed
            // too.
            QVERIFY(body.contains(R"("release":"0.1.328")"));
            QVERIFY(body.contains(R"("userId":7)"));
            QVERIFY(body.contains(R"("userType":"TECHNICIAN")"));
            QVERIFY(body.contains(R"("OS":{)"));
        }
        // The session's end shuts reporting down.
        QVERIFY(!CrashReporter::isEnabled());
        // The static address would otherwise outlive this test and point at a service that is
        // gone.
        OXUserSession::setCrashReportingDsn(QString());
    }

    void randomStrings()
    {
        // The anchors make the match cover the whole string: exactly 32 characters, each a letter,
        // a digit or an underscore.
        const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_]{32}$"));
        const QString a = OXUserSession::randomStateString();
        const QString b = OXUserSession::randomStateString();
        QVERIFY(shape.match(a).hasMatch());
        QVERIFY(shape.match(b).hasMatch());
        QVERIFY(a != b);
    }
};

// The moc include after this is needed because a class with Q_OBJECT is defined in a source file,
// not in a header.
QTEST_MAIN(TestUserSession)
#include "tst_usersession.moc"
