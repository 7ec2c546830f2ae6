// The record families beside the main flow, class by class from one table of their keys
// (recordfamilies.h): what the factory makes, what a full object keeps, what absent keys and
// values of the wrong kind do, the report pages' rows and cursor, and bad reply bodies.
#include "OXDeviceOSPatch.h"
#include "OXLocation.h"
#include "OXLocationModel.h"
#include "OXModelFactory.h"
#include "OXOrganizationDetailed.h"
#include "OXOrganizationWithLocationsAndPolicyAssignmentsModel.h"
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

struct Sample
{
    QJsonObject in;
    QJsonObject out;
};

Sample fullSample(const QString &name);
Sample sampleOf(const FamilyRecord &record);

// Whether a record that writes `output` counts as set: a date-time alone does not, a map
// whose members are all null does.
bool countsAsSet(const FamilyRecord &record, const QJsonObject &output)
{
    for (const FamilyKey &key : familyKeys(record)) {
        if (key.kind != QLatin1Char('d') && output.contains(key.key)) {
            return true;
        }
    }
    return output.contains("cursor") || output.contains("results");
}

// What a key reads and writes back; an undefined `out` when the key is not written.
QPair<QJsonValue, QJsonValue> keySample(const FamilyKey &key)
{
    switch (key.kind.toLatin1()) {
    case 't':
        return {key.key + " text", key.key + " text"};
    case 'i':
    case 'l':
        return {"7", QJsonValue::Undefined};
    case 'b':
        return {"true", QJsonValue::Undefined};
    case 'd':
        return {kDateTimeIn, kDateTimeOut};
    case 'm':
        // A member that is not a text is held as an empty text.
        return {json(R"({"first": "installed", "second": 3})"),
                json(R"({"first": "installed", "second": ""})")};
    case 's':
        return {json(R"(["first", 5, null])"), json(R"(["first", "", ""])")};
    case 'n':
        return {json(R"([3, "2", 3, 2.5])"), json("[3, 0, 3, 0]")};
    case 'g':
        // Every form a generic record takes; a null member is held without a record.
        return {
            json(R"({"o": {"k": 1}, "s": "t", "a": [1], "n": 2, "z": null})"),
            json(
                R"({"o": {"k": 1}, "s": {"model_type": "string", "value": "t"}, )"
                R"("a": {"model_type": "array", "value": [1]}, "n": {"model_type": "string", "value": ""}})")};
    case 'w':
        return {json(R"({"b": ["x", 5], "a": "text"})"), json(R"({"a": [], "b": ["x", ""]})")};
    case 'r': {
        const Sample nested = fullSample(key.recordClass);
        const FamilyRecord *described = findFamilyRecord(key.recordClass);
        const bool set = described != nullptr ? countsAsSet(*described, nested.out) : !nested.out.isEmpty();
        return {nested.in, set ? QJsonValue(nested.out) : QJsonValue::Undefined};
    }
    case 'R': {
        // Every element is written, an empty one as an empty object.
        const Sample element = fullSample(key.recordClass);
        return {QJsonArray{element.in, 5}, QJsonArray{element.out, QJsonObject()}};
    }
    }
    qFatal("unknown kind %c", key.kind.toLatin1());
}

// A full object of a class and what the class writes back from it.
Sample fullSample(const QString &name)
{
    // Main-flow records held by the families whose writing has rules of its own.
    if (name == QLatin1String("OXNodeReferences")) {
        return {json(R"({"location": {"name": "HQ", "id": 4}, "role": "text"})").toObject(),
                json(R"({"location": {"name": "HQ"}})").toObject()};
    }
    if (name == QLatin1String("OXNodeWithDetailedReferences")) {
        // Its numbers and nested records are written whatever their flags.
        return {
            json(R"({"id": 12, "displayName": "d", "tags": ["t"], "offline": true})").toObject(),
            json(
                R"({"created": 0, "displayName": "d", "id": 12, "lastContact": 0, "lastUpdate": 0, )"
                R"("locationId": 0, "maintenance": {}, "nodeRoleId": 0, "offline": true, "organizationId": 0, )"
                R"("parentDeviceId": 0, "policyId": 0, "references": {}, "rolePolicyId": 0, "tags": ["t"]})")
                .toObject()};
    }
    return sampleOf(familyRecord(name));
}

