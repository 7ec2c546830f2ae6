/*
 * Converts between JSON and record fields whose types are known only by name at run time: setValue
 * fills a field through an untyped pointer, and toJsonValue, toJsonArray and toJsonMap write such
 * values back. The casts are unchecked, so a type name has to match what the pointer really points
 * to. Nested records are made by name and read their own JSON object. A text pool active on the
 * current thread lets equal texts share storage and makes the base record keep its JSON as bytes.
 * The last part frees long record lists on the thread pool and then gives the memory back to the
 * system.
 */
#include "OXHelpers.h"

#include "OXModelFactory.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QThreadPool>
#include <QVariant>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>

namespace Oxvel {

// ---- the generic record ----------------------------------------------------------------

OXObject::OXObject()
    : jsonObject(nullptr)
{
}

OXObject::OXObject(OXForReading)
    : OXObject()
{
}

OXObject::~OXObject()
{
    delete jsonObject;
}

QJsonObject OXObject::asJsonObject() const
{
    // Once filled, a record holds one of two forms. The compact one is parsed again at each call,
    // so keep the result rather than asking twice. A record that was never filled has neither form
    // and gives an empty object.
    if (jsonObject != nullptr)
        return *jsonObject;
    return compact.isNull() ? QJsonObject() : QJsonDocument::fromJson(compact).object();
}

// The caller owns the result. Text that is no JSON object still gives a record, filled with an
// empty object.
OXObject *OXObject::fromJson(QString jsonString)
{
    auto *record = new OXObject();
    record->fromJsonObject(parseJsonObject(jsonString));
    return record;
}

void OXObject::fromJsonObject(QJsonObject json)
{
    // Both forms go before one is set, since asJsonObject and asJson prefer jsonObject and would
    // return a stale one after a second read under a pool. `json` is a copy of its own, so it
    // survives this delete even if it was taken from the held object.
    delete jsonObject;
    jsonObject = nullptr;
    compact = QByteArray();
    if (OXTextPool::inUse())
        compact = QJsonDocument(json).toJson(QJsonDocument::Compact);
    else
        jsonObject = new QJsonObject(json);
}

QString OXObject::asJson() const
{
    // A record that was never filled gives a null string, while one filled from an empty object
    // gives "{}".
    if (jsonObject == nullptr) {
        return compact.isNull() ? QString() : QString::fromUtf8(compact);
    }
    return QString::fromUtf8(QJsonDocument(*jsonObject).toJson(QJsonDocument::Compact));
}

bool OXObject::isSet() const
{
    return false;
}

// ---- conversions of one value ----------------------------------------------------------

namespace {

// setValue and toJsonValue recognise whole families of types by these prefixes. The element or
// record class itself comes in a separate name.
const QString kRecordPrefix = QStringLiteral("OX");
const QString kListPrefix = QStringLiteral("QList");
const QString kMapPrefix = QStringLiteral("QMap");

bool toBool(const QJsonValue &v)
{
    // Nothing is coerced: the number 1 and the text "true" both read as false.
    return v.isBool() && v.toBool();
}

// Whole numbers in the signed 32-bit range; everything else is 0.
qint32 toInt32(const QJsonValue &v)
{
    if (!v.isDouble()) {
        return 0;
    }
    const double d = v.toDouble();
    // 2.5 fails the first test and 2147483648 the last, so both become 0 instead of being cut or
    // wrapped. Both limits are exact as doubles.
    if (std::trunc(d) != d || d < std::numeric_limits<qint32>::min() ||
        d > std::numeric_limits<qint32>::max()) {
        return 0;
    }
    return static_cast<qint32>(d);
}

// Numbers rounded to the nearest whole number, decimal texts, booleans as 1 and 0. A number
// outside the 64-bit range is 0: rounding it would not be defined.
qint64 toInt64(const QJsonValue &v)
{
    if (v.isBool()) {
        return v.toBool() ? 1 : 0;
    }
    if (v.isString()) {
        bool ok = false;
        // The whole text has to be a decimal number in range: "42" gives 42, while "12.5" and
        // "abc" give 0.
        const qint64 n = v.toString().toLongLong(&ok, 10);
        return ok ? n : 0;
    }
    if (!v.isDouble()) {
        return 0;
    }
    // A number held as a 64-bit integer is taken as it is. Through a double, 9007199254740993
    // would come out as 9007199254740992.
    const QVariant exact = v.toVariant();
    if (exact.type() == QVariant::LongLong) {
        return exact.toLongLong();
    }
    const double d = v.toDouble();
    // 2^63 is exactly representable; every double below it rounds into the range.
    const double limit = 9223372036854775808.0;
    // The two bounds differ because -2^63 itself fits into the range and 2^63 does not. What
    // passes is rounded, so 2.5 becomes 3.
    if (!std::isfinite(d) || d >= limit || d < -limit) {
        return 0;
    }
    return qRound64(d);
}

float toFloat(const QJsonValue &v)
{
    return v.isDouble() ? static_cast<float>(v.toDouble()) : 0.0f;
}

double toDouble(const QJsonValue &v)
{
    return v.isDouble() ? v.toDouble() : 0.0;
}

// A non-object value held by a record field: {"model_type": "array"|"string", "value": ...}.
OXObject *genericRecordOf(const QJsonValue &v)
{
    // Filled in from a ready-made object: a copy and one replaced value cost a third of two
    // inserts into an empty object, and a device reply holds a few of these per device.
    static const QJsonObject arrayHolder{{QStringLiteral("model_type"), QStringLiteral("array")},
                                         {QStringLiteral("value"), QJsonValue()}};
    static const QJsonObject stringHolder{{QStringLiteral("model_type"), QStringLiteral("string")},
                                          {QStringLiteral("value"), QJsonValue()}};
    // The copy shares its data with the static holder until the assignment below detaches it, so
    // the holder keeps its null value for the next call.
    QJsonObject held = v.isArray() ? arrayHolder : stringHolder;
    held[QStringLiteral("value")] = v.isArray() ? v : QJsonValue(v.toString());
    auto *record = new OXObject();
    record->fromJsonObject(held);
    return record;
}

// Frees the object an owned-pointer field points to and points it at the replacement.
template <class T>
void replaceOwned(T **field, T *replacement)
{
    // The field has to own a heap object or be null; deleting null does nothing, so a field that
    // was never set works too.
    delete *field;
    *field = replacement;
}

// The new object of a QDateTime/QDate/QByteArray field: null from JSON null, else parsed from
// the value's text (invalid or empty when it does not parse).
QDateTime *parseDateTime(const QJsonValue &v)
{
    return v.isNull() ? nullptr : new QDateTime(QDateTime::fromString(v.toString(), Qt::ISODate));
}

QDate *parseDate(const QJsonValue &v)
{
    return v.isNull() ? nullptr : new QDate(QDate::fromString(v.toString(), Qt::ISODate));
}

QByteArray *parseBytes(const QJsonValue &v)
{
    return v.isNull() ? nullptr : new QByteArray(QByteArray::fromBase64(v.toString().toUtf8()));
}

void setRecord(OXObject **field, const QJsonValue &v, const QString &recordType)
{
    // JSON null keeps the record the field already has, unlike the date and byte array fields,
    // where null frees the old object and leaves a null pointer.
    if (v.isNull()) {
        return;
    }
    OXObject *replacement = nullptr;
    if (v.isObject()) {
        replacement = detail::makeRecordForReading(recordType);
        replacement->fromJsonObject(v.toObject());
    } else {
        replacement = genericRecordOf(v);
    }
    replaceOwned(field, replacement);
}

// A null element of a list or map of dates keeps its place as an invalid value, so the
// containers never hold null entries (the writers do not expect them).
QDateTime *dateTimeElement(const QJsonValue &v)
{
    return new QDateTime(QDateTime::fromString(v.toString(), Qt::ISODate));
}

QDate *dateElement(const QJsonValue &v)
{
    return new QDate(QDate::fromString(v.toString(), Qt::ISODate));
}

QString *stringElement(const QJsonValue &v)
{
    // With a pool in use, repeated texts in a list share one buffer. An element that is no text
    // becomes an empty string, so later elements keep their positions.
    return new QString(OXTextPool::shared(v.toString()));
}

QByteArray *bytesElement(const QJsonValue &v)
{
    // Present so that visitElementType has a conversion to pair with byte arrays: the writers
    // ignore it, and setList and setMap turn the type away beforehand.
    return new QByteArray(QByteArray::fromBase64(v.toString().toUtf8()));
}

// Carries a type as a function argument without any data; a generic lambda gets it back through
// decltype.
template <class T>
struct Tag
{
    using type = T;
};

// Calls visit(Tag<how the container holds the element>(), conversion of one JSON value) for
// the element types other than records: the five plain types are held as values, texts,
// dates and byte arrays as owned pointers. False for any other name.
template <class Visit>
bool visitElementType(const QString &type, Visit &&visit)
{
    // The visitor is compiled for every pairing below but runs for the one the name selects:
    // "QDate" calls it with Tag<QDate *> and dateElement, so the container is handled as one of
    // QDate pointers.
    if (type == QLatin1String("qint32")) {
        visit(Tag<qint32>(), toInt32);
    } else if (type == QLatin1String("qint64")) {
        visit(Tag<qint64>(), toInt64);
    } else if (type == QLatin1String("bool")) {
        visit(Tag<bool>(), toBool);
    } else if (type == QLatin1String("float")) {
        visit(Tag<float>(), toFloat);
    } else if (type == QLatin1String("double")) {
        visit(Tag<double>(), toDouble);
    } else if (type == QLatin1String("QString")) {
        visit(Tag<QString *>(), stringElement);
    } else if (type == QLatin1String("QDate")) {
        visit(Tag<QDate *>(), dateElement);
    } else if (type == QLatin1String("QDateTime")) {
        visit(Tag<QDateTime *>(), dateTimeElement);
    } else if (type == QLatin1String("QByteArray")) {
        visit(Tag<QByteArray *>(), bytesElement);
    } else {
        return false;
    }
    return true;
}

template <class T, class Container>
void clearOwned(Container *container)
{
    // Decided at compile time, since qDeleteAll does not compile for plain values. For a map it
    // deletes the values.
    if constexpr (std::is_pointer<T>::value) {
        qDeleteAll(*container);
    }
    container->clear();
}

// Only the writers take byte arrays as elements; reading leaves such containers untouched.
bool readableElement(const QString &type)
{
    return !type.isEmpty() && type != QLatin1String("QByteArray");
}

void setList(void *field, const QJsonValue &v, const QString &elementType)
{
    // Null or any other value that is no array leaves the list as it was, while an empty array
    // passes and empties it.
    if (!readableElement(elementType) || !v.isArray()) {
        return;
    }
    const QJsonArray array = v.toArray();
    if (elementType.startsWith(kRecordPrefix)) {
        // A list of pointers to a derived record is a different type from a list of OXObject
        // pointers and must not be cast to it, so the list is reached through accessors found by
        // the record's name.
        const detail::RecordListAccess &access = detail::recordListAccess(elementType);
        void *list = access.list(field);
        access.clear(list);
        for (const QJsonValue &element : array) {
            OXObject *record = detail::makeRecordForReading(elementType);
            // An element that is no object reads as an empty object, so its record is still
            // appended and the list stays as long as the array.
            record->fromJsonObject(element.toObject());
            access.append(list, record);
        }
        return;
    }
    visitElementType(elementType, [field, &array](auto tag, auto convert) {
        using T = typename decltype(tag)::type;
        // The field holds a pointer to an existing list, which is emptied and refilled in place; a
        // null list pointer is not allowed here.
        QList<T> *list = *static_cast<QList<T> **>(field);
        clearOwned<T>(list);
        for (const QJsonValue &element : array) {
            list->append(convert(element));
        }
    });
}

template <class T, class Convert>
void fillMap(void *field, const QJsonObject &object, Convert convert)
{
    QMap<QString, T> *map = *static_cast<QMap<QString, T> **>(field);
    clearOwned<T>(map);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Keys are unique within a JSON object, so after the clearing above no insert overwrites,
        // and thereby leaks, an owned pointer.
        map->insert(it.key(), convert(it.value()));
    }
}

void setMap(void *field, const QJsonValue &v, const QString &elementType)
{
    if (!readableElement(elementType) || !v.isObject()) {
        return;
    }
    const QJsonObject object = v.toObject();
    if (elementType.startsWith(kRecordPrefix)) {
        // A map value may become a generic record, so maps of records always hold the base type.
        fillMap<OXObject *>(field, object, [&elementType](const QJsonValue &value) {
            // setRecord does nothing for JSON null, so such a key keeps the object made here; for
            // other values that object is freed and replaced.
            OXObject *slot = detail::createObject(elementType);
            setRecord(&slot, value, elementType);
            return slot;
        });
        return;
    }
    visitElementType(elementType, [field, &object](auto tag, auto convert) {
        fillMap<typename decltype(tag)::type>(field, object, convert);
    });
}

} // namespace

