#include "devicelistcopier.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"
#include "devicerowitem.h"
#include "fakedata.h"
#include "testsupport/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace {

using Oxvel::OXDevice;

// The records of a reply, read as the system client reads them, freed with the list.
struct Reply
{
    QList<OXDevice *> devices;

    explicit Reply(const QJsonArray &elements)
    {
        for (const QJsonValue &element : elements) {
            auto *device = new OXDevice(Oxvel::OXForReading());
            device->fromJsonObject(element.toObject());
            devices.append(device);
        }
    }
    ~Reply() { qDeleteAll(devices); }
};

QJsonArray fixtureDevices()
{
    return QJsonDocument::fromJson(
               OxvelTest::readFile(OxvelTest::dataPath(QStringLiteral("devices-detailed.json"))))
        .array();
}

QJsonArray generatedFleet()
{
    return QJsonDocument::fromJson(OxvelTest::generatedDevicesDetailedJson(30, 100)).array();
}

QStringList rowTexts(const DeviceRowItem &row)
{
    return {row.displayName,
            row.nodeType,
            row.deviceIcon,
            row.info,
            row.lastUserName,
            QString::number(row.nodeId),
            row.offline ? QStringLiteral("offline") : QStringLiteral("online"),
            row.managementOptions.join(QLatin1Char('|'))};
}

QList<OXDevice *> cached(qint64 orgId)
{
    return CachedDevicesManager::GetInstance()->getDevicesForOrg(orgId);
}

} // namespace

// The cache's copy of a shown device list, made over later turns of the event loop.
class TestDeviceListCopier : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CachedDevicesManager::GetInstance()->clear(); }
    void copiesHoldWhatACopyThroughTextHolds_data();
    void copiesHoldWhatACopyThroughTextHolds();
    void finishDropAndANewList();
};

void TestDeviceListCopier::copiesHoldWhatACopyThroughTextHolds_data()
{
    QTest::addColumn<QJsonArray>("elements");
    QTest::newRow("devices-detailed.json") << fixtureDevices();
    QTest::newRow("generated fleet") << generatedFleet();
}

// Every observable result of a copy: the getters the rows read, what writing gives, and the
// rows themselves, against the copy through indented text and a second parse.
void TestDeviceListCopier::copiesHoldWhatACopyThroughTextHolds()
{
    QFETCH(QJsonArray, elements);
    QVERIFY(!elements.isEmpty());
    DeviceListCopier copier;
    {
        Reply reply(elements);
        copier.start(12, reply.devices);
        // The reply's records go at the next turn of the event loop, before any copy is made.
    }
    QVERIFY(copier.isCopying());
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForOrg(12));
    QTRY_VERIFY(!copier.isCopying());
    const QList<OXDevice *> copies = cached(12);
    QCOMPARE(copies.size(), elements.size());

    const Reply reference(elements);
    for (int i = 0; i < copies.size(); ++i) {
        const OXDevice throughText(reference.devices.at(i)->asJson());
        QCOMPARE(copies.at(i)->asJson(), throughText.asJson());
        QCOMPARE(copies.at(i)->asJsonObject(), throughText.asJsonObject());
        QCOMPARE(rowTexts(DeviceRowItem::fromDevice(*copies.at(i))),
                 rowTexts(DeviceRowItem::fromDevice(throughText)));
    }
}

void TestDeviceListCopier::finishDropAndANewList()
{
    const QJsonArray elements = generatedFleet();
    DeviceListCopier copier;
    Reply first(elements);
    // A reselection asks the cache right away: finish() makes the rest at once.
    copier.start(1, first.devices);
    copier.finish();
    QCOMPARE(cached(1).size(), elements.size());
    QVERIFY(!cached(1).contains(first.devices.first()));

    // A new list while one is under way: the earlier one is stored first.
    copier.start(2, first.devices);
    copier.start(3, first.devices.mid(0, 5));
    QCOMPARE(cached(2).size(), elements.size());
    QTRY_COMPARE(cached(3).size(), 5);

    // Forgotten devices never reach the cache.
    copier.start(4, first.devices);
    copier.drop();
    QVERIFY(!copier.isCopying());
    // The copying thread is joined: whatever it posted is queued now, so delivering the queue
    // shows whether a dropped list could still reach the cache.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!CachedDevicesManager::GetInstance()->isContainForOrg(4));

    // A replaced list is released over later turns, and not at all while it is stored again.
    copier.start(3, first.devices);
    copier.finish();
    QTRY_VERIFY(!CachedDevicesManager::GetInstance()->isReleasing());
    QCOMPARE(cached(3).size(), elements.size());
}

QTEST_GUILESS_MAIN(TestDeviceListCopier)
#include "tst_devicelistcopier.moc"
