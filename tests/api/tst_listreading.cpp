#include <QtTest>

#include "OXDevice.h"
#include "OXOrganization.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "fakedata.h"
#include "fakeservice.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <memory>

using namespace Oxvel;
using OxvelTest::FakeReply;
using OxvelTest::FakeService;

namespace {

// What a companion saw of one slice.
struct SlicePart
{
    QList<qint32> ids;
    bool offGuiThread = false;
};

std::shared_ptr<void> recordSlice(const QList<OXObject *> &slice)
{
    auto part = std::make_shared<SlicePart>();
    for (const OXObject *record : slice)
        part->ids << static_cast<const OXDevice *>(record)->getId();
    part->offGuiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
    return part;
}

QList<qint32> partIds(const QVector<std::shared_ptr<void>> &parts)
{
    QList<qint32> ids;
    for (const std::shared_ptr<void> &part : parts)
        ids << static_cast<const SlicePart *>(part.get())->ids;
    return ids;
}

// Opens when told to, or after five seconds so that a fault cannot hang the suite.
class Gate
{
public:
    void open()
    {
        QMutexLocker lock(&mutex);
        opened = true;
        changed.wakeAll();
    }
    bool wait()
    {
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(5000);
        while (!opened) {
            if (!changed.wait(&mutex, deadline))
                return false;
        }
        return true;
    }

private:
    QMutex mutex;
    QWaitCondition changed;
    bool opened = false;
};

} // namespace

