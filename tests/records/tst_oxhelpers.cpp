// The JSON conversion helpers, the generic record and the model factory.
#include "OXHelpers.h"
#include "OXLink.h"
#include "OXModelFactory.h"
#include "OXNote.h"
#include "OXUser.h"
#include "recordfamilies.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace Oxvel;

namespace {

// The value under "v" of a one-key JSON text, so rows can hold any JSON kind.
QJsonValue jsonValue(const char *text)
{
    // The value is wrapped in an object because older QJsonDocument parsers take only an object or
    // an array at the top level. A text that does not parse leaves no "v", and the result is then
    // Undefined, not null.
    return QJsonDocument::fromJson(QByteArray("{\"v\":") + text + "}").object().value(QStringLiteral("v"));
}

QString compact(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so expected texts list keys alphabetically whatever order
    // they were inserted in.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// QtTest pairs a slot with the one of the same name plus _data: the _data slot fills a table once,
// and the test then runs once per row, fetching the columns by name. A renamed slot or column must
// therefore be renamed in both places. No state is kept in the class, so the tests do not depend
// on each other.
class TstOXHelpers : public QObject
{
    Q_OBJECT

private slots:
    void setValuePlain_data();
    void setValuePlain();
    void setValueString();
    void dateTimes_data();
    void dateTimes();
    void byteArrays();
    void recordFields_data();
    void recordFields();
    void recordFieldGetsNewRecord();
    void lists();
    void maps();
    void writers_data();
    void writers();
    void stringValues();
    void genericRecord();
    void factoryNames_data();
    void factoryNames();
    void factoryFromText();
};

void TstOXHelpers::setValuePlain_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("json");
    // Holds the expected value in the type of the field, since setValuePlain() takes it back out
    // with value<qint32>(), value<qint64>() and the like.
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("qint32 whole") << "qint32" << QByteArray("7") << QVariant(7);
    // A qint32 takes whole numbers alone: 7.5 gives the default 0, not 7 or 8, while the qint64
    // rows below round.
    QTest::newRow("qint32 fraction") << "qint32" << QByteArray("7.5") << QVariant(0);
    // One more than the largest qint32, 2147483647; the result is 0, neither clamped nor wrapped
    // to a negative number.
    QTest::newRow("qint32 beyond 32 bits") << "qint32" << QByteArray("2147483648") << QVariant(0);
    // Spelled as a subtraction because 2147483648 does not fit an int: negating it would give a
    // wider type, and the QVariant would hold that instead.
    QTest::newRow("qint32 lowest") << "qint32" << QByteArray("-2147483648") << QVariant(-2147483647 - 1);
    QTest::newRow("qint32 digits text") << "qint32" << QByteArray("\"7\"") << QVariant(0);
    QTest::newRow("qint32 true") << "qint32" << QByteArray("true") << QVariant(0);
    QTest::newRow("qint32 null") << "qint32" << QByteArray("null") << QVariant(0);
    QTest::newRow("qint64 rounds") << "qint64" << QByteArray("7.6") << QVariant(qint64(8));
    QTest::newRow("qint64 rounds negative") << "qint64" << QByteArray("-7.6") << QVariant(qint64(-8));
    // Digits in a text are accepted for qint64 although qint32 refuses them; the next row shows
    // that one stray letter makes the whole text count as 0, not 12.
    QTest::newRow("qint64 digits text") << "qint64" << QByteArray("\"123\"") << QVariant(qint64(123));
    QTest::newRow("qint64 other text") << "qint64" << QByteArray("\"12a\"") << QVariant(qint64(0));
    QTest::newRow("qint64 true") << "qint64" << QByteArray("true") << QVariant(qint64(1));
    QTest::newRow("qint64 false") << "qint64" << QByteArray("false") << QVariant(qint64(0));
    QTest::newRow("qint64 null") << "qint64" << QByteArray("null") << QVariant(qint64(0));
    // The nearest double to this number is 9223372036854775808, which the "just beyond" row
    // expects to become 0. Both rows can hold only if this one is read as an integer and does not
    // pass through a double.
    QTest::newRow("qint64 largest") << "qint64" << QByteArray("9223372036854775807")
                                    << QVariant(qint64(9223372036854775807LL));
    // Far outside the range of qint64. Casting such a double straight to an integer is undefined
    // in C++, so the range has to be checked before the conversion.
    QTest::newRow("qint64 huge") << "qint64" << QByteArray("1e300") << QVariant(qint64(0));
    QTest::newRow("qint64 huge negative") << "qint64" << QByteArray("-1e300") << QVariant(qint64(0));
    QTest::newRow("qint64 just beyond")
        << "qint64" << QByteArray("9223372036854775808") << QVariant(qint64(0));
    QTest::newRow("qint64 array") << "qint64" << QByteArray("[1]") << QVariant(qint64(0));
    QTest::newRow("bool true") << "bool" << QByteArray("true") << QVariant(true);
    // Conversion works one way: true becomes 1 for a qint64, but the number 1 does not become true
    // for a bool.
    QTest::newRow("bool number 1") << "bool" << QByteArray("1") << QVariant(false);
    QTest::newRow("bool text") << "bool" << QByteArray("\"true\"") << QVariant(false);
    QTest::newRow("float") << "float" << QByteArray("1.5") << QVariant(1.5f);
    QTest::newRow("float text") << "float" << QByteArray("\"1.5\"") << QVariant(0.0f);
    QTest::newRow("double") << "double" << QByteArray("2.25") << QVariant(2.25);
    QTest::newRow("double null") << "double" << QByteArray("null") << QVariant(0.0);
}

void TstOXHelpers::setValuePlain()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, json);
    QFETCH(QVariant, expected);
    const QJsonValue value = jsonValue(json.constData());

    // The type name tells setValue() what lies behind the address, so in each branch the variable
    // must have the type that the name stands for.
    if (type == "qint32") {
        // No row expects 99, so a call that leaves the field untouched fails instead of passing by
        // luck with a 0.
        qint32 field = 99;
        setValue(&field, value, type, QString());
        QCOMPARE(field, expected.value<qint32>());
    } else if (type == "qint64") {
        qint64 field = 99;
        setValue(&field, value, type, QString());
        QCOMPARE(field, expected.value<qint64>());
    } else if (type == "bool") {
        // A bool has no spare value like 99, so it starts as the opposite of what the row expects.
        bool field = !expected.toBool();
        setValue(&field, value, type, QString());
        QCOMPARE(field, expected.toBool());
    } else if (type == "float") {
        float field = 99;
        setValue(&field, value, type, QString());
        QCOMPARE(field, expected.value<float>());
    } else {
        double field = 99;
        setValue(&field, value, type, QString());
        QCOMPARE(field, expected.toDouble());
    }
}

