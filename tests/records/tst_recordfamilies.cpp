// The record families beside the main flow, class by class from one table of their keys
// (recordfamilies.h): what the factory makes, what a full object keeps, what absent keys and
// values of the wrong kind do, the report pages' rows and cursor, and bad reply bodies.
#include "OXDeviceOSPatch.h"
#include "OXModelFactory.h"
#include "badbodies.h"
#include "recordfamilies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Oxvel;

namespace {

using Record = std::unique_ptr<OXObject>;

Record make(const QString &name)
{
    return Record(static_cast<OXObject *>(create(name)));
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + text + "}").object().value(QStringLiteral("v"));
}

// The object a record reads from `input` and writes back.
QJsonObject readBack(const QString &name, const QJsonObject &input)
{
    Record record = make(name);
    record->fromJson(compact(input));
    return record->asJsonObject();
}

// A value for every key, and what of it comes back. Numbers and booleans come as texts, so a
// key of that kind described as a text would be written back; they are never written, as
// reading sets no flag.
const char *const kDateTimeIn = "2024-05-06T07:08:09.250Z";
const char *const kDateTimeOut = "2024-05-06T07:08:09Z";

QJsonObject fullInput(const FamilyRecord &record);
QJsonObject fullOutput(const FamilyRecord &record);

QJsonObject fullInput(const FamilyRecord &record)
{
    QJsonObject input;
    if (!record.row.isEmpty()) {
        input.insert("cursor", fullInput(familyRecord("OXCursor")));
        input.insert("results", QJsonArray{fullInput(familyRecord(record.row)), 5});
        return input;
    }
    for (const FamilyKey &key : familyKeys(record)) {
        switch (key.kind.toLatin1()) {
        case 't':
            input.insert(key.key, key.key + QStringLiteral(" text"));
            break;
        case 'i':
        case 'l':
            input.insert(key.key, QStringLiteral("7"));
            break;
        case 'b':
            input.insert(key.key, QStringLiteral("true"));
            break;
        case 'd':
            input.insert(key.key, QLatin1String(kDateTimeIn));
            break;
        case 'm':
            input.insert(key.key, json(R"({"first": "installed", "second": 3})"));
            break;
        }
    }
    return input;
}

QJsonObject fullOutput(const FamilyRecord &record)
{
    QJsonObject output;
    if (!record.row.isEmpty()) {
        output.insert("cursor", fullOutput(familyRecord("OXCursor")));
        output.insert("results", QJsonArray{fullOutput(familyRecord(record.row)), QJsonObject()});
        return output;
    }
    for (const FamilyKey &key : familyKeys(record)) {
        switch (key.kind.toLatin1()) {
        case 't':
            output.insert(key.key, key.key + QStringLiteral(" text"));
            break;
        case 'd':
            output.insert(key.key, QLatin1String(kDateTimeOut));
            break;
        case 'm':
            // A member that is not a text is held as an empty text.
            output.insert(key.key, json(R"({"first": "installed", "second": ""})"));
            break;
        }
    }
    return output;
}

// Whether a record that writes `output` counts as set: a date-time alone does not.
bool countsAsSet(const FamilyRecord &record, const QJsonObject &output)
{
    for (const FamilyKey &key : familyKeys(record)) {
        if (key.kind != QLatin1Char('d') && output.contains(key.key)) {
            return true;
        }
    }
    return output.contains("cursor") || output.contains("results");
}

void addRecordRows(const std::function<bool(const FamilyRecord &)> &which = nullptr)
{
    QTest::addColumn<QString>("name");
    for (const FamilyRecord &record : familyRecords()) {
        if (!which || which(record)) {
            QTest::newRow(qPrintable(record.name)) << record.name;
        }
    }
}

bool isReport(const FamilyRecord &record)
{
    return !record.row.isEmpty();
}

// Looks at the member order of the operating-system patch row, which no accessor shows.
struct OSPatchRowLayout : OXDeviceOSPatch
{
    bool deviceKeysBeforeKbNumber() const
    {
        const std::less<const void *> before;
        return before(&installedAt, &deviceId) && before(&deviceId, &timestamp) &&
               before(&timestamp, &kbNumber);
    }
};

} // namespace