// `value` is the address of the field. It leads straight to a bool or number, but to a pointer for
// texts, dates, byte arrays, records, lists and maps. `complexType` names the record or element
// class and matters to the last three branches alone. A type that no branch matches changes
// nothing.
void setValue(void *value, QJsonValue obj, QString type, QString complexType)
{
    // A key missing from the JSON arrives as undefined and leaves the field untouched. Null is
    // different: it sets numbers to 0 and bools to false, empties texts and clears date pointers,
    // yet leaves records, lists and maps as they are.
    if (value == nullptr || obj.isUndefined()) {
        return;
    }
    if (type == QLatin1String("bool")) {
        *static_cast<bool *>(value) = toBool(obj);
    } else if (type == QLatin1String("qint32")) {
        *static_cast<qint32 *>(value) = toInt32(obj);
    } else if (type == QLatin1String("qint64")) {
        *static_cast<qint64 *>(value) = toInt64(obj);
    } else if (type == QLatin1String("float")) {
        *static_cast<float *>(value) = toFloat(obj);
    } else if (type == QLatin1String("double")) {
        *static_cast<double *>(value) = toDouble(obj);
    } else if (type == QLatin1String("QString")) {
        // The string is changed in place, so the field must already point to one, whereas a date
        // field may be null.
        QString *text = *static_cast<QString **>(value);
        text->clear();
        text->append(OXTextPool::shared(obj.toString()));
    } else if (type == QLatin1String("QDateTime")) {
        replaceOwned(static_cast<QDateTime **>(value), parseDateTime(obj));
    } else if (type == QLatin1String("QDate")) {
        replaceOwned(static_cast<QDate **>(value), parseDate(obj));
    } else if (type == QLatin1String("QByteArray")) {
        replaceOwned(static_cast<QByteArray **>(value), parseBytes(obj));
    } else if (type.startsWith(kRecordPrefix)) {
        setRecord(static_cast<OXObject **>(value), obj, complexType);
    } else if (type.startsWith(kListPrefix)) {
        setList(value, obj, complexType);
    } else if (type.startsWith(kMapPrefix)) {
        setMap(value, obj, complexType);
    }
}

