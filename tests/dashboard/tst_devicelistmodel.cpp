/*
 * Checks what a list of device rows gives back, both read directly from DeviceListModel and
 * through DeviceFilterModel on top of it. Tests build rows with a small helper, put them in
 * through addData or setRows, change roles, filter or sort settings, and then compare the names or
 * node ids in the order a view would meet them. Signal spies show how a change is announced, and
 * the model tester watches the models' consistency in the sorting and editing tests. The last test
 * also runs the crash reporter against a local fake service, to see which filter text sends a
 * message.
 */
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include "fakeservice.h"
#include "platform/crashreport/crashreporter.h"
#include "testsupport/sentryenvelope.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Only the name and id vary between rows; the rest is fixed, so a test can tell exactly which
// field it changed. The offline flag is not set here, and rolesAndFields expects it to read as
// false.
DeviceRowItem row(const QString &name, int nodeId)
{
    DeviceRowItem item;
    item.displayName = name;
    item.nodeType = QStringLiteral("Windows Server");
    item.deviceIcon = QStringLiteral("qrc:/images/windows_icon.png");
    item.info = QStringLiteral("Public IP:\n192.0.2.1");
    item.lastUserName = QStringLiteral("Last login by x");
    item.nodeId = nodeId;
    item.managementOptions = QStringList{QStringLiteral("rdp")};
    return item;
}

// Reads through index and role, so the same helper serves the source model and the proxy, and the
// result is in display order. Ids tell rows with equal names apart, which the tests of ties depend
// on.
QList<int> visibleIds(const QAbstractItemModel &model)
{
    QList<int> ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids.append(model.index(i, 0).data(DeviceListModel::NodeIdRole).toInt());
    return ids;
}

// Enough where the names in a test are distinct; tests with repeated names compare ids instead.
QStringList visibleNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int i = 0; i < model.rowCount(); ++i)
        names.append(model.index(i, 0).data(DeviceListModel::DisplayNameRole).toString());
    return names;
}

} // namespace

// The device list model and its sorting, filtering proxy, both under the model tester.
class TestDeviceListModel : public QObject
{
    Q_OBJECT

private slots:
    void rolesAndFields();
    void setRowsFillsAtOnce();
    // Qt Test pairs a test with its table by name: the slot ending in _data runs first and fills
    // the rows, then the test runs once for each row. Renaming one without the other breaks the
    // pair.
    void setDataReplacesOneField_data();
    void setDataReplacesOneField();
    void proxySortsAndFilters();
    void sortFollowsItsSettingsAndRowsAcrossKeystrokes();
    void firstKeystrokeOnAFilledListKeepsTies_data();
    void firstKeystrokeOnAFilledListKeepsTies();
    void givenOrderSortsAsTheProxyWould_data();
    void givenOrderSortsAsTheProxyWould();
    void diagnosticTrigger();
};

// Pins the role numbers as plain values, 257 to 264, so that reordering or inserting a role shows
// up here even if the enum and its users still agree with each other.
void TestDeviceListModel::rolesAndFields()
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.addData(row("Alpha", 1));
    model.addData(row("Beta", 2));
    QCOMPARE(inserted.count(), 2);
    // Argument 1 of rowsInserted is the first new row, so 1 for the second call means that Beta
    // was appended after Alpha.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(model.rowCount(), 2);

    const QHash<int, QByteArray> names = model.roleNames();
    const QList<QByteArray> expected = {"displayName", "nodeType",     "offline", "deviceIcon",
                                        "info",        "lastUserName", "nodeId",  "managementOptions"};
    QCOMPARE(names.size(), expected.size());
    // The position in the expected list gives the role: displayName is 257 + 0 and
    // managementOptions is 257 + 7 = 264.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(names.value(257 + i), expected.at(i));

    const QModelIndex second = model.index(1, 0);
    QCOMPARE(second.data(257).toString(), QStringLiteral("Beta"));
    QCOMPARE(second.data(259).toBool(), false);
    QCOMPARE(second.data(263).toInt(), 2);
    QCOMPARE(second.data(264).toStringList(), QStringList{"rdp"});
    // 256 and 265 are the direct neighbours of the role range, so these two catch a bound that is
    // off by one.
    QVERIFY(!second.data(256).isValid());
    QVERIFY(!second.data(265).isValid());
    QVERIFY(!second.data(Qt::DisplayRole).isValid());
    // With two rows, row 2 is the first one past the end.
    QVERIFY(!model.data(model.index(2, 0), 257).isValid());
    QVERIFY(!model.setData(QModelIndex(), "x", 257));
}