void TstOXHelpers::setValueString()
{
    auto *text = new QString(QStringLiteral("old"));
    // Remembers the address to show, after several calls, that the QString is changed in place and
    // not replaced: other holders of the pointer stay valid.
    QString *const same = text;
    setValue(&text, jsonValue("\"new\""), "QString", "QString");
    QCOMPARE(*text, QStringLiteral("new"));
    setValue(&text, jsonValue("12"), "QString", "QString");
    // A number is not turned into "12"; a value of another kind empties the text.
    QVERIFY(text->isEmpty());
    *text = QStringLiteral("x");
    setValue(&text, jsonValue("null"), "QString", "QString");
    QVERIFY(text->isEmpty());
    QCOMPARE(text, same);
    // An undefined value and a null address change nothing.
    *text = QStringLiteral("kept");
    // Undefined is what a lookup of a missing key returns. It differs from null, which emptied the
    // text above.
    setValue(&text, QJsonValue(QJsonValue::Undefined), "QString", "QString");
    // Nothing can be compared for a null address; the check is that the call returns.
    setValue(nullptr, jsonValue("\"x\""), "QString", "QString");
    QCOMPARE(*text, QStringLiteral("kept"));
    // A type name that matches no rule changes nothing.
    setValue(&text, jsonValue("\"x\""), "qstring", "qstring");
    QCOMPARE(*text, QStringLiteral("kept"));
    delete text;
}

