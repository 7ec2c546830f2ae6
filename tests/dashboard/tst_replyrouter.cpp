/*
 * Checks what happens to an API reply whose client was replaced while the request ran, and how an
 * expired sign-in is recovered. Consumer notes what the router hands it, and policies compares
 * those notes for five policies, with the client current or replaced and the status 200, 401 or
 * 500. The recovery test runs AuthRecovery from four token states. Both use one fake service and
 * the process-wide session, whose clock is the field now; init moves it a minute ahead before
 * granting tokens, so a refresh made in one case is no longer recent in the next.
 */
#include "OXDevice.h"
#include "OXSystemApi.h"
#include "authrecovery.h"
#include "dashboardtestutil.h"
#include "fakeservice.h"
#include "oxusersession.h"
#include "replyrouter.h"

#include <QPointer>
#include <QtTest>

using OxvelTest::FakeReply;

// Lets the policy be a test data column. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(ReplacedReply)

namespace {

// What a reply came to.
enum Outcome
{
    // A plain enum, so the values convert to int for the QList<int> of outcomes and for the int
    // column of the test data.
    Answered,
    Failed,
    Retried,
    // Consumer never records this one. A dropped reply shows as an empty list of outcomes.
    Dropped,
};

// A consumer of the device list with the router as its only bookkeeping.
class Consumer : public QObject
{
    Q_OBJECT
public:
    explicit Consumer(ReplacedReply policy)
    {
        // Registered before the first reset, so the first client is noted too. A case with a
        // replacement ends with two entries.
        clients.setUpEachClient([this](Oxvel::OXSystemApi *client) { setUp << client; });
        clients.route(&Oxvel::OXSystemApi::getDevicesDetailedSignal, &Consumer::onDevices,
                      &Oxvel::OXSystemApi::getDevicesDetailedSignalEFull, &Consumer::onDevicesFailed, policy,
                      [this](qint64 orgId) {
                          // Notes the retry without sending anything, so a retried reply leaves
                          // one outcome and its tag, but no deliverer.
                          outcomes << Retried;
                          tags << orgId;
                      });
    }

    ReplyRouter<Oxvel::OXSystemApi> clients{this};
    QList<int> outcomes;
    QList<qint64> tags;
    QList<bool> authErrors;
    // The clients set up, and the client named as delivering each reply.
    QList<const void *> setUp;
    QList<const void *> deliverers;

private slots:
    void onDevices(QList<Oxvel::OXDevice *> *, qint64 orgId)
    {
        outcomes << Answered;
        tags << orgId;
        // Has to be read inside the slot: once the delivery is over, delivering() is null again,
        // as policies checks.
        deliverers << clients.delivering();
    }
    void onDevicesFailed(Oxvel::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error, QString &text,
                         qint64 orgId)
    {
        outcomes << Failed;
        tags << orgId;
        deliverers << clients.delivering();
        authErrors << ApiFailure::of(worker, error, text).authError;
    }
};

} // namespace