// ---- writing ---------------------------------------------------------------------------

namespace {

// The JSON form of one value, undefined for a type name no rule matches.
QJsonValue jsonOf(const void *value, const QString &type)
{
    // `value` points at the value itself, also for texts and dates: one level of pointer less than
    // setValue takes.
    if (type == QLatin1String("QString")) {
        return *static_cast<const QString *>(value);
    }
    if (type == QLatin1String("qint32")) {
        return *static_cast<const qint32 *>(value);
    }
    if (type == QLatin1String("qint64")) {
        return *static_cast<const qint64 *>(value);
    }
    if (type == QLatin1String("double")) {
        return *static_cast<const double *>(value);
    }
    if (type == QLatin1String("float")) {
        return static_cast<double>(*static_cast<const float *>(value));
    }
    if (type == QLatin1String("bool")) {
        return *static_cast<const bool *>(value);
    }
    if (type == QLatin1String("QDate")) {
        // An invalid date is written as an empty text, which reads back as an invalid date.
        return static_cast<const QDate *>(value)->toString(Qt::ISODate);
    }
    if (type == QLatin1String("QDateTime")) {
        return static_cast<const QDateTime *>(value)->toString(Qt::ISODate);
    }
    if (type == QLatin1String("QByteArray")) {
        return QString::fromLatin1(static_cast<const QByteArray *>(value)->toBase64());
    }
    return QJsonValue(QJsonValue::Undefined);
}

template <class T>
void appendElements(void *list, QJsonArray &array, const QString &type)
{
    for (const T &element : *static_cast<QList<T> *>(list)) {
        if constexpr (std::is_pointer<T>::value) {
            // Null entries are skipped, so the array can be shorter than the list.
            if (element != nullptr) {
                array.append(jsonOf(element, type));
            }
        } else {
            array.append(jsonOf(&element, type));
        }
    }
}

template <class T>
void writeMapEntries(void *map, QJsonObject &object, const QString &type)
{
    auto *typed = static_cast<QMap<QString, T> *>(map);
    for (auto it = typed->begin(); it != typed->end(); ++it) {
        if constexpr (std::is_pointer<T>::value) {
            // A null value writes nothing, so its key is missing from the object.
            toJsonValue(it.key(), it.value(), object, type);
        } else {
            toJsonValue(it.key(), &it.value(), object, type);
        }
    }
}

} // namespace