void TstOXHelpers::dateTimes_data()
{
    QTest::addColumn<QByteArray>("json");
    // Tells whether the field ends as a null pointer. That is not the same as an invalid
    // date-time, which is still an object and is written as an empty text.
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("written");

    // Writing drops the fraction of a second, so .456 does not come back, but keeps the Z.
    QTest::newRow("UTC with milliseconds")
        << QByteArray("\"2024-03-05T10:20:30.456Z\"") << false << "2024-03-05T10:20:30Z";
    // The offset is kept as given: the time is not converted to 08:20:30Z.
    QTest::newRow("fixed offset") << QByteArray("\"2024-03-05T10:20:30+02:00\"") << false
                                  << "2024-03-05T10:20:30+02:00";
    QTest::newRow("local time") << QByteArray("\"2024-03-05T10:20:30\"") << false << "2024-03-05T10:20:30";
    // An unreadable text, like the number in the next row, leaves an invalid date-time in place of
    // the old value; null alone removes it.
    QTest::newRow("not ISO 8601") << QByteArray("\"yesterday\"") << false << "";
    QTest::newRow("number") << QByteArray("5") << false << "";
    QTest::newRow("null") << QByteArray("null") << true << "";
}

void TstOXHelpers::dateTimes()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isNull);
    QFETCH(QString, written);

    // Starts with a real time, so rows that expect an empty text or a null pointer prove that the
    // old value is gone.
    auto *field = new QDateTime(QDateTime::currentDateTimeUtc());
    setValue(&field, jsonValue(json.constData()), "QDateTime", "QDateTime");
    QCOMPARE(field == nullptr, isNull);
    // After a JSON null there is no date-time to write, and the "written" column of that row is
    // not looked at.
    if (field != nullptr) {
        QJsonObject out;
        toJsonValue("t", field, out, "QDateTime");
        QCOMPARE(out.value("t").toString(), written);
    }
    delete field;

    // Starts from null, unlike the date-time above, so here setValue() has to create the object
    // itself. The nullness rule is the same for both types.
    QDate *date = nullptr;
    setValue(&date, jsonValue(json.constData()), "QDate", "QDate");
    QCOMPARE(date == nullptr, isNull);
    delete date;
}

void TstOXHelpers::byteArrays()
{
    QByteArray *bytes = nullptr;
    // Characters outside the alphabet are skipped.
    setValue(&bytes, jsonValue("\"aGVs*bG8=\""), "QByteArray", "QByteArray");
    QVERIFY(bytes != nullptr);
    // Without the asterisk the text is aGVsbG8=, where aGVs decodes to "hel" and bG8= to "lo".
    // Writing encodes the bytes afresh, so the asterisk does not come back.
    QCOMPARE(*bytes, QByteArray("hello"));
    QJsonObject out;
    toJsonValue("b", bytes, out, "QByteArray");
    QCOMPARE(out.value("b").toString(), QStringLiteral("aGVsbG8="));
    // A value of the wrong kind gives an empty array that is still held, while null, next, frees
    // the field to a null pointer.
    setValue(&bytes, jsonValue("3"), "QByteArray", "QByteArray");
    QVERIFY(bytes != nullptr && bytes->isEmpty());
    setValue(&bytes, jsonValue("null"), "QByteArray", "QByteArray");
    QVERIFY(bytes == nullptr);
}

void TstOXHelpers::recordFields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("type");
    // The compact JSON the field writes after the call, which also shows whether it now holds a
    // note, a generic record or the old note.
    QTest::addColumn<QString>("held");

    // A value that is not an object cannot fill a note, so a generic record takes its place and
    // notes the kind under "model_type". For numbers and booleans the kind is "string" and the
    // value itself is lost, as the next two rows show.
    QTest::newRow("string") << QByteArray("\"abc\"") << "OXNote"
                            << R"({"model_type":"string","value":"abc"})";
    QTest::newRow("number") << QByteArray("4") << "OXNote"
                            << R"({"model_type":"string","value":""})";
    QTest::newRow("boolean") << QByteArray("true") << "OXNote"
                             << R"({"model_type":"string","value":""})";
    QTest::newRow("array") << QByteArray("[1,\"a\"]") << "OXNote"
                           << R"({"model_type":"array","value":[1,"a"]})";
    // The key "x" is not one of the note's, so it is dropped; a generic record, as in the last two
    // rows, keeps whatever keys it is given.
    QTest::newRow("object") << QByteArray("{\"text\":\"t\",\"x\":1}") << "OXNote"
                            << R"({"text":"t"})";
    // Null leaves a record field alone, whereas it empties a QString and removes a date-time.
    QTest::newRow("null keeps the record") << QByteArray("null") << "OXNote"
                                           << R"({"text":"before"})";
    QTest::newRow("unknown class") << QByteArray("{\"a\":[1]}") << "OXNoSuchRecord"
                                   << R"({"a":[1]})";
    QTest::newRow("free-form") << QByteArray("{\"a\":2}") << "OXObject"
                               << R"({"a":2})";
}

