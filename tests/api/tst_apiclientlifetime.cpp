#include <QtTest>

#include "OXDevicesApi.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "fakeservice.h"

#include <QPointer>

using namespace Oxvel;
using OxvelTest::FakeReply;
using OxvelTest::FakeService;

// An endpoint client counts the requests it has sent and not yet answered, names the worker
// being answered, and once retired frees itself as soon as it owes no answer.
class TestApiClientLifetime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearScripts();
        service.clearRequests();
    }

    void countsItsOpenRequests()
    {
        service.script("GET", "/v2/device/*", FakeReply::json(200, "[]"));
        OXDevicesApi client(service.baseUrl(), QString());
        QCOMPARE(client.openRequests(), 0);
        QVERIFY(client.answering() == nullptr);
        int tagDuringSignal = 0;
        int openDuringSignal = -1;
        connect(&client, &OXDevicesApi::getDeviceManagementOptionsSignal, this, [&](QList<QString *> *, int) {
            tagDuringSignal = client.answering() ? client.answering()->property("node_id").toInt() : -1;
            openDuringSignal = client.openRequests();
        });
        client.getDeviceManagementOptions(101);
        client.getDeviceManagementOptions(102);
        QCOMPARE(client.openRequests(), 2);
        QTRY_COMPARE(client.openRequests(), 0);
        QVERIFY(tagDuringSignal == 101 || tagDuringSignal == 102);
        // Counted out only once every receiver has had the answer.
        QVERIFY(openDuringSignal >= 1);
        QVERIFY(client.answering() == nullptr);
    }

    // A receiver that waits inside its slot (as a modal box does) sees its own worker again
    // after another answer was announced meanwhile.
    void answeringSurvivesANestedAnswer()
    {
        FakeReply slow = FakeReply::json(200, "[]");
        slow.delayMs = 300;
        service.script("GET", "/v2/device/102/remoting/options", slow);
        service.script("GET", "/v2/device/101/remoting/options", FakeReply::json(200, "[]"));
        OXDevicesApi client(service.baseUrl(), QString());
        QList<int> seen;
        connect(&client, &OXDevicesApi::getDeviceManagementOptionsSignal, this,
                [&](QList<QString *> *, int id) {
                    if (id == 101) {
                        QEventLoop box;
                        QTimer::singleShot(5000, &box, &QEventLoop::quit);
                        connect(&client, &OXDevicesApi::getDeviceManagementOptionsSignal, &box,
                                &QEventLoop::quit);
                        box.exec();
                    }
                    seen << client.answering()->property("node_id").toInt();
                });
        client.getDeviceManagementOptions(101);
        client.getDeviceManagementOptions(102);
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen, (QList<int>{102, 101}));
        QCOMPARE(client.openRequests(), 0);
    }

    void retiredWhenIdleGoesAtOnce()
    {
        QPointer<OXSystemApi> client = new OXSystemApi(service.baseUrl(), QString());
        client->retire();
        QVERIFY(client->isRetired());
        QTRY_VERIFY(client.isNull());
    }

    // Retired with a request out: alive until its answer has reached the receiver, then gone.
    void retiredWithAnOpenRequestAnswersFirst_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answer") << 0;
        QTest::newRow("failure") << 500;
    }
    void retiredWithAnOpenRequestAnswersFirst()
    {
        QFETCH(int, status);
        FakeReply reply(status);
        reply.delayMs = 200;
        reply.failOnce = true;
        service.script("GET", "/v2/me", reply);
        QPointer<OXSystemApi> client = new OXSystemApi(service.baseUrl(), QString());
        bool aliveAtAnswer = false;
        int answers = 0;
        connect(client, &OXSystemApi::getUserProfileSignal, this, [&](OXUser *) {
            aliveAtAnswer = !client.isNull();
            ++answers;
        });
        connect(client, &OXSystemApi::getUserProfileSignalEFull, this,
                [&](OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &) {
                    aliveAtAnswer = !client.isNull();
                    ++answers;
                });
        client->getUserProfile();
        client->retire();
        QCoreApplication::processEvents();
        QVERIFY(!client.isNull());
        QTRY_VERIFY(client.isNull());
        QCOMPARE(answers, 1);
        QVERIFY(aliveAtAnswer);
    }

    // A receiver that deletes the client inside its slot: the client's own bookkeeping after
    // the announcement must not touch it (the sanitizer pass checks).
    void deletedByItsReceiver()
    {
        service.script("GET", "/v2/me", FakeReply::json(200, "{\"id\":12}"));
        auto *client = new OXSystemApi(service.baseUrl(), QString());
        QPointer<OXSystemApi> watched = client;
        int answers = 0;
        connect(client, &OXSystemApi::getUserProfileSignal, this, [&](OXUser *) {
            ++answers;
            delete client;
        });
        client->getUserProfile();
        QTRY_VERIFY(watched.isNull());
        QCOMPARE(answers, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    FakeService service;
};

QTEST_MAIN(TestApiClientLifetime)
#include "tst_apiclientlifetime.moc"
