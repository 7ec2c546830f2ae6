#include "devicelistpreparer.h"

#include "OXDevice.h"
#include "devicerowitem.h"
#include "fakedata.h"
#include "testsupport/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using Oxvel::OXDevice;
using Parts = QVector<std::shared_ptr<void>>;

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
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
};

// Copies that a test owns.
struct Copies
{
    QList<OXDevice *> devices;
    ~Copies() { qDeleteAll(devices); }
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

QList<QStringList> allRowTexts(const QVector<DeviceRowItem> &rows)
{
    QList<QStringList> texts;
    for (const DeviceRowItem &row : rows)
        texts.append(rowTexts(row));
    return texts;
}

QStringList written(const QList<OXDevice *> &copies)
{
    QStringList texts;
    for (const OXDevice *copy : copies)
        texts.append(copy->asJson());
    return texts;
}

// The parts of the list in slices of `size` records, made on several threads at once, as the
// system client's reading makes them.
Parts preparedInSlices(const QList<OXDevice *> &devices, int size)
{
    QVector<QList<Oxvel::OXObject *>> slices;
    for (int start = 0; start < devices.size(); start += size) {
        QList<Oxvel::OXObject *> slice;
        for (int i = start; i < std::min<int>(start + size, devices.size()); ++i)
            slice.append(devices.at(i));
        slices.append(slice);
    }
    Parts parts(slices.size());
    const int threadCount = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&parts, &slices, t] {
            for (int i = t; i < slices.size(); i += threadCount)
                parts[i] = DeviceListPreparer::prepare(slices.at(i));
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return parts;
}

// The row indexes ordered as the proxy's stable sort by display name orders them.
QVector<int> stableOrderByName(const QVector<DeviceRowItem> &rows)
{
    QVector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&rows](int left, int right) {
        return rows.at(left).displayName.compare(rows.at(right).displayName, Qt::CaseSensitive) < 0;
    });
    return order;
}

} // namespace

// What the dashboard makes of a device list before it shows it: rows, their order by name and
// the cache's copies, in slices on the reading threads or at once.
class TestDeviceListPreparer : public QObject
{
    Q_OBJECT

private slots:
    void copiesHoldWhatACopyThroughTextHolds_data();
    void copiesHoldWhatACopyThroughTextHolds();
    void slicesGiveWhatOneSliceGives_data();
    void slicesGiveWhatOneSliceGives();
    void partsOfAnotherList();
};

void TestDeviceListPreparer::copiesHoldWhatACopyThroughTextHolds_data()
{
    QTest::addColumn<QJsonArray>("elements");
    QTest::addColumn<int>("sliceSize");
    QTest::newRow("devices-detailed.json, one slice") << fixtureDevices() << 1000000;
    QTest::newRow("devices-detailed.json, slices of 2") << fixtureDevices() << 2;
    QTest::newRow("generated fleet, one slice") << generatedFleet() << 1000000;
    QTest::newRow("generated fleet, slices of 257") << generatedFleet() << 257;
}

// Every observable result: the copies' getters the rows read, what writing gives and the rows
// of the copies against the copy through indented text and a second parse; the rows and their
// order against those the reply's own records give.
void TestDeviceListPreparer::copiesHoldWhatACopyThroughTextHolds()
{
    QFETCH(QJsonArray, elements);
    QFETCH(int, sliceSize);
    QVERIFY(!elements.isEmpty());

    Copies copies;
    DeviceRows rows;
    QVector<DeviceRowItem> replyRows;
    {
        Reply reply(elements);
        for (const OXDevice *device : qAsConst(reply.devices))
            replyRows.append(DeviceRowItem::fromDevice(*device));
        PreparedDeviceList prepared(reply.devices, preparedInSlices(reply.devices, sliceSize));
        rows = prepared.rows();
        copies.devices = prepared.takeCopies();
        // The reply's records go after the announcement, before anything reads the results.
    }
    QCOMPARE(copies.devices.size(), elements.size());
    QCOMPARE(allRowTexts(rows.rows), allRowTexts(replyRows));
    QCOMPARE(rows.byName, stableOrderByName(replyRows));

    const Reply reference(elements);
    for (int i = 0; i < copies.devices.size(); ++i) {
        const OXDevice *copy = copies.devices.at(i);
        const OXDevice throughText(reference.devices.at(i)->asJson());
        QCOMPARE(copy->asJson(), throughText.asJson());
        QCOMPARE(copy->asJsonObject(), throughText.asJsonObject());
        QCOMPARE(rowTexts(DeviceRowItem::fromDevice(*copy)),
                 rowTexts(DeviceRowItem::fromDevice(throughText)));
    }
}

