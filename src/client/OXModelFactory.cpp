/*
 * Turns a record's class name into objects and list operations through one hash from name to
 * function pointers, built from the generated record list. An entry pairs two ways to construct
 * the class with the list access that casts to its real type, so code that holds only a name can
 * still create, fill, clear and write such lists. An unknown name ends differently by route:
 * creation gives null, making for reading gives a generic OXObject, and list access falls back to
 * QList<OXObject *>.
 */
#include "OXModelFactory.h"

#include "OXHelpers.h"
// Generated from the record tables: the includes of every record the factory knows and
// OXVEL_FOR_EACH_FACTORY_RECORD(X), which applies X to each class name.
#include "OXRecordTypes.h"

#include <QHash>

namespace Oxvel {
namespace detail {
namespace {

template <class T>
struct TypedRecordList
{
    static QList<T *> *of(void *list) { return static_cast<QList<T *> *>(list); }

    // The field is itself a pointer to a list, hence the double pointer and one dereference. A
    // null list pointer comes back as null, while the other functions need a real list.
    static void *list(void *field) { return static_cast<void *>(*static_cast<QList<T *> **>(field)); }

    static void clear(void *list)
    {
        qDeleteAll(*of(list));
        of(list)->clear();
    }

    static void append(void *list, OXObject *record) { of(list)->append(static_cast<T *>(record)); }

    static void write(void *list, QJsonArray &out)
    {
        for (T *element : *of(list)) {
            if (element != nullptr) {
                out.append(element->asJsonObject());
            }
        }
    }

    static constexpr RecordListAccess access{&list, &clear, &append, &write};
};

template <class T>
OXObject *makeDefault()
{
    return new T();
}

template <class T>
OXObject *makeForReading()
{
    return new T(OXForReading());
}

struct RecordType
{
    OXObject *(*make)();
    OXObject *(*makeForReading)();
    const RecordListAccess *listAccess;
};

const QHash<QString, RecordType> &recordTypes()
{
#define OXVEL_RECORD_ENTRY(Class)                                                                            \
    {QStringLiteral(#Class), {&makeDefault<Class>, &makeForReading<Class>, &TypedRecordList<Class>::access}},
    // Built on the first lookup and constant afterwards, so the pointers findType() hands out stay
    // valid.
    static const QHash<QString, RecordType> types{OXVEL_FOR_EACH_FACTORY_RECORD(OXVEL_RECORD_ENTRY)};
#undef OXVEL_RECORD_ENTRY
    return types;
}

const RecordType *findType(const QString &type)
{
    const auto &types = recordTypes();
    const auto it = types.constFind(type);
    return it != types.constEnd() ? &it.value() : nullptr;
}

} // namespace

const RecordListAccess &recordListAccess(const QString &elementType)
{
    const RecordType *known = findType(elementType);
    return known != nullptr ? *known->listAccess : TypedRecordList<OXObject>::access;
}

OXObject *createObject(const QString &type)
{
    const RecordType *known = findType(type);
    return known != nullptr ? known->make() : nullptr;
}

OXObject *makeRecordForReading(const QString &type)
{
    const RecordType *known = findType(type);
    return known != nullptr ? known->makeForReading() : new OXObject();
}

} // namespace detail

void *create(QString type)
{
    return static_cast<void *>(detail::createObject(type));
}

void *create(QString json, QString type)
{
    // A prefix test: the json text is not read here, and the result is no OXObject, so it must not
    // go through createRecord().
    if (type.startsWith(QLatin1String("QString"))) {
        return static_cast<void *>(new QString());
    }
    OXObject *record = detail::createObject(type);
    if (record == nullptr) {
        return nullptr;
    }
    return static_cast<void *>(record->fromJson(json));
}

} // namespace Oxvel
