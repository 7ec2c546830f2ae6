/*
 * Drives a SignOutFlow against a fake service and checks what it sends, what it asks the user and
 * which tokens the session still holds afterwards. Before each row init() signs the session in,
 * gives the flow a getter for the client and connects the client's success and full error signals
 * to the flow, which is how the flow learns the outcome of a revocation. Two signal spies record
 * the flow's own announcements, and a recorder answers the message boxes in place of a user. The
 * session is one shared instance, so each test depends on init() having filled it again.
 */
#include "OXSystemApi.h"
#include "actionstestutil.h"
#include "fakeservice.h"
#include "oxusersession.h"
#include "signoutflow.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using OxvelTest::FakeReply;
using OxvelTest::FakeService;

namespace {

const QByteArray revokePath = "/oauth/revoke";

} // namespace

// The sign-out on its own, with a system client of the test's making: the order of the
// revocations, the failure box, the local fallback and the unattended form.
class TestSignOutFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        // Scripted failures go first, or one left by the previous row could hit the sign-in; the
        // request log is emptied after it, so that no row sees requests made by the sign-in.
        service.clearScripts();
        tokens = ActionsTest::signIn(service);
        service.clearRequests();
        boxes.boxes.clear();
        client.reset(OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>());
        // The getter reads the member at each call, so a test that empties client afterwards makes
        // the flow see a null client.
        flow = std::make_unique<SignOutFlow>([this] { return client.get(); });
        connect(client.get(), &Oxvel::OXSystemApi::revokeTokenSignal, flow.get(), &SignOutFlow::revoked);
        connect(client.get(), &Oxvel::OXSystemApi::revokeTokenSignalEFull, flow.get(),
                [this](Oxvel::OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &text) {
                    flow->revocationFailed(text);
                });
        running = std::make_unique<QSignalSpy>(flow.get(), &SignOutFlow::runningChanged);
        signedOut = std::make_unique<QSignalSpy>(flow.get(), &SignOutFlow::signedOut);
    }

    void cleanup()
    {
        // The spies watch the flow and the flow can reach the client, so each goes before what it
        // refers to.
        running.reset();
        signedOut.reset();
        flow.reset();
        client.reset();
    }

    // The refresh token first, then the access token; with none left nothing is sent.
    void revocationOrder_data()
    {
        QTest::addColumn<bool>("refreshToken");
        QTest::addColumn<bool>("accessToken");
        QTest::addColumn<QStringList>("hints");
        QTest::newRow("both") << true << true << QStringList{"refresh_token", "access_token"};
        QTest::newRow("access token only") << false << true << QStringList{"access_token"};
        QTest::newRow("none") << false << false << QStringList{};
    }
    void revocationOrder()
    {
        QFETCH(bool, refreshToken);
        QFETCH(bool, accessToken);
        QFETCH(QStringList, hints);
        auto *session = OXUserSession::GetInstance();
        if (!refreshToken)
            session->clearRefreshToken();
        if (!accessToken)
            session->clearToken();
        flow->start();
        QTRY_COMPARE(signedOut->count(), 1);
        QStringList sent;
        const auto requests = service.requests(revokePath);
        for (const auto &request : requests)
            sent << request.formItem("token_type_hint");
        QCOMPARE(sent, hints);
        // The comparison above fixed the number of requests: with both tokens first() and last()
        // are two requests, with the access token alone they are the same one.
        if (refreshToken)
            QCOMPARE(requests.first().formItem("token"), tokens.refreshToken);
        if (accessToken)
            QCOMPARE(requests.last().formItem("token"), tokens.accessToken);
        QVERIFY(session->getToken().isEmpty());
        QVERIFY(session->getRefreshToken().isEmpty());
        // True once and false once, also in the row without tokens, where the flow has nothing to
        // send.
        QCOMPARE(running->count(), 2);
        QCOMPARE(running->first().at(0).toBool(), true);
        QCOMPARE(running->last().at(0).toBool(), false);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // The box's three answers, at either step.
    void failureBox_data()
    {
        QTest::addColumn<bool>("secondStep");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<bool>("refreshTokenLeft");
        QTest::addColumn<int>("revocations");
        QTest::newRow("first step, Cancel") << false << int(QMessageBox::Cancel) << false << true << 1;
        // Three requests: the refused refresh token, the same token again after Retry, then the
        // access token.
        QTest::newRow("first step, Retry") << false << int(QMessageBox::Retry) << true << false << 3;
        QTest::newRow("second step, Cancel") << true << int(QMessageBox::Cancel) << false << false << 2;
        QTest::newRow("second step, Sign out locally") << true << int(QMessageBox::Yes) << true << false << 2;
    }
    void failureBox()
    {
        QFETCH(bool, secondStep);
        QFETCH(int, answer);
        QFETCH(bool, signedOut);
        QFETCH(bool, refreshTokenLeft);
        QFETCH(int, revocations);
        // The first revocation uses up this one-time reply and succeeds, so the 503 below meets
        // the access token instead of the refresh token.
        if (secondStep) {
            FakeReply own(0);
            own.failOnce = true;
            service.script("POST", revokePath, own);
        }
        FakeReply unavailable(503);
        unavailable.failOnce = true;
        service.script("POST", revokePath, unavailable);
        boxes.answer = static_cast<QMessageBox::StandardButton>(answer);
        flow->start();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Error occurred. Please try again."));
        QCOMPARE(boxes.boxes.first().yesButtonText, QStringLiteral("Sign out locally"));
        // The row's flag hides the member spy of the same name, hence this->.
        if (signedOut)
            QTRY_COMPARE(this->signedOut->count(), 1);
        QTRY_COMPARE(service.requests(revokePath).size(), revocations);
        auto *session = OXUserSession::GetInstance();
        QCOMPARE(session->getToken().isEmpty(), signedOut);
        QCOMPARE(session->getRefreshToken().isEmpty(), !refreshTokenLeft);
        if (!signedOut)
            QVERIFY(this->signedOut->isEmpty());
        // Never left running behind a box.
        QCOMPARE(running->last().at(0).toBool(), false);
    }

    void unattendedFailsLocally()
    {
        service.script("POST", revokePath, FakeReply{503});
        flow->start(false);
        QTRY_COMPARE(signedOut->count(), 1);
        QVERIFY(boxes.boxes.isEmpty());
        // Two tokens are held but one request is sent: the first failure ends the revocations, and
        // the session is cleared without asking.
        QCOMPARE(service.requests(revokePath).size(), 1);
        QVERIFY(OXUserSession::GetInstance()->getToken().isEmpty());
        QVERIFY(OXUserSession::GetInstance()->getRefreshToken().isEmpty());
    }

    void withoutAClientForgetsLocally()
    {
        client.reset();
        flow->start();
        // Compared without waiting: with no client the flow has to finish inside start().
        QCOMPARE(signedOut->count(), 1);
        QVERIFY(service.requests(revokePath).isEmpty());
        QVERIFY(OXUserSession::GetInstance()->getToken().isEmpty());
        QCOMPARE(running->last().at(0).toBool(), false);
    }

private:
    FakeService service;
    OxvelTest::FakeTokens tokens;
    ActionsTest::MessageBoxes boxes;
    std::unique_ptr<Oxvel::OXSystemApi> client;
    std::unique_ptr<SignOutFlow> flow;
    std::unique_ptr<QSignalSpy> running;
    std::unique_ptr<QSignalSpy> signedOut;
};

QTEST_MAIN(TestSignOutFlow)
#include "tst_signoutflow.moc"