class TstRecordFamilies : public QObject
{
    Q_OBJECT

private slots:
    void factoryMakesEachClass_data() { addRecordRows(); }
    void factoryMakesEachClass();
    void fullObjectComesBack_data() { addRecordRows(); }
    void fullObjectComesBack();
    void absentKeys_data() { addRecordRows(); }
    void absentKeys();
    void numbersAloneAreNotSet_data() { addRecordRows(std::not_fn(isReport)); }
    void numbersAloneAreNotSet();
    void wrongKinds_data();
    void wrongKinds();
    void reportRowsAndCursor_data() { addRecordRows(isReport); }
    void reportRowsAndCursor();
    void dateTimes();
    void osPatchRowOrder();
    void badBodies_data() { addBadBodyRows(); }
    void badBodies();
};

void TstRecordFamilies::factoryMakesEachClass()
{
    QFETCH(QString, name);

    const Record record = make(name);
    QVERIFY(record != nullptr);
    QCOMPARE(recordClassName(*record), "Oxvel::" + name);
    QVERIFY(!record->isSet());
    QCOMPARE(record->asJson(), QStringLiteral("{\n}\n"));

    // Names are exact: another letter case, a plural or a missing prefix make nothing.
    for (const QString &nearMiss : {name.toLower(), name.toUpper(), name + "s", name.mid(2), " " + name}) {
        QVERIFY2(create(nearMiss) == nullptr, qPrintable(nearMiss));
    }
}

void TstRecordFamilies::fullObjectComesBack()
{
    QFETCH(QString, name);
    const FamilyRecord &record = familyRecord(name);

    Record read = make(name);
    QCOMPARE(read->fromJson(compact(fullInput(record))), read.get());
    const QJsonObject expected = fullOutput(record);
    QCOMPARE(compact(read->asJsonObject()), compact(expected));
    QCOMPARE(read->isSet(), countsAsSet(record, expected));

    // A copy through the indented text is the same record again.
    const QString text = read->asJson();
    QVERIFY(text.contains('\n'));
    const Record copy(static_cast<OXObject *>(create(text, name)));
    QCOMPARE(compact(copy->asJsonObject()), compact(expected));
}

void TstRecordFamilies::absentKeys()
{
    QFETCH(QString, name);
    const FamilyRecord &record = familyRecord(name);

    // A second read without the keys empties texts and date-times; maps, the cursor and the
    // rows stay as they were.
    Record read = make(name);
    read->fromJson(compact(fullInput(record)));
    QJsonObject kept;
    const QJsonObject full = fullOutput(record);
    for (const FamilyKey &key : familyKeys(record)) {
        if (key.kind == QLatin1Char('m')) {
            kept.insert(key.key, full.value(key.key));
        }
    }
    if (isReport(record)) {
        kept = full;
    }
    read->fromJson(QStringLiteral("{}"));
    QCOMPARE(compact(read->asJsonObject()), compact(kept));
    QJsonObject nulls;
    for (const QString &key : fullInput(record).keys()) {
        nulls.insert(key, QJsonValue());
    }
    read->fromJsonObject(nulls);
    QCOMPARE(compact(read->asJsonObject()), compact(kept));
}

void TstRecordFamilies::numbersAloneAreNotSet()
{
    QFETCH(QString, name);
    const FamilyRecord &record = familyRecord(name);

    // Real numbers and booleans are held, but never written, and never make a record set.
    QJsonObject input;
    QJsonObject expected;
    for (const FamilyKey &key : familyKeys(record)) {
        if (key.kind == QLatin1Char('i')) {
            input.insert(key.key, 4);
        } else if (key.kind == QLatin1Char('l')) {
            input.insert(key.key, 17179869184.0);
        } else if (key.kind == QLatin1Char('b')) {
            input.insert(key.key, true);
        } else if (key.kind == QLatin1Char('d')) {
            input.insert(key.key, QLatin1String(kDateTimeIn));
            expected.insert(key.key, QLatin1String(kDateTimeOut));
        }
    }
    Record read = make(name);
    read->fromJsonObject(input);
    QCOMPARE(compact(read->asJsonObject()), compact(expected));
    QVERIFY(!read->isSet());
}

void TstRecordFamilies::wrongKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    for (const FamilyRecord &record : familyRecords()) {
        for (const char *value : {R"([1, "x"])", R"({"k": "v"})", R"("text")", "12345678901", "true"}) {
            QTest::addRow("%s %s", qPrintable(record.name), value)
                << record.name << QString::fromLatin1(value);
        }
    }
}