void TestDeviceListModel::setRowsFillsAtOnce()
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addData(row("Old", 9));
    // The spies are made after the old row is added, so its insertion is not counted and the
    // expected zero concerns setRows alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QVector<DeviceRowItem> rows{row("Alpha", 1), row("Beta", 2), row("Gamma", 3)};
    model.setRows(rows);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(visibleIds(model), (QList<int>{1, 2, 3}));
    QCOMPARE(model.index(2, 0).data(DeviceListModel::InfoRole).toString(), rows.at(2).info);
    // A change of a row stays in this model; whoever shares the rows keeps them as they were.
    QVERIFY(
        model.setData(model.index(0, 0), QStringList{"teamviewer"}, DeviceListModel::ManagementOptionsRole));
    QCOMPARE(rows.at(0).managementOptions, QStringList{"rdp"});
    QCOMPARE(model.index(0, 0).data(DeviceListModel::ManagementOptionsRole).toStringList(),
             QStringList{"teamviewer"});
}

// Every value differs from what row() puts in that field, so a write that is lost cannot pass
// unnoticed.
void TestDeviceListModel::setDataReplacesOneField_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("displayName") << 257 << QVariant("Renamed");
    QTest::newRow("nodeType") << 258 << QVariant("Linux Server");
    QTest::newRow("offline") << 259 << QVariant(true);
    QTest::newRow("deviceIcon") << 260 << QVariant("qrc:/images/linux_icon.png");
    QTest::newRow("info") << 261 << QVariant("OS:\nDebian");
    QTest::newRow("lastUserName") << 262 << QVariant("Last login by y");
    QTest::newRow("nodeId") << 263 << QVariant(77);
    QTest::newRow("managementOptions") << 264 << QVariant(QStringList{"teamviewer", "splashtop"});
    // A role outside the row's fields changes nothing but still reports the row as changed.
    QTest::newRow("unknown role") << 300 << QVariant("ignored");
}

// Writes one role of the second row and compares all eight roles with their earlier values, so a
// write that spills into a neighbouring field fails too. For role 300 no role in the loop matches,
// hence all eight must be unchanged.
void TestDeviceListModel::setDataReplacesOneField()
{
    QFETCH(int, role);
    QFETCH(QVariant, value);

    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.addData(row("Alpha", 1));
    model.addData(row("Beta", 2));
    const QModelIndex index = model.index(1, 0);
    QMap<int, QVariant> before;
    for (int r = 257; r <= 264; ++r)
        before.insert(r, index.data(r));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(index, value, role));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), index);
    // Argument 2 of dataChanged is the list of changed roles; an empty one tells views that any
    // role may have changed.
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());
    for (int r = 257; r <= 264; ++r)
        QCOMPARE(index.data(r), r == role ? value : before.value(r));
    QCOMPARE(model.index(0, 0).data(257).toString(), QStringLiteral("Alpha"));
}

// The proxy is set up over an empty model, so each row is sorted in as it arrives. For
// setSortOrder, false means ascending and true descending.
void TestDeviceListModel::proxySortsAndFilters()
{
    DeviceListModel model;
    DeviceFilterModel filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setSourceModel(&model);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    filter.setSortOrder(false);
    for (const char *name : {"beta-laptop", "Zulu", "alpha", "Mike"})
        model.addData(row(name, 1));

    // The default text comparison: capitals before small letters.
    QCOMPARE(visibleNames(filter), (QStringList{"Mike", "Zulu", "alpha", "beta-laptop"}));
    filter.setSortOrder(true);
    QCOMPARE(visibleNames(filter), (QStringList{"beta-laptop", "alpha", "Zulu", "Mike"}));
    filter.setSortOrder(false);

    // Matching ignores case and looks anywhere in the name: "A" keeps alpha and beta-laptop, while
    // Mike and Zulu contain no such letter.
    filter.setFilterString("A");
    QCOMPARE(visibleNames(filter), (QStringList{"alpha", "beta-laptop"}));
    filter.setFilterString("LAPTOP");
    QCOMPARE(visibleNames(filter), (QStringList{"beta-laptop"}));
    // The proxy keeps sorting and filtering while rows change.
    model.addData(row("Laptop-2", 3));
    // The new row passes the filter that is already set, and its capital L sorts before the small
    // b.
    QCOMPARE(visibleNames(filter), (QStringList{"Laptop-2", "beta-laptop"}));
    model.setData(model.index(0, 0), "zz-laptop", DeviceListModel::DisplayNameRole);
    QCOMPARE(visibleNames(filter), (QStringList{"Laptop-2", "zz-laptop"}));
    filter.setFilterString("");
    // The four first rows and Laptop-2, which was added while the filter was on.
    QCOMPARE(filter.rowCount(), 5);
}