// A long list answer is read off the GUI thread, in parallel slices, and announced on the GUI
// thread exactly as one read there would be, in the order the answers arrived.
class TestListReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearScripts();
        service.clearRequests();
        OXApiClient::setOffThreadBytes(OXApiClient::DEFAULT_OFF_THREAD_BYTES);
    }
    void cleanupTestCase() { OXApiClient::setOffThreadBytes(OXApiClient::DEFAULT_OFF_THREAD_BYTES); }

    // The records of a generated fleet, read off the GUI thread or when announced, equal those
    // read by a plain loop over the parsed body, in order; the companion's parts cover the
    // list in order, made where the list was read.
    void recordsAsReadOnTheGuiThread_data()
    {
        QTest::addColumn<qint64>("offThreadBytes");
        QTest::addColumn<int>("devices");
        QTest::newRow("off the GUI thread") << qint64(1) << 3000;
        QTest::newRow("when announced") << qint64(1) << 0;
        QTest::newRow("short list when announced") << qint64(1024 * 1024 * 1024) << 700;
        QTest::newRow("empty list") << qint64(1) << -1;
    }
    void recordsAsReadOnTheGuiThread()
    {
        QFETCH(qint64, offThreadBytes);
        QFETCH(int, devices);
        const QByteArray body = devices > 0    ? OxvelTest::generatedDevicesDetailedJson(1, devices)
                                : devices == 0 ? OxvelTest::generatedDevicesDetailedJson(1, 3000)
                                               : QByteArray("[]");
        const bool expectOffThread = devices > 0 && offThreadBytes < body.size();
        if (devices == 0)
            OXApiClient::setOffThreadBytes(body.size() + 1);
        else
            OXApiClient::setOffThreadBytes(offThreadBytes);
        service.script("GET", "/v2/devices-detailed", FakeReply::json(200, body));

        OXSystemApi client(service.baseUrl(), QString());
        client.setListCompanion(&OXSystemApi::getDevicesDetailedSignal, &recordSlice);
        QList<QJsonObject> written;
        QList<qint32> sliced;
        int partsOffThread = 0;
        int parts = 0;
        bool onGuiThread = false;
        int answers = 0;
        connect(&client, &OXSystemApi::getDevicesDetailedSignal, this,
                [&](QList<OXDevice *> *list, qint64 org) {
                    ++answers;
                    QCOMPARE(org, qint64(7));
                    onGuiThread = QThread::currentThread() == thread();
                    for (const OXDevice *device : *list)
                        written << device->asJsonObject();
                    sliced = partIds(client.answeringParts());
                    for (const std::shared_ptr<void> &part : client.answeringParts()) {
                        ++parts;
                        partsOffThread += static_cast<const SlicePart *>(part.get())->offGuiThread ? 1 : 0;
                    }
                });
        client.getDevicesDetailed(QString(), QString(), 7, 0, 0);
        QTRY_COMPARE(answers, 1);
        QVERIFY(onGuiThread);
        // Read when announced, the slices may still have been shared out to the pool.
        if (expectOffThread)
            QCOMPARE(partsOffThread, parts);

        const QJsonArray elements = QJsonDocument::fromJson(body).array();
        QCOMPARE(written.size(), elements.size());
        QList<qint32> ids;
        for (int k = 0; k < elements.size(); ++k) {
            OXDevice expected;
            expected.fromJsonObject(elements.at(k).toObject());
            QCOMPARE(written.at(k), expected.asJsonObject());
            ids << expected.getId();
        }
        QCOMPARE(sliced, ids);
    }

    // With a join, the slices' parts come as one, joined on the thread that read the list.
    void partsJoinedWhereRead()
    {
        OXApiClient::setOffThreadBytes(1);
        const QByteArray body = OxvelTest::generatedDevicesDetailedJson(1, 3000);
        service.script("GET", "/v2/devices-detailed", FakeReply::json(200, body));
        OXSystemApi client(service.baseUrl(), QString());
        auto joinedOffThread = std::make_shared<QAtomicInt>(0);
        client.setListCompanion(&OXSystemApi::getDevicesDetailedSignal, &recordSlice,
                                [joinedOffThread](const QVector<std::shared_ptr<void>> &parts) {
                                    auto joined = std::make_shared<SlicePart>();
                                    for (const std::shared_ptr<void> &part : parts)
                                        joined->ids << static_cast<const SlicePart *>(part.get())->ids;
                                    if (QThread::currentThread() != QCoreApplication::instance()->thread())
                                        joinedOffThread->ref();
                                    return joined;
                                });
        QList<qint32> ids;
        int partCount = 0;
        connect(&client, &OXSystemApi::getDevicesDetailedSignal, this, [&](QList<OXDevice *> *list) {
            for (const OXDevice *device : *list)
                ids << device->getId();
            partCount = client.answeringParts().size();
            if (partCount == 1)
                QCOMPARE(static_cast<const SlicePart *>(client.answeringParts().first().get())->ids, ids);
        });
        client.getDevicesDetailed(QString(), QString(), 7, 0, 0);
        QTRY_COMPARE(ids.size(), 3000);
        QCOMPARE(partCount, 1);
        QCOMPARE(joinedOffThread->loadAcquire(), 1);
    }

    // A long body that is no JSON array fails as unreadable, off the GUI thread as when read
    // there; the error signal still gets an empty list.
    void unreadableLongBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Long enough to be cut into slices that are parsed apart.
        const QByteArray fleet = OxvelTest::generatedDevicesDetailedJson(1, 2500);
        QVERIFY(fleet.size() > 4 * 1024 * 1024);
        QTest::newRow("cut short") << fleet.left(fleet.size() - 2);
        QTest::newRow("trailing comma") << QByteArray(fleet).insert(fleet.size() - 1, ',');
        QTest::newRow("object") << QByteArray("{\"devices\":" + fleet + "}");
        QTest::newRow("garbage after the array") << QByteArray(fleet + " x");
        // A stray bracket between two devices half-way through.
        QByteArray brokenInside = fleet;
        brokenInside.insert(fleet.indexOf("},{", fleet.size() / 2), '}');
        QTest::newRow("broken in the middle") << brokenInside;
    }
    void unreadableLongBody()
    {
        QFETCH(QByteArray, body);
        OXApiClient::setOffThreadBytes(1);
        service.script("GET", "/v2/devices-detailed", FakeReply::json(200, body));
        OXSystemApi client(service.baseUrl(), QString());
        QList<QNetworkReply::NetworkError> errors;
        int listSize = -1;
        connect(&client, &OXSystemApi::getDevicesDetailedSignalE, this,
                [&](QList<OXDevice *> *list, QNetworkReply::NetworkError error, QString &, qint64) {
                    errors << error;
                    listSize = list->size();
                });
        int successes = 0;
        connect(&client, &OXSystemApi::getDevicesDetailedSignal, this, [&] { ++successes; });
        client.getDevicesDetailed(QString(), QString(), 7, 0, 0);
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors.first(), QNetworkReply::UnknownContentError);
        QCOMPARE(listSize, 0);
        QCOMPARE(successes, 0);
        QTRY_COMPARE(client.openRequests(), 0);
    }

    // A short answer that arrives while a long one before it is still being read waits for it.
    void answersKeepTheirOrder()
    {
        OXApiClient::setOffThreadBytes(64 * 1024);
        service.script("GET", "/v2/devices-detailed",
                       FakeReply::json(200, OxvelTest::generatedDevicesDetailedJson(1, 300)));
        FakeReply later = FakeReply::json(200, "[{\"id\":5,\"name\":\"Later\"}]");
        later.delayMs = 100;
        service.script("GET", "/v2/organizations", later);
        FakeReply profile = FakeReply::json(200, "{\"id\":12}");
        profile.delayMs = 400;
        service.script("GET", "/v2/me", profile);

        OXSystemApi client(service.baseUrl(), QString());
        // The long list's reading holds on until the short answers are in.
        auto gate = std::make_shared<Gate>();
        bool gateOpened = false;
        client.setListCompanion(&OXSystemApi::getDevicesDetailedSignal,
                                [gate, &gateOpened](const QList<OXObject *> &) -> std::shared_ptr<void> {
                                    gateOpened = gate->wait() || gateOpened;
                                    return nullptr;
                                });
        QStringList order;
        connect(&client, &OXSystemApi::getDevicesDetailedSignal, this, [&] { order << "devices"; });
        connect(&client, &OXSystemApi::getOrganizationsSignal, this, [&] { order << "organizations"; });
        connect(&client, &OXSystemApi::getUserProfileSignal, this, [&] { order << "profile"; });
        client.getDevicesDetailed(QString(), QString(), 7, 0, 0);
        client.getOrganizations(0, 0);
        client.getUserProfile();
        // All three have been received before the long one's reading may end.
        QTRY_COMPARE(client.waitingAnswers(), 3);
        QVERIFY(order.isEmpty());
        gate->open();
        QTRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"devices", "organizations", "profile"}));
        QCOMPARE(client.openRequests(), 0);
    }

    // Retired while its long answer is read: it stays until that answer has been announced.
    void retiredWhileReading()
    {
        OXApiClient::setOffThreadBytes(1);
        service.script("GET", "/v2/devices-detailed",
                       FakeReply::json(200, OxvelTest::generatedDevicesDetailedJson(1, 500)));
        QPointer<OXSystemApi> client = new OXSystemApi(service.baseUrl(), QString());
        auto gate = std::make_shared<Gate>();
        client->setListCompanion(&OXSystemApi::getDevicesDetailedSignal,
                                 [gate](const QList<OXObject *> &) -> std::shared_ptr<void> {
                                     gate->wait();
                                     return nullptr;
                                 });
        int devices = 0;
        bool aliveAtAnswer = false;
        connect(client, &OXSystemApi::getDevicesDetailedSignal, this, [&](QList<OXDevice *> *list) {
            devices = list->size();
            aliveAtAnswer = !client.isNull();
        });
        client->getDevicesDetailed(QString(), QString(), 7, 0, 0);
        QTRY_COMPARE(client->waitingAnswers(), 1);
        client->retire();
        QCoreApplication::processEvents();
        QVERIFY(!client.isNull());
        gate->open();
        QTRY_VERIFY(client.isNull());
        QCOMPARE(devices, 500);
        QVERIFY(aliveAtAnswer);
    }

    // Deleted while its long answer is read: nothing is announced, nothing crashes, and what
    // was read is freed (the sanitizer pass checks the last).
    void deletedWhileReading()
    {
        OXApiClient::setOffThreadBytes(1);
        service.script("GET", "/v2/devices-detailed",
                       FakeReply::json(200, OxvelTest::generatedDevicesDetailedJson(1, 500)));
        auto gate = std::make_shared<Gate>();
        auto partsMade = std::make_shared<QAtomicInt>(0);
        int answers = 0;
        {
            OXSystemApi client(service.baseUrl(), QString());
            client.setListCompanion(&OXSystemApi::getDevicesDetailedSignal,
                                    [gate, partsMade](const QList<OXObject *> &slice) {
                                        gate->wait();
                                        partsMade->ref();
                                        return recordSlice(slice);
                                    });
            connect(&client, &OXSystemApi::getDevicesDetailedSignal, this, [&] { ++answers; });
            client.getDevicesDetailed(QString(), QString(), 7, 0, 0);
            QTRY_COMPARE(client.waitingAnswers(), 1);
        }
        gate->open();
        QTRY_VERIFY(partsMade->loadAcquire() > 0);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(answers, 0);
    }

private:
    FakeService service;
};

QTEST_MAIN(TestListReading)
#include "tst_listreading.moc"