void TstOXHelpers::recordFields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, type);
    QFETCH(QString, held);

    auto *note = new OXNote();
    note->fromJsonObject(QJsonObject{{"text", "before"}});
    // The variable handed over must be an OXObject pointer, not an OXNote pointer, because
    // setValue() may store a generic record in it.
    OXObject *field = note;
    setValue(&field, jsonValue(json.constData()), type, type);
    QCOMPARE(compact(field->asJsonObject()), held);
    // Freed through the field, since the note made above may already have been replaced and freed
    // by setValue().
    delete field;
}

void TstOXHelpers::recordFieldGetsNewRecord()
{
    OXObject *field = new OXNote();
    const OXObject *before = field;
    setValue(&field, jsonValue("{\"text\":\"t\"}"), "OXNote", "OXNote");
    // The new record is made and filled before the old one is freed, so they cannot share an address.
    QVERIFY(field != before);
    QVERIFY(dynamic_cast<OXNote *>(field) != nullptr);
    QVERIFY(field->isSet());
    // A generic record is never set.
    setValue(&field, jsonValue("\"text\""), "OXNote", "OXNote");
    QVERIFY(dynamic_cast<OXNote *>(field) == nullptr);
    QVERIFY(!field->isSet());
    delete field;
}

void TstOXHelpers::lists()
{
    auto *notes = new QList<OXNote *>{new OXNote()};
    // Only an array is read into a list; for an object the old list stays, with its one note.
    setValue(&notes, jsonValue("{\"a\":1}"), "QList", "OXNote");
    QCOMPARE(notes->size(), 1);
    setValue(&notes, jsonValue("[{\"text\":\"a\"}]"), "QList", QString());
    QCOMPARE(notes->size(), 1);
    setValue(&notes, jsonValue("[{\"text\":\"a\"}, 5, null]"), "QList", "OXNote");
    QCOMPARE(notes->size(), 3);
    QCOMPARE(notes->at(0)->asJsonObject().value("text").toString(), QStringLiteral("a"));
    // The 5 becomes an empty note, not the generic record that a single field would get. One bad
    // element thus neither shifts the others nor shortens the list.
    QVERIFY(!notes->at(1)->isSet());
    QJsonObject out;
    // The writer takes a list of untyped pointers and relies on the type name to know what they
    // point to, so the name must match the real element type.
    toJsonArray(reinterpret_cast<QList<void *> *>(notes), out, "notes", "OXNote");
    QCOMPARE(compact(out), QStringLiteral(R"({"notes":[{"text":"a"},{},{}]})"));
    setValue(&notes, jsonValue("[]"), "QList", "OXNote");
    QVERIFY(notes->isEmpty());
    // Deleting a QList of pointers does not delete what they point to, so a plain delete would
    // leak the notes. The list of qint32 below holds its numbers directly and needs no more than
    // delete.
    deleteOwned(notes);

    auto *texts = new QList<QString *>();
    setValue(&texts, jsonValue("[\"x\", 5, null]"), "QList", "QString");
    QCOMPARE(texts->size(), 3);
    QCOMPARE(*texts->at(0), QStringLiteral("x"));
    QVERIFY(texts->at(1)->isEmpty() && texts->at(2)->isEmpty());
    deleteOwned(texts);

    auto *ids = new QList<qint32>();
    setValue(&ids, jsonValue("[1, \"2\", null, 2.5, 4294967296, 3]"), "QList", "qint32");
    // The elements follow the rules for a single qint32: the text, the null, the fraction and
    // 4294967296, which is 2 to the power of 32, each give 0. The closing 3 shows that reading
    // goes on after them.
    QCOMPARE(*ids, (QList<qint32>{1, 0, 0, 0, 0, 3}));
    out = QJsonObject();
    toJsonArray(reinterpret_cast<QList<void *> *>(ids), out, "ids", "qint32");
    QCOMPARE(compact(out), QStringLiteral(R"({"ids":[1,0,0,0,0,3]})"));
    delete ids;

    // Null date elements keep their place, so writing never meets a null entry.
    auto *dates = new QList<QDateTime *>();
    // Here null gives an invalid date-time that is written as an empty text, while a single
    // date-time field would become a null pointer.
    setValue(&dates, jsonValue("[\"2024-01-02T03:04:05Z\", null]"), "QList", "QDateTime");
    QCOMPARE(dates->size(), 2);
    out = QJsonObject();
    toJsonArray(reinterpret_cast<QList<void *> *>(dates), out, "d", "QDateTime");
    QCOMPARE(compact(out), QStringLiteral(R"({"d":["2024-01-02T03:04:05Z",""]})"));
    deleteOwned(dates);
}