// The proxy keeps a ranking of the rows between keystrokes; it must follow every change.
void TestDeviceListModel::sortFollowsItsSettingsAndRowsAcrossKeystrokes()
{
    DeviceListModel model;
    DeviceFilterModel filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char *name : {"beta", "Alpha", "alpine", "Beta-2"})
        model.addData(row(name, 1));
    filter.setSourceModel(&model);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    filter.setSortOrder(false);
    filter.setFilterString("al");
    QCOMPARE(visibleNames(filter), (QStringList{"Alpha", "alpine"}));
    filter.setFilterString("");
    QCOMPARE(visibleNames(filter), (QStringList{"Alpha", "Beta-2", "alpine", "beta"}));

    // This affects the order only. Without case, "alpha" precedes "alpine" at h against i, and
    // "beta" precedes "Beta-2" as its prefix.
    filter.setSortCaseSensitivity(Qt::CaseInsensitive);
    QCOMPARE(visibleNames(filter), (QStringList{"Alpha", "alpine", "beta", "Beta-2"}));
    filter.setFilterString("b");
    QCOMPARE(visibleNames(filter), (QStringList{"beta", "Beta-2"}));
    // Source row 0 was "beta". Its new name still contains a b, so the row stays visible but has
    // to move behind Beta-2.
    model.setData(model.index(0, 0), "zeta-b", DeviceListModel::DisplayNameRole);
    QCOMPARE(visibleNames(filter), (QStringList{"Beta-2", "zeta-b"}));
    model.addData(row("Abba", 2));
    filter.setFilterString("B");
    QCOMPARE(visibleNames(filter), (QStringList{"Abba", "Beta-2", "zeta-b"}));
    filter.setSortOrder(true);
    QCOMPARE(visibleNames(filter), (QStringList{"zeta-b", "Beta-2", "Abba"}));
    // By node id, descending; equal ids keep the source order.
    filter.setSortRole(DeviceListModel::NodeIdRole);
    // Abba alone has id 2 and leads. The other two share id 1, so zeta-b in source row 0 comes
    // before Beta-2 in source row 3, whatever their names.
    QCOMPARE(visibleNames(filter), (QStringList{"Abba", "zeta-b", "Beta-2"}));
}

// The dashboard fills the list before it makes the proxy and sorts it; the first keystroke then
// filters in the order of that sort, where rows with equal names keep the source order in
// both directions.
void TestDeviceListModel::firstKeystrokeOnAFilledListKeepsTies_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QList<int>>("all");
    QTest::addColumn<QList<int>>("withB");
    // Descending is not the ascending list reversed: the ids of the two b rows stay 1, 3 and those
    // of the two a rows stay 2, 4 in both, and only the groups change places.
    QTest::newRow("ascending") << false << QList<int>{6, 2, 4, 1, 3, 5} << QList<int>{6, 1, 3};
    QTest::newRow("descending") << true << QList<int>{5, 1, 3, 2, 4, 6} << QList<int>{1, 3, 6};
}

void TestDeviceListModel::firstKeystrokeOnAFilledListKeepsTies()
{
    QFETCH(bool, descending);
    QFETCH(QList<int>, all);
    QFETCH(QList<int>, withB);

    DeviceListModel model;
    for (const auto &[name, id] :
         {std::pair<const char *, int>{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"c", 5}, {"B", 6}})
        model.addData(row(name, id));
    DeviceFilterModel filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setSourceModel(&model);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    filter.setSortOrder(descending);
    // Compared before any filter text is set, so the later keystroke starts from a list that is
    // already sorted.
    QCOMPARE(visibleIds(filter), all);

    filter.setFilterString("B");
    QCOMPARE(visibleIds(filter), withB);
    filter.setFilterString("");
    QCOMPARE(visibleIds(filter), all);
    // The other direction over the same ranking.
    filter.setSortOrder(!descending);
    // The direction changed while the filter was empty, so this keystroke must follow the new
    // direction and still keep id 1 before id 3.
    filter.setFilterString("b");
    QCOMPARE(visibleIds(filter), descending ? (QList<int>{6, 1, 3}) : (QList<int>{1, 3, 6}));
}

