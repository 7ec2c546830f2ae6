#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace Oxvel {

// The tag of the constructor a reader uses right before it calls fromJsonObject: the record's
// nested records are then made by reading, and fromJsonObject gives the default record to
// those that reading left without one.
struct OXForReading
{
};

// The base of every API record, and on its own the generic record: a raw JSON object that
// stands for values without a record class of their own (free-form map values, non-object
// values of record fields, record names the factory does not know).
//
// Records own raw pointers, so they are never copied or assigned; a copy goes through JSON
// text (asJson, then fromJson into a new record).
class OXObject
{
public:
    OXObject();
    explicit OXObject(OXForReading);
    OXObject(const OXObject &) = delete;
    OXObject &operator=(const OXObject &) = delete;

    // The order of these six is the order of the virtual slots every record overrides.
    virtual QJsonObject asJsonObject() const;
    virtual ~OXObject();
    // The generic record parses into a NEW generic record, owned by the caller; the
    // receiver stays as it was.
    virtual OXObject *fromJson(QString jsonString);
    virtual void fromJsonObject(QJsonObject json);
    // Compact text of the stored object; a null string when none is stored.
    virtual QString asJson() const;
    virtual bool isSet() const;

private:
    // The stored object, null until fromJsonObject stores one. A record read while a text pool
    // is in use (a copy kept for long) stores it as compact JSON text instead: a few bytes of
    // its own rather than an object that shares the reply's and keeps its memory from being
    // handed back.
    QJsonObject *jsonObject;
    QByteArray compact;
};

// Fills the field at `value` from `obj`. `type` selects the conversion ("bool", "qint32",
// "qint64", "float", "double", "QString", "QDateTime", "QDate", "QByteArray", a record name
// starting with "OX", or "QList"/"QMap"); `complexType` names the record or element type.
void setValue(void *value, QJsonValue obj, QString type, QString complexType);

// Writes the value at `value` under `name` into `output` ("OX..." records with a null name
// merge their keys into `output`).
void toJsonValue(QString name, void *value, QJsonObject &output, QString type);

// `value` is the record's real container converted to these types; `innerType` says what it
// really holds, and the writers only ever reach the elements through that real type.
void toJsonArray(QList<void *> *value, QJsonObject &output, QString innerName, QString innerType);
void toJsonMap(QMap<QString, void *> *value, QJsonObject &output, QString innerName, QString innerType);

QString stringValue(int value);
QString stringValue(bool value);

// ---- shared by the generated record classes --------------------------------------------

// The top-level object of `text`: its UTF-8 bytes up to the first NUL, parsed as JSON; an
// empty object when that is not a JSON object.
QJsonObject parseJsonObject(const QString &text);
// The object as indented JSON text.
QString indentedJson(const QJsonObject &object);
// The members of `object` whose keys `known` does not hold (exact, case-sensitive).
QJsonObject extraKeys(const QJsonObject &object, const QSet<QString> &known);

// While a text pool is in use on a thread, the texts that reading stores there share one copy
// of each distinct text: a long list of records repeats the same class, organization, policy
// and system names thousands of times. The texts read are the same either way.
class OXTextPool
{
public:
    OXTextPool() = default;
    OXTextPool(const OXTextPool &) = delete;
    OXTextPool &operator=(const OXTextPool &) = delete;

    // Makes the pool the one reading uses on this thread until the Use goes.
    class Use
    {
    public:
        explicit Use(OXTextPool &pool);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        OXTextPool *previous;
    };

    // The text itself, or the pool's earlier copy of an equal one.
    QString share(const QString &text);
    // Forgets the pool's copies (the records keep theirs).
    void clear() { texts.clear(); }
    // The text through the pool in use on this thread, if any.
    static QString shared(const QString &text);
    static bool inUse();

private:
    QSet<QString> texts;
};

// Turns the allocator's fast bins off for the whole process (called first in main). Records
// are small objects made and freed by the hundred thousand: keeping freed chunks in fast bins
// and consolidating them later cost more than reusing them at once.
void tuneAllocatorForRecords();

// Gives the pages that freed memory left in the allocator's arenas back to the system, on a
// thread of the global pool; a call while one is under way asks for one more after it. Call it
// once a long list has been freed: the allocator keeps what each thread freed resident in that
// thread's arena, and a long list is read and freed by many threads.
void handBackFreedMemory();

// Runs `free`, which frees `count` owned records nobody touches any more: at once for a short
// list; for a long one (hundreds of thousands of small allocations) by one task on the global
// pool, not the GUI thread, which then hands the freed pages back. One task: several would
// fight over the allocator's locks.
void freeRecordsWork(int count, std::function<void()> free);

// Frees the owned elements of a list or map of pointers, then the container.
template <class Container>
void deleteOwned(Container *container)
{
    if (container != nullptr) {
        qDeleteAll(*container);
        delete container;
    }
}

} // namespace Oxvel