void TstOXHelpers::maps()
{
    auto *values = new QMap<QString, OXObject *>();
    // The keys are given out of order on purpose: QMap sorts them, so both keys() and the written
    // object start with "a".
    setValue(&values, jsonValue(R"({"b":"t","a":{"k":1},"c":[1],"d":2,"e":null})"), "QMap", "OXObject");
    QCOMPARE(values->keys(), (QStringList{"a", "b", "c", "d", "e"}));
    // The null member is an entry without a record. It counts in keys() and size(), but the output
    // below has no "e".
    QVERIFY(values->value("e") == nullptr);
    QJsonObject out;
    toJsonMap(reinterpret_cast<QMap<QString, void *> *>(values), out, "data", "OXObject");
    QCOMPARE(compact(out), QStringLiteral(R"({"data":{"a":{"k":1},"b":{"model_type":"string","value":"t"},)"
                                          R"("c":{"model_type":"array","value":[1]},)"
                                          R"("d":{"model_type":"string","value":""}}})"));
    // Not an object: untouched; an object whose only key is null: one null entry, written as {}.
    setValue(&values, jsonValue("[1]"), "QMap", "OXObject");
    QCOMPARE(values->size(), 5);
    setValue(&values, jsonValue(R"({"n":null})"), "QMap", "OXObject");
    QCOMPARE(values->size(), 1);
    out = QJsonObject();
    toJsonMap(reinterpret_cast<QMap<QString, void *> *>(values), out, "data", "OXObject");
    QCOMPARE(compact(out), QStringLiteral(R"({"data":{}})"));
    deleteOwned(values);

    // A map of a record class: a null value leaves the factory's empty record.
    auto *notes = new QMap<QString, OXObject *>();
    setValue(&notes, jsonValue(R"({"a":{"text":"x"},"b":null})"), "QMap", "OXNote");
    QVERIFY(dynamic_cast<OXNote *>(notes->value("b")) != nullptr);
    deleteOwned(notes);

    auto *texts = new QMap<QString, QString *>();
    setValue(&texts, jsonValue("{\"version\":\"1.2\",\"url\":\"https://x/y\",\"n\":3}"), "QMap", "QString");
    QCOMPARE(texts->size(), 3);
    // The number 3 becomes an empty text under its key, so the map keeps all three entries.
    QVERIFY(texts->value("n")->isEmpty());
    out = QJsonObject();
    toJsonMap(reinterpret_cast<QMap<QString, void *> *>(texts), out, "r", "QString");
    QCOMPARE(compact(out),
             QStringLiteral("{\"r\":{\"n\":\"\",\"url\":\"https://x/y\",\"version\":\"1.2\"}}"));
    deleteOwned(texts);

    auto *flags = new QMap<QString, bool>();
    setValue(&flags, jsonValue(R"({"a":true,"b":1})"), "QMap", "bool");
    // The number 1 is not true here either, as in setValuePlain(). The flags are stored by value,
    // so a plain delete is enough.
    QCOMPARE(*flags, (QMap<QString, bool>{{"a", true}, {"b", false}}));
    delete flags;
}