// The dashboard hands the proxy the order by name it made with the rows; the proxy's sorts then
// read it. Whatever it is given, the rows show as the proxy's own comparison orders them.
void TestDeviceListModel::givenOrderSortsAsTheProxyWould_data()
{
    // The entries are source row indexes from 0 to 5, not node ids, which run from 1 to 6. The
    // second column is what useOrder must return.
    QTest::addColumn<QVector<int>>("order");
    QTest::addColumn<bool>("used");
    // The source rows are b, a, b, a, c, B.
    QTest::newRow("ascending, ties in source order") << QVector<int>{5, 1, 3, 0, 2, 4} << true;
    // Accepted although the ties are reversed, yet the test expects the same ids as for the other
    // orders, so ties must still come out in source order.
    QTest::newRow("ascending, ties the other way") << QVector<int>{5, 3, 1, 2, 0, 4} << true;
    // Row 1 is "a" and row 5 is "B"; a capital sorts first, so the opening pair is already wrong.
    QTest::newRow("out of order") << QVector<int>{1, 5, 3, 0, 2, 4} << false;
    // A correct descending order is refused as well: an order is taken only if it ascends.
    QTest::newRow("descending") << QVector<int>{4, 0, 2, 1, 3, 5} << false;
    QTest::newRow("a row missing") << QVector<int>{5, 1, 3, 0, 2} << false;
    // The length is right and the names still ascend as B, a, a, b, b, c; only the repeated row 1
    // and the absent row 3 give it away.
    QTest::newRow("a row twice") << QVector<int>{5, 1, 1, 0, 2, 4} << false;
    // Six rows end at index 5, so 6 is just out of range.
    QTest::newRow("no such row") << QVector<int>{5, 1, 3, 0, 2, 6} << false;
    QTest::newRow("none") << QVector<int>() << false;
}

void TestDeviceListModel::givenOrderSortsAsTheProxyWould()
{
    QFETCH(QVector<int>, order);
    QFETCH(bool, used);

    DeviceListModel model;
    QVector<DeviceRowItem> rows;
    for (const auto &[name, id] :
         {std::pair<const char *, int>{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"c", 5}, {"B", 6}})
        rows.append(row(name, id));
    model.setRows(rows);
    DeviceFilterModel filter;
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    filter.setSourceModel(&model);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    filter.setSortRole(DeviceListModel::DisplayNameRole);
    // Offered when the source and the sort role are set but before the first sort. The
    // expectations below are the same for accepted and refused orders.
    QCOMPARE(filter.useOrder(order), used);
    filter.setSortOrder(false);
    QCOMPARE(visibleIds(filter), (QList<int>{6, 2, 4, 1, 3, 5}));
    filter.setFilterString("B");
    QCOMPARE(visibleIds(filter), (QList<int>{6, 1, 3}));
    filter.setFilterString("");
    filter.setSortOrder(true);
    QCOMPARE(visibleIds(filter), (QList<int>{5, 1, 3, 2, 4, 6}));
    // A changed row is sorted by its new name.
    model.setData(model.index(4, 0), "A", DeviceListModel::DisplayNameRole);
    filter.setSortOrder(false);
    // Row 4, id 5, went from "c" to "A" and now leads, before "B"; an order made from the old
    // names would still put it last.
    QCOMPARE(visibleIds(filter), (QList<int>{5, 6, 2, 4, 1, 3}));
}

void TestDeviceListModel::diagnosticTrigger()
{
    OxvelTest::FakeService service;
    // The service has to be running first, because its port goes into the reporter's settings
    // below.
    QVERIFY(service.start());
    QTemporaryDir database;
    CrashReporter::Options options;
    options.dsn = QStringLiteral("http://0123456789abcdef@127.0.0.1:%1/42").arg(service.port());
    options.environment = QStringLiteral("test");
    options.release = QStringLiteral("0.1.328");
    options.databasePath = database.path();
    options.retryDelay = std::chrono::milliseconds(50);
    QCOMPARE(CrashReporter::start(options), int(CrashReporter::Started));

    DeviceListModel model;
    DeviceFilterModel filter;
    filter.setSourceModel(&model);
    filter.setFilterRole(DeviceListModel::DisplayNameRole);
    model.addData(row("QuokkaBloom-host", 1));
    model.addData(row("other", 2));

    // Another letter case filters but sends nothing; the exact word sends one message.
    filter.setFilterString("QuokkaBloom");
    QCOMPARE(filter.rowCount(), 1);
    filter.setFilterString("quokkabloom");
    QCOMPARE(filter.rowCount(), 1);
    // The message arrives asynchronously, so the check polls for a while instead of looking once.
    QTRY_COMPARE(service.envelopes().size(), 1);
    const OxvelTest::SentryEnvelope envelope = OxvelTest::parseSentryEnvelope(service.envelopes().at(0).body);
    QVERIFY(envelope.valid);
    QCOMPARE(envelope.event.value("logger").toString(), QStringLiteral("Test"));
    QCOMPARE(envelope.event.value("level").toString(), QStringLiteral("info"));
    QCOMPARE(envelope.event.value("message").toObject().value("formatted").toString(),
             QStringLiteral("It works!"));
    CrashReporter::shutdown();
    // Counted again after shutdown, so that a second message arriving late would show.
    QCOMPARE(service.envelopes().size(), 1);
}

// No window is needed, so the tests run under a QCoreApplication, whose event loop the waiting
// check relies on.
QTEST_GUILESS_MAIN(TestDeviceListModel)
#include "tst_devicelistmodel.moc"