Sample sampleOf(const FamilyRecord &record)
{
    Sample sample;
    if (!record.row.isEmpty()) {
        const Sample cursor = fullSample("OXCursor");
        const Sample row = fullSample(record.row);
        return {{{"cursor", cursor.in}, {"results", QJsonArray{row.in, 5}}},
                {{"cursor", cursor.out}, {"results", QJsonArray{row.out, QJsonObject()}}}};
    }
    for (const FamilyKey &key : familyKeys(record)) {
        const auto value = keySample(key);
        sample.in.insert(key.key, value.first);
        if (!value.second.isUndefined()) {
            sample.out.insert(key.key, value.second);
        }
    }
    return sample;
}

// Keys of the other family records that `record` lacks, each with a value of the kind it has
// where it is described: a record reads none of them, so a key a class must not have shows
// in its output (a number never does: reading sets no flag).
QJsonObject strayKeys(const FamilyRecord &record)
{
    QStringList own;
    for (const FamilyKey &key : familyKeys(record)) {
        own << key.key;
    }
    QJsonObject stray;
    for (const FamilyRecord &other : familyRecords()) {
        for (const FamilyKey &key : familyKeys(other)) {
            if (!own.contains(key.key) && !stray.contains(key.key)) {
                stray.insert(key.key, keySample(key).first);
            }
        }
    }
    return stray;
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

// The classes of the list elements under "locations", which writing does not show: both
// location classes write the same keys.
template <class Organization>
struct LocationsOf : Organization
{
    QString elementClass() const
    {
        return this->locations->isEmpty() ? QString() : recordClassName(*this->locations->first());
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
    void nodeKeysAlike_data();
    void nodeKeysAlike();
    void mapNullMembers_data();
    void mapNullMembers();
    void numberList();
    void webhookActivitiesMerge();
    void nestedDevice_data();
    void nestedDevice();
    void agentDeviceInventory();
    void locationElementClasses();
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
    QCOMPARE(read->fromJson(compact(sampleOf(record).in)), read.get());
    const QJsonObject expected = sampleOf(record).out;
    QCOMPARE(compact(read->asJsonObject()), compact(expected));
    QCOMPARE(read->isSet(), countsAsSet(record, expected));

    // A copy through the indented text is the same record again.
    const QString text = read->asJson();
    QVERIFY(text.contains('\n'));
    const Record copy(static_cast<OXObject *>(create(text, name)));
    QCOMPARE(compact(copy->asJsonObject()), compact(expected));

    // The keys of the other records are none of this one's.
    QJsonObject withStrays = sampleOf(record).in;
    const QJsonObject stray = strayKeys(record);
    for (auto it = stray.constBegin(); it != stray.constEnd(); ++it) {
        withStrays.insert(it.key(), it.value());
    }
    Record strays = make(name);
    strays->fromJsonObject(withStrays);
    QCOMPARE(compact(strays->asJsonObject()), compact(expected));
}

void TstRecordFamilies::absentKeys()
{
    QFETCH(QString, name);
    const FamilyRecord &record = familyRecord(name);

    // A second read without the keys empties texts and date-times; lists, maps, nested
    // records, the cursor and the rows stay as they were.
    const Sample full = sampleOf(record);
    Record read = make(name);
    read->fromJson(compact(full.in));
    QJsonObject kept = isReport(record) ? full.out : QJsonObject();
    for (const FamilyKey &key : familyKeys(record)) {
        if (QStringLiteral("msngwrR").contains(key.kind) && full.out.contains(key.key)) {
            kept.insert(key.key, full.out.value(key.key));
        }
    }
    read->fromJson(QStringLiteral("{}"));
    QCOMPARE(compact(read->asJsonObject()), compact(kept));
    QJsonObject nulls;
    for (const QString &key : full.in.keys()) {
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
        } else if ((key.kind == QLatin1Char('m') && v.isObject()) ||
                   (key.kind == QLatin1Char('s') && v.isArray())) {
            expected.insert(key.key, json(v.isArray() ? R"(["", "x"])" : R"({"k": "v"})"));
        } else if (key.kind == QLatin1Char('n') && v.isArray()) {
            expected.insert(key.key, json("[1, 0]"));
        } else if (key.kind == QLatin1Char('g') && v.isObject()) {
            expected.insert(key.key, json(R"({"k": {"model_type": "string", "value": "v"}})"));
        } else if (key.kind == QLatin1Char('w') && v.isObject()) {
            expected.insert(key.key, json(R"({"k": []})"));
        } else if (key.kind == QLatin1Char('R') && v.isArray()) {
            expected.insert(key.key, QJsonArray{QJsonObject(), QJsonObject()});
        }
        // A nested record read from {"k": "v"} is empty, and one from any other value is a
        // generic record: neither is written.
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
    const QJsonObject full = sampleOf(record).out;

    Record report = make(name);
    report->fromJson(compact(sampleOf(record).in));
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

void TstRecordFamilies::nodeKeysAlike_data()
{
    QTest::addColumn<QString>("name");
    for (const FamilyRecord &record : nodeRecords()) {
        QTest::newRow(qPrintable(record.name)) << record.name;
    }
}

void TstRecordFamilies::nodeKeysAlike()
{
    QFETCH(QString, name);

    // Every node class reads and writes the node keys alike: numbers and the offline flag are
    // never written, maintenance and references only when set.
    const Sample nodes = sampleOf({"node keys", nodeKeys(), {}});
    QCOMPARE(compact(readBack(name, nodes.in)), compact(nodes.out));
    QCOMPARE(
        compact(readBack(
            name, {{"id", 4}, {"offline", true}, {"created", 5}, {"maintenance", json(R"({"start": 1})")}})),
        QStringLiteral("{}"));
    QCOMPARE(compact(readBack(name, {{"maintenance", json(R"({"status": "ON", "start": 1, "end": 2})")}})),
             QStringLiteral(R"({"maintenance":{"status":"ON"}})"));
    QCOMPARE(compact(readBack(name, {{"notes", json(R"([{"text": "a"}, {"text": ""}])")}})),
             QStringLiteral(R"({"notes":[{"text":"a"},{}]})"));
}

void TstRecordFamilies::mapNullMembers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("texts");
    for (const FamilyRecord &record : familyRecords()) {
        for (const FamilyKey &key : familyKeys(record)) {
            if (key.kind == QLatin1Char('g') || key.kind == QLatin1Char('m')) {
                QTest::addRow("%s %s", qPrintable(record.name), qPrintable(key.key))
                    << record.name << key.key << (key.kind == QLatin1Char('m'));
            }
        }
    }
}

void TstRecordFamilies::mapNullMembers()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(bool, texts);

    // A null member of a map of generic records is an entry without a record: it counts for
    // isSet(), and is not written. In a map of texts it is an empty text.
    Record read = make(name);
    read->fromJsonObject({{key, json(R"({"z": null})")}});
    QCOMPARE(compact(read->asJsonObject()),
             compact(QJsonObject{{key, texts ? json(R"({"z": ""})") : QJsonObject()}}));
    QVERIFY(read->isSet());
    // An object, even an empty one, replaces the entries; anything else keeps them.
    read->fromJsonObject({{key, json(R"({"a": "t"})")}});
    read->fromJsonObject({{key, json(R"(["t"])")}});
    QCOMPARE(compact(read->asJsonObject()),
             compact(QJsonObject{{key, texts ? json(R"({"a": "t"})")
                                             : json(R"({"a": {"model_type": "string", "value": "t"}})")}}));
    read->fromJsonObject({{key, QJsonObject()}});
    QVERIFY(!read->isSet());
}

void TstRecordFamilies::numberList()
{
    Record ids = make("OXDeviceIDList");
    QCOMPARE(compact(readBack("OXDeviceIDList", {{"devices", json("[3, 1, 3]")}})),
             QStringLiteral(R"({"devices":[3,1,3]})"));
    ids->fromJsonObject({{"devices", json(R"([1, "2", null, 2.5, 4294967296, true, [1], {}])")}});
    QCOMPARE(compact(ids->asJsonObject()), QStringLiteral(R"({"devices":[1,0,0,0,0,0,0,0]})"));
    // Only an array replaces the ids, all of them.
    for (const char *other : {"5", "null", R"({"a": 1})", R"("1,2")"}) {
        ids->fromJsonObject({{"devices", json(other)}});
        QCOMPARE(ids->asJsonObject().value("devices").toArray().size(), 8);
    }
    ids->fromJsonObject({{"devices", json("[7]")}});
    QCOMPARE(compact(ids->asJsonObject()), QStringLiteral(R"({"devices":[7]})"));
    ids->fromJsonObject({{"devices", QJsonArray()}});
    QVERIFY(!ids->isSet());
    QCOMPARE(compact(ids->asJsonObject()), QStringLiteral("{}"));
}

void TstRecordFamilies::webhookActivitiesMerge()
{
    Record webhook = make("OXWebhookConfiguration");
    webhook->fromJson(R"({"activities": {"b": ["x", "y"], "a": "text", "c": {"k": ["x"]}}})");
    QCOMPARE(compact(webhook->asJsonObject()),
             QStringLiteral(R"({"activities":{"a":[],"b":["x","y"],"c":[]}})"));
    QVERIFY(webhook->isSet());

    // A second read merges: a name read again gets its new list, the others keep theirs, and
    // a value that is not an object, or an empty object, changes nothing.
    webhook->fromJson(R"({"activities": {"b": ["z", 5, null]}, "url": "u"})");
    QCOMPARE(compact(webhook->asJsonObject()),
             QStringLiteral(R"({"activities":{"a":[],"b":["z","",""],"c":[]},"url":"u"})"));
    for (const char *other : {"null", "[1]", R"("a")", "{}"}) {
        webhook->fromJson(QStringLiteral(R"({"activities": %1})").arg(other));
        QCOMPARE(compact(webhook->asJsonObject()),
                 QStringLiteral(R"({"activities":{"a":[],"b":["z","",""],"c":[]}})"));
    }
    // What was written reads back the same.
    const Record copy(static_cast<OXObject *>(create(webhook->asJson(), "OXWebhookConfiguration")));
    QCOMPARE(compact(copy->asJsonObject()), compact(webhook->asJsonObject()));

    const Record fresh = make("OXWebhookConfiguration");
    fresh->fromJson(R"({"activities": {}})");
    QVERIFY(!fresh->isSet());
}

void TstRecordFamilies::nestedDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("alert") << "OXAlert";
    QTest::newRow("job") << "OXJob";
}