void TestDeviceListPreparer::slicesGiveWhatOneSliceGives_data()
{
    QTest::addColumn<int>("sliceSize");
    QTest::newRow("one record each") << 1;
    QTest::newRow("7 records each") << 7;
    QTest::newRow("uneven halves") << 1501;
    QTest::newRow("all but one, then one") << 2999;
}

// Slices made at once on several threads, joined, equal the list prepared in one go: the rows,
// the order by name (equal names across slices in list order) and the copies.
void TestDeviceListPreparer::slicesGiveWhatOneSliceGives()
{
    QFETCH(int, sliceSize);
    QJsonArray elements = generatedFleet();
    QCOMPARE(elements.size(), 3000);
    // Equal names in different slices, far apart.
    for (int i : {0, 1, 1500, 1501, 2999}) {
        QJsonObject device = elements.at(i).toObject();
        device.insert(QStringLiteral("displayName"), QStringLiteral("Same name"));
        elements.replace(i, device);
    }
    const Reply reply(elements);

    PreparedDeviceList whole(reply.devices, {DeviceListPreparer::prepareDevices(reply.devices)});
    PreparedDeviceList sliced(reply.devices, preparedInSlices(reply.devices, sliceSize));
    QCOMPARE(allRowTexts(sliced.rows().rows), allRowTexts(whole.rows().rows));
    QCOMPARE(sliced.rows().byName, whole.rows().byName);
    QCOMPARE(sliced.rows().byName, stableOrderByName(whole.rows().rows));
    const int first = sliced.rows().byName.indexOf(0);
    QCOMPARE(sliced.rows().byName.mid(first, 5), (QVector<int>{0, 1, 1500, 1501, 2999}));
    Copies copies;
    copies.devices = sliced.takeCopies();
    QVERIFY(sliced.takeCopies().isEmpty());
    Copies wholeCopies;
    wholeCopies.devices = whole.takeCopies();
    QCOMPARE(written(copies.devices), written(wholeCopies.devices));

    // Joined first (as the client does where it read the list), the same again.
    PreparedDeviceList joined(reply.devices,
                              {DeviceListPreparer::join(preparedInSlices(reply.devices, sliceSize))});
    QCOMPARE(allRowTexts(joined.rows().rows), allRowTexts(whole.rows().rows));
    QCOMPARE(joined.rows().byName, whole.rows().byName);
    Copies joinedCopies;
    joinedCopies.devices = joined.takeCopies();
    QCOMPARE(written(joinedCopies.devices), written(wholeCopies.devices));
}

// Parts that are not those of the list at hand (another count of rows, none) give way to the
// list prepared at once; parts and lists nobody took free their copies (ASan sees leaks).
void TestDeviceListPreparer::partsOfAnotherList()
{
    const QJsonArray elements = fixtureDevices();
    const Reply reply(elements);
    const Reply other(generatedFleet());
    const Parts foreign = preparedInSlices(other.devices, 100);

    for (const Parts &parts : {foreign, Parts(), Parts{nullptr}}) {
        PreparedDeviceList prepared(reply.devices, parts);
        QCOMPARE(prepared.rows().rows.size(), elements.size());
        QCOMPARE(prepared.rows().rows.at(0).nodeId, reply.devices.at(0)->getId());
        Copies copies;
        copies.devices = prepared.takeCopies();
        QCOMPARE(written(copies.devices).at(0), OXDevice(reply.devices.at(0)->asJson()).asJson());
    }
    // Untaken: the foreign parts still hold their copies, freed with them; so does a list.
    QCOMPARE(static_cast<DeviceListPreparer::Part *>(foreign.at(0).get())->copies.size(), 100);
    const PreparedDeviceList untaken(reply.devices, {});
    QCOMPARE(untaken.rows().rows.size(), elements.size());
}

QTEST_GUILESS_MAIN(TestDeviceListPreparer)
#include "tst_devicelistpreparer.moc"