void toJsonValue(QString name, void *value, QJsonObject &output, QString type)
{
    if (value == nullptr) {
        return;
    }
    if (type.startsWith(kRecordPrefix)) {
        const QJsonObject object = static_cast<OXObject *>(value)->asJsonObject();
        // A null name merges the record's keys into `output`, replacing equal ones: a record
        // {"id":7} adds "id" directly, while under the name "owner" it adds {"owner":{"id":7}}. An
        // empty name that is not null counts as a name.
        if (name.isNull()) {
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                output.insert(it.key(), it.value());
            }
        } else {
            output.insert(name, object);
        }
        return;
    }
    const QJsonValue json = jsonOf(value, type);
    if (!json.isUndefined()) {
        output.insert(name, json);
    }
}

void toJsonArray(QList<void *> *value, QJsonObject &output, QString innerName, QString innerType)
{
    if (value == nullptr) {
        return;
    }
    // Back to the list's real type before any element is touched.
    void *list = static_cast<void *>(value);
    QJsonArray array;
    if (innerType.startsWith(kRecordPrefix)) {
        detail::recordListAccess(innerType).write(list, array);
    } else {
        visitElementType(innerType, [list, &array, &innerType](auto tag, auto) {
            appendElements<typename decltype(tag)::type>(list, array, innerType);
        });
    }
    // Inserted even without elements: an empty list is written as [], and only a null list leaves
    // the key out. An element type that nothing matches also ends as [].
    output.insert(innerName, array);
}