void TstRecordFamilies::nestedDevice()
{
    QFETCH(QString, name);

    // A device that holds only numbers is not set, so it is not written; one with a text is
    // written with all its numbers.
    Record record = make(name);
    record->fromJsonObject({{"device", json(R"({"id": 12, "offline": true})")}});
    QCOMPARE(compact(record->asJsonObject()), QStringLiteral("{}"));
    QVERIFY(!record->isSet());
    record->fromJsonObject({{"device", json(R"({"id": 12, "displayName": "d"})")}});
    const QJsonObject device = record->asJsonObject().value("device").toObject();
    QCOMPARE(device.value("id").toInt(), 12);
    QCOMPARE(device.value("displayName").toString(), QStringLiteral("d"));
    QCOMPARE(device.value("offline"), QJsonValue(false));
    QCOMPARE(device.value("maintenance").toObject(), QJsonObject());
    QVERIFY(record->isSet());

    // Null keeps the device, another value makes it a generic record that is never written,
    // and a later object makes it a device again.
    record->fromJsonObject({{"device", QJsonValue()}});
    QVERIFY(record->isSet());
    record->fromJsonObject({{"device", "d"}});
    QCOMPARE(compact(record->asJsonObject()), QStringLiteral("{}"));
    record->fromJsonObject({{"device", json(R"({"systemName": "s"})")}});
    QCOMPARE(record->asJsonObject().value("device").toObject().value("systemName").toString(),
             QStringLiteral("s"));
}