// The reply protocol of the consumers: a policy per operation for the replies of a replaced
// client, and the one recovery of an expired sign-in.
class TestReplyRouter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        now = QDateTime::currentMSecsSinceEpoch();
        // The lambda reads the field at each call, so changing now moves the session's time
        // without any waiting.
        OXUserSession::GetInstance()->setClock([this] { return now; });
        QVERIFY(DashboardTest::startService(service));
    }

    void init()
    {
        now += 60000;
        service.clearScripts();
        service.clearRequests();
        DashboardTest::grantTokens(service);
    }

    void policies_data()
    {
        QTest::addColumn<ReplacedReply>("policy");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome");
        const int answer = 200;
        const int expired = 401;
        const int broken = 500;
        const struct
        {
            const char *name;
            ReplacedReply policy;
            // The outcomes for a replaced client, by status. For example, "drop auth errors" still
            // delivers a 200, swallows a 401 and reports a 500 as failed.
            int answer, expired, broken;
        } table[] = {
            {"handle", ReplacedReply::Handle, Answered, Failed, Failed},
            {"drop", ReplacedReply::Drop, Dropped, Dropped, Dropped},
            {"drop failures", ReplacedReply::DropFailures, Answered, Dropped, Dropped},
            {"drop auth errors", ReplacedReply::DropAuthErrors, Answered, Dropped, Failed},
            {"retry auth errors", ReplacedReply::RetryAuthErrors, Answered, Retried, Failed},
        };
        // Each entry gives three rows for the current client and three for a replaced one, so the
        // five policies make thirty.
        for (const auto &row : table) {
            // The current client's replies always reach the consumer as they are.
            for (const int status : {answer, expired, broken}) {
                QTest::addRow("%s, current, %d", row.name, status)
                    << row.policy << false << status << int(status == answer ? Answered : Failed);
            }
            QTest::addRow("%s, replaced, answer", row.name) << row.policy << true << answer << row.answer;
            QTest::addRow("%s, replaced, expired", row.name) << row.policy << true << expired << row.expired;
            QTest::addRow("%s, replaced, broken", row.name) << row.policy << true << broken << row.broken;
        }
    }
    void policies()
    {
        QFETCH(ReplacedReply, policy);
        QFETCH(bool, replaced);
        QFETCH(int, status);
        QFETCH(int, outcome);
        if (status == 401)
            service.script("GET", "/v2/devices-detailed",
                           FakeReply::json(401, R"({"error": "not_authenticated"})"));
        else if (status != 200)
            service.script("GET", "/v2/devices-detailed",
                           FakeReply::json(status, R"({"errorMessage": "x"})"));
        Consumer consumer(policy);
        consumer.clients.reset(OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>());
        QPointer<Oxvel::OXSystemApi> sender = consumer.clients.get();
        // Kept apart from the QPointer, which turns null when the client is deleted. Afterwards
        // the address is only compared, never followed.
        const void *senderAddress = sender.data();
        // The organization id is 2^32 + 5. Cut to 32 bits anywhere on its way through the signals,
        // it would come back as 5 and fail the comparison of the tags.
        sender->getDevicesDetailed(QString(), QString(), 4294967301LL, 0, 0);
        // No event loop has run since the request was sent, so the reply cannot have been
        // delivered before the client is replaced.
        if (replaced)
            consumer.clients.reset(OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>());
        QCOMPARE(consumer.setUp.size(), replaced ? 2 : 1);
        QCOMPARE(consumer.setUp.first(), senderAddress);
        // Replacing the client neither cancels its request nor deletes it at once.
        QCOMPARE(sender->openRequests(), 1);
        if (replaced) {
            // A retired client goes once its answer is out.
            QTRY_VERIFY(sender.isNull());
        } else {
            QTRY_COMPARE(sender->openRequests(), 0);
            QVERIFY(!sender.isNull());
        }
        // The wait above has already seen the sender go, so an empty list means that the reply was
        // dropped, not that it is late.
        if (outcome == Dropped) {
            QVERIFY(consumer.outcomes.isEmpty());
            return;
        }
        QCOMPARE(consumer.outcomes, QList<int>{outcome});
        QCOMPARE(consumer.tags, QList<qint64>{4294967301LL});
        // The receiver is told which client delivered, also when it was replaced.
        if (outcome != Retried)
            QCOMPARE(consumer.deliverers, QList<const void *>{senderAddress});
        QVERIFY(consumer.clients.delivering() == nullptr);
        if (outcome == Failed)
            QCOMPARE(consumer.authErrors, QList<bool>{status == 401});
    }

    // An expired sign-in: a renewal when one may start, the wait for the one on its way, or
    // the end of the session, with the consumer's own steps around the forgetting.
    void recovery_data()
    {
        QTest::addColumn<bool>("refreshToken");
        QTest::addColumn<bool>("renewalRunning");
        QTest::addColumn<bool>("recentRefresh");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<int>("tokenRequests");
        QTest::newRow("renew") << true << false << false << true << 1;
        // The one token request is the renewal already running; recover joins it and sends no
        // second one.
        QTest::newRow("wait for the renewal on its way") << true << true << false << true << 1;
        // Here the one request is the earlier refresh. A further one so soon is not tried, and the
        // session ends.
        QTest::newRow("refreshed a moment ago: sign in") << true << false << true << false << 1;
        QTest::newRow("no refresh token: sign in") << false << false << false << false << 0;
    }
    void recovery()
    {
        QFETCH(bool, refreshToken);
        QFETCH(bool, renewalRunning);
        QFETCH(bool, recentRefresh);
        QFETCH(bool, renewed);
        QFETCH(int, tokenRequests);
        OXUserSession *session = OXUserSession::GetInstance();
        // The access token stays, which is why the first step is expected to be "leaving" and not
        // "leaving without tokens".
        if (!refreshToken)
            session->clearRefreshToken();
        QSignalSpy granted(session, &OXUserSession::tokenReceived);
        if (renewalRunning || recentRefresh) {
            FakeReply slow(0);
            // The delay keeps the renewal open while recover runs. In the recent case the answer
            // comes at once and is waited for, so that refresh is finished by then.
            slow.delayMs = renewalRunning ? 1500 : 0;
            slow.failOnce = true;
            service.script("POST", "/oauth/token", slow);
            session->refreshToken();
            if (recentRefresh)
                QVERIFY(granted.wait());
        }
        QStringList steps;
        AuthRecovery recovery(
            [&] { steps << (session->getToken().isEmpty() ? "leaving without tokens" : "leaving"); },
            [&] { steps << (session->getToken().isEmpty() ? "sign in" : "sign in with tokens"); });
        // True means that a renewal is on its way, not that it is done, so the grant is waited for
        // below.
        QCOMPARE(recovery.recover(), renewed);
        if (renewed) {
            QVERIFY(steps.isEmpty());
            QVERIFY(!session->getToken().isEmpty());
            QTRY_COMPARE(granted.count(), 1);
        } else {
            // The texts depend on the token at the time of each call, so this pair proves that the
            // tokens were forgotten between the two callbacks.
            QCOMPARE(steps, (QStringList{"leaving", "sign in"}));
            QVERIFY(session->getRefreshToken().isEmpty());
        }
        QCOMPARE(service.requests("/oauth/token").size(), tokenRequests);
    }

private:
    OxvelTest::FakeService service;
    qint64 now = 0;
};

QTEST_MAIN(TestReplyRouter)
#include "tst_replyrouter.moc"