void toJsonMap(QMap<QString, void *> *value, QJsonObject &output, QString innerName, QString innerType)
{
    if (value == nullptr) {
        return;
    }
    void *map = static_cast<void *>(value);
    QJsonObject object;
    if (innerType.startsWith(kRecordPrefix)) {
        // Unlike lists, maps of records hold base pointers whatever the record class, as setMap
        // fills them, so one cast serves them all.
        writeMapEntries<OXObject *>(map, object, innerType);
    } else {
        visitElementType(innerType, [map, &object, &innerType](auto tag, auto) {
            writeMapEntries<typename decltype(tag)::type>(map, object, innerType);
        });
    }
    output.insert(innerName, object);
}

QString stringValue(int value)
{
    return QString::number(value);
}

QString stringValue(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// ---- shared by the record classes ------------------------------------------------------

QJsonObject parseJsonObject(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Text from the first NUL on is dropped; left in, it would make the parser reject the whole
    // document. In UTF-8 a zero byte stands for U+0000 alone, so the cut cannot split a character.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    // Invalid text and a top-level array both give an empty object, so callers cannot tell them
    // from "{}".
    return QJsonDocument::fromJson(bytes).object();
}

QString indentedJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson());
}

QJsonObject extraKeys(const QJsonObject &object, const QSet<QString> &known)
{
    QJsonObject extra;
    // For example, {"id":1,"x":2} with "id" known leaves {"x":2}.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!known.contains(it.key())) {
            extra.insert(it.key(), it.value());
        }
    }
    return extra;
}