void TstRecordFamilies::agentDeviceInventory()
{
    Record agent = make("OXAgentDevice");
    agent->fromJson(
        R"({"displayName": "d", "os": {"name": "o", "lastBootTime": 5}, "memory": {"capacity": 8}, )"
        R"("processors": [{"name": "c", "numCores": 4}, 5, null], "volumes": [], "lastLoggedInUser": "u"})");
    QCOMPARE(compact(agent->asJsonObject()),
             QStringLiteral(R"({"displayName":"d","lastLoggedInUser":"u","os":{"name":"o"},)"
                            R"("processors":[{"name":"c"},{},{}]})"));
    // A value under "os" that is not an object stops it being written until an object comes;
    // the last logged-in user is a plain text, not a generic record.
    agent->fromJson(R"({"os": [1], "lastLoggedInUser": {"value": "u", "model_type": "string"}})");
    QCOMPARE(compact(agent->asJsonObject()), QStringLiteral(R"({"processors":[{"name":"c"},{},{}]})"));
    agent->fromJson(R"({"os": {"locale": "de"}, "processors": {"name": "x"}})");
    QCOMPARE(compact(agent->asJsonObject()),
             QStringLiteral(R"({"os":{"locale":"de"},"processors":[{"name":"c"},{},{}]})"));
}

void TstRecordFamilies::locationElementClasses()
{
    const QJsonObject body{{"locations", json(R"([{"name": "x", "id": 3}])")}};
    LocationsOf<OXOrganizationDetailed> detailed;
    detailed.fromJsonObject(body);
    QCOMPARE(detailed.elementClass(), QStringLiteral("Oxvel::OXLocation"));
    LocationsOf<OXOrganizationWithLocationsAndPolicyAssignmentsModel> model;
    model.fromJsonObject(body);
    QCOMPARE(model.elementClass(), QStringLiteral("Oxvel::OXLocationModel"));
    QCOMPARE(compact(detailed.asJsonObject()), compact(model.asJsonObject()));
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