void TstOXHelpers::writers_data()
{
    // Names the branch of writers() that runs the row; a name it does not list falls through to
    // the merging of a record.
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");

    // An empty list still writes its key, so a reader can tell an empty list from a missing one.
    QTest::newRow("empty list") << "array"
                                << "QString"
                                << R"({"k":[]})";
    // With an element type no rule knows, the key is written but the elements are left out; a
    // single value of unknown type, further down, does not even get its key.
    QTest::newRow("list of unknown elements") << "array-filled"
                                              << "QFoo"
                                              << R"({"k":[]})";
    QTest::newRow("empty map") << "map"
                               << "QString"
                               << R"({"k":{}})";
    QTest::newRow("map of unknown elements") << "map-filled"
                                             << "QFoo"
                                             << R"({"k":{}})";
    QTest::newRow("empty text") << "value"
                                << "QString"
                                << R"({"k":""})";
    QTest::newRow("unknown type") << "value"
                                  << "QFoo"
                                  << R"({})";
    QTest::newRow("null address") << "null"
                                  << "QString"
                                  << R"({})";
    QTest::newRow("record under its key") << "record"
                                          << "OXNote"
                                          << R"({"k":{"text":"n"}})";
    QTest::newRow("record merged for a null key") << "record-merged"
                                                  << "OXNote"
                                                  << R"({"k":1,"text":"n"})";
}

void TstOXHelpers::writers()
{
    QFETCH(QString, writer);
    QFETCH(QString, type);
    QFETCH(QString, expected);

    QJsonObject out;
    QList<QString *> list;
    QString filled = QStringLiteral("x");
    // The texts and the note live on the stack, so the writers must read them without taking
    // ownership or freeing them.
    QList<QString *> filledList{&filled};
    QMap<QString, QString *> map;
    QMap<QString, QString *> filledMap{{"a", &filled}};
    QString empty;
    OXNote note;
    note.fromJsonObject(QJsonObject{{"text", "n"}});

    if (writer == "array") {
        toJsonArray(reinterpret_cast<QList<void *> *>(&list), out, "k", type);
    } else if (writer == "array-filled") {
        toJsonArray(reinterpret_cast<QList<void *> *>(&filledList), out, "k", type);
    } else if (writer == "map") {
        toJsonMap(reinterpret_cast<QMap<QString, void *> *>(&map), out, "k", type);
    } else if (writer == "map-filled") {
        toJsonMap(reinterpret_cast<QMap<QString, void *> *>(&filledMap), out, "k", type);
    } else if (writer == "value") {
        toJsonValue("k", &empty, out, type);
    } else if (writer == "null") {
        // One row covers the three writers, which share the output object: a key added by any of
        // them would spoil the expected {}.
        toJsonValue("k", nullptr, out, type);
        toJsonArray(nullptr, out, "k", type);
        toJsonMap(nullptr, out, "k", type);
    } else if (writer == "record") {
        // Cast to the base first, so that the address passed on is that of the OXObject part
        // whatever the record class is.
        toJsonValue("k", static_cast<OXObject *>(&note), out, type);
    } else {
        // Inserted beforehand to show that merging adds the note's keys beside those already there
        // and does not start a new object.
        out.insert("k", 1);
        toJsonValue(QString(), static_cast<OXObject *>(&note), out, type);
    }
    QCOMPARE(compact(out), expected);
}

void TstOXHelpers::stringValues()
{
    QCOMPARE(stringValue(-12), QStringLiteral("-12"));
    QCOMPARE(stringValue(0), QStringLiteral("0"));
    // A bool must give the word and not "1", so it may not be handled as an integer.
    QCOMPARE(stringValue(true), QStringLiteral("true"));
    QCOMPARE(stringValue(false), QStringLiteral("false"));
}