namespace {

// One pointer per thread: a pool put to use on one thread is not seen by work running on another.
// The pool itself takes no lock, so it must not be in use on two threads at once.
thread_local OXTextPool *poolInUse = nullptr;

} // namespace

OXTextPool::Use::Use(OXTextPool &pool)
    : previous(poolInUse)
{
    // The pool is borrowed and has to outlive this guard.
    poolInUse = &pool;
}

OXTextPool::Use::~Use()
{
    // Going back to the previous pool, not to none, lets guards nest. They must end in reverse
    // order, on the thread that made them.
    poolInUse = previous;
}

QString OXTextPool::share(const QString &text)
{
    if (text.isEmpty())
        return text;
    const auto it = texts.constFind(text);
    // Returning the stored copy lets the caller's own buffer go once its last user drops it.
    if (it != texts.constEnd())
        return *it;
    // The set and the returned string share one buffer, which therefore stays alive as long as the
    // set holds the text.
    texts.insert(text);
    return text;
}

bool OXTextPool::inUse()
{
    return poolInUse != nullptr;
}

QString OXTextPool::shared(const QString &text)
{
    return poolInUse != nullptr ? poolInUse->share(text) : text;
}

void tuneAllocatorForRecords()
{
    // Zero turns off glibc's fast bins, where small freed blocks wait unmerged. Blocks that merge
    // with free neighbours can form whole free pages, which malloc_trim is able to return.
    mallopt(M_MXFAST, 0);
}

namespace {

// 0: no hand-back under way; 1: one under way; 2: one under way and another asked for.
std::atomic_int handingBack{0};

} // namespace

void handBackFreedMemory()
{
    int state = handingBack.load();
    // Raises the state by one, up to 2. A failed exchange reloads `state`, so the test for 2 sees
    // the current value. Of three calls made during a trim, the first moves 1 to 2 and the others
    // return, as the round already asked for covers them.
    do {
        if (state == 2)
            return;
    } while (!handingBack.compare_exchange_weak(state, state + 1));
    // `state` still holds the value before the increment: 0 means this call has to start the task,
    // 1 that a running task will go round again.
    if (state == 1)
        return;
    QThreadPool::globalInstance()->start([] {
        for (;;) {
            malloc_trim(0);
            // The exchange fails if a call raised the state to 2 during the trim. What that call
            // freed may have been missed, so the loop trims once more.
            int expected = 1;
            if (handingBack.compare_exchange_strong(expected, 0))
                return;
            // Set before the next trim begins, so a call that comes during that trim can ask for
            // another round. Calls that still saw 2 are served by the trim about to start.
            handingBack.store(1);
        }
    });
}

namespace {

// A list this long is freed off the GUI thread.
constexpr int FREE_ELSEWHERE_RECORDS = 2000;

} // namespace

// `free` may run after this returns and on another thread, so it has to own what it uses.
// CachedDevicesManager::retire moves its lists and a shared counter into it for that reason.
void freeRecordsWork(int count, std::function<void()> free)
{
    // 1999 records are freed before this returns, on the caller's thread; 2000 go to the pool.
    if (count < FREE_ELSEWHERE_RECORDS) {
        free();
        return;
    }
    QThreadPool::globalInstance()->start([free = std::move(free)] {
        free();
        // Only after the records are gone is there memory to hand back. Short lists skip this
        // step.
        handBackFreedMemory();
    });
}

} // namespace Oxvel