void TstRecordFamilies::wrongKinds()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const FamilyRecord &record = familyRecord(name);
    const QJsonValue v = json(qPrintable(value));

    // The same value under every key: each kind takes what it can and defaults the rest.
    QJsonObject input;
    QJsonObject expected;
    for (const FamilyKey &key : familyKeys(record)) {
        input.insert(key.key, v);
        if (key.kind == QLatin1Char('t') && v.isString()) {
            expected.insert(key.key, v);
        } else if (key.kind == QLatin1Char('d')) {
            expected.insert(key.key, QString()); // held, and invalid
        } else if (key.kind == QLatin1Char('m') && v.isObject()) {
            expected.insert(key.key, v);
        }
    }
    if (isReport(record)) {
        // A cursor that is not an object is a generic record, never written; rows come from
        // an array only, an element that is not an object giving an empty row.
        input.insert("cursor", v);
        input.insert("results", v);
        if (v.isArray()) {
            expected.insert("results", QJsonArray{QJsonObject(), QJsonObject()});
        }
    }
    Record read = make(name);
    read->fromJsonObject(input);
    QCOMPARE(compact(read->asJsonObject()), compact(expected));
    QCOMPARE(read->isSet(), countsAsSet(record, expected));
}

void TstRecordFamilies::reportRowsAndCursor()
{
    QFETCH(QString, name);
    const FamilyRecord &record = familyRecord(name);
    const QJsonObject full = fullOutput(record);

    Record report = make(name);
    report->fromJson(compact(fullInput(record)));
    QCOMPARE(compact(report->asJsonObject()), compact(full));

    // A cursor that is not an object replaces the cursor and is never written; a results value
    // that is not an array keeps the rows.
    const char *const cursors[] = {R"("page-3")", "3", "true", "[1]"};
    const char *const results[] = {"null", R"({"a": 1})", R"("rows")", "3"};
    for (int i = 0; i < 4; ++i) {
        report->fromJsonObject({{"cursor", json(cursors[i])}, {"results", json(results[i])}});
        QCOMPARE(compact(report->asJsonObject()), compact(QJsonObject{{"results", full.value("results")}}));
        QVERIFY(report->isSet());
    }
    // An object replaces the cursor, written with its name alone; an empty array drops the rows.
    report->fromJsonObject(
        {{"cursor", json(R"({"name": "page-4", "count": 2})")}, {"results", QJsonArray()}});
    QCOMPARE(compact(report->asJsonObject()), QStringLiteral(R"({"cursor":{"name":"page-4"}})"));
    report->fromJsonObject({{"cursor", json(R"({"count": 2})")}});
    QCOMPARE(compact(report->asJsonObject()), QStringLiteral("{}"));
    QVERIFY(!report->isSet());
}

void TstRecordFamilies::dateTimes()
{
    // A date-time is written whenever one is held, invalid ones as the empty text, and a
    // missing or null key drops it.
    for (const QString &name : {QStringLiteral("OXApplication"), QStringLiteral("OXDeviceApplication")}) {
        QCOMPARE(compact(readBack(name, {{"installDate", "2024-05-06T09:08:09+02:00"}})),
                 QStringLiteral(R"({"installDate":"2024-05-06T09:08:09+02:00"})"));
        QCOMPARE(compact(readBack(name, {{"installDate", "6 May 2024"}, {"size", 3}})),
                 QStringLiteral(R"({"installDate":""})"));
        QCOMPARE(compact(readBack(name, {{"installDate", QJsonValue()}})), QStringLiteral("{}"));
    }
    Record application = make("OXApplication");
    application->fromJsonObject({{"installDate", QLatin1String(kDateTimeIn)}, {"name", "App"}});
    QVERIFY(application->isSet());
    application->fromJsonObject({{"name", "App"}});
    QCOMPARE(compact(application->asJsonObject()), QStringLiteral(R"({"name":"App"})"));
}

void TstRecordFamilies::osPatchRowOrder()
{
    QVERIFY(OSPatchRowLayout().deviceKeysBeforeKbNumber());
}

void TstRecordFamilies::badBodies()
{
    QFETCH(QByteArray, body);
    const QString text = QString::fromUtf8(body.constData(), body.size());

    for (const FamilyRecord &record : familyRecords()) {
        const Record fresh = make(record.name);
        Record read = make(record.name);
        QCOMPARE(read->fromJson(text), read.get());
        QCOMPARE(compact(read->asJsonObject()), compact(fresh->asJsonObject()));
        const Record made(static_cast<OXObject *>(create(text, record.name)));
        QCOMPARE(compact(made->asJsonObject()), compact(fresh->asJsonObject()));
    }
}

QTEST_GUILESS_MAIN(TstRecordFamilies)
#include "tst_recordfamilies.moc"