void TstOXHelpers::genericRecord()
{
    OXObject empty;
    QVERIFY(empty.asJsonObject().isEmpty());
    // A generic record that was never filled gives a null QString, not "{}"; the records made by
    // the factory differ, see factoryNames().
    QVERIFY(empty.asJson().isNull());
    QVERIFY(!empty.isSet());

    OXObject generic;
    generic.fromJsonObject(QJsonObject{{"b", 1}, {"a", "x"}});
    QCOMPARE(generic.asJson(), QStringLiteral(R"({"a":"x","b":1})"));
    // isSet() cannot be used to ask whether a generic record holds anything: this one has two keys
    // and still says no.
    QVERIFY(!generic.isSet());

    // fromJson makes a new generic record and leaves the receiver as it was.
    std::unique_ptr<OXObject> parsed(generic.fromJson(QStringLiteral(R"({"c":true})")));
    QVERIFY(parsed.get() != &generic);
    QCOMPARE(parsed->asJson(), QStringLiteral(R"({"c":true})"));
    QCOMPARE(generic.asJson(), QStringLiteral(R"({"a":"x","b":1})"));
    std::unique_ptr<OXObject> notJson(generic.fromJson(QStringLiteral("not json")));
    // Text that does not parse still yields a record, one that writes "{}", so callers get an
    // object and not a null pointer.
    QCOMPARE(notJson->asJson(), QStringLiteral("{}"));
}

void TstOXHelpers::factoryNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");

    // The table follows the factory's own list, so a class added to that list is tested without a
    // change here.
    for (const QString &name : factoryRecordNames()) {
        QTest::newRow(qPrintable(name)) << name << true;
    }
    // The names from here on are near misses. They must match exactly, without trimming, ignoring
    // case or accepting a prefix such as "OXUse" for OXUser.
    QTest::newRow("lower case") << "oxuser" << false;
    QTest::newRow("leading blank") << " OXUser" << false;
    QTest::newRow("trailing blank") << "OXUser " << false;
    QTest::newRow("prefix only") << "OXUse" << false;
    QTest::newRow("the record base") << "OXObject" << false;
    QTest::newRow("left out of the factory") << "OXTerminalSessionRequest" << false;
    QTest::newRow("empty") << "" << false;
}

void TstOXHelpers::factoryNames()
{
    QFETCH(QString, name);
    QFETCH(bool, known);

    // The result of create() carries no type, so the caller casts it according to the name it
    // asked for: OXObject for a record, QString in factoryFromText().
    std::unique_ptr<OXObject> record(static_cast<OXObject *>(create(name)));
    QCOMPARE(record != nullptr, known);
    if (record) {
        // Every record is made empty, and of exactly the class it is named after.
        QCOMPARE(recordClassName(*record), "Oxvel::" + name);
        QVERIFY(!record->isSet());
        // An empty factory-made record still writes an object, unlike the bare OXObject in
        // genericRecord(), whose text is null.
        QVERIFY(!record->asJson().isNull());
    }
}

void TstOXHelpers::factoryFromText()
{
    // For the name "QStringList" the result is a single QString, which is why the cast does not
    // name a list. The array is not carried over: the text is empty.
    std::unique_ptr<QString> text(static_cast<QString *>(create(QStringLiteral("[1,2]"), "QStringList")));
    QVERIFY(text != nullptr);
    QVERIFY(text->isEmpty());

    std::unique_ptr<OXLink> link(createRecord<OXLink>("{\"url\":\"https://a/b\"}", "OXLink"));
    QCOMPARE(*link->getUrl(), QStringLiteral("https://a/b"));
    std::unique_ptr<OXLink> empty(createRecord<OXLink>("{}", "OXLink"));
    QVERIFY(empty && !empty->isSet());
    // A body that is not JSON gives an empty record whose texts are held and empty, so getUrl()
    // may be dereferenced. Null is the answer to an unknown class name, as below.
    std::unique_ptr<OXLink> garbage(createRecord<OXLink>("<html>502</html>", "OXLink"));
    QVERIFY(garbage && garbage->getUrl()->isEmpty());
    QVERIFY(create(QStringLiteral("{}"), "OXNothing") == nullptr);

    std::unique_ptr<OXUser> user(createRecord<OXUser>(R"({"id":12,"userType":"TECHNICIAN"})", "OXUser"));
    // Numbers are returned by value and texts through a pointer, hence the dereference in the next
    // check.
    QCOMPARE(user->getId(), 12);
    QCOMPARE(*user->getUserType(), QStringLiteral("TECHNICIAN"));
}

// The guiless main makes a QCoreApplication, so the test needs no display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstOXHelpers)
#include "tst_oxhelpers.moc"
