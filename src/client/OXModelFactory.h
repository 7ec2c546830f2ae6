#pragma once

#include <QJsonArray>
#include <QString>

namespace Oxvel {

class OXObject;

// A new, empty record of the named type, owned by the caller; null for any name that is not
// a record class (compared exactly). The pointer is the record's OXObject address: convert
// it to OXObject* first and down-cast from there (createRecord does both).
void *create(QString type);
// For a type starting with "QString" a new empty QString; otherwise the record of
// create(type) filled through its fromJson(json), or null for an unknown name.
void *create(QString json, QString type);

// The typed form of create(json, type) for callers that know the class they asked for.
template <class T>
T *createRecord(const QString &json, const QString &type)
{
    return static_cast<T *>(static_cast<OXObject *>(create(json, type)));
}

namespace detail {

// A list of records of one class is held as QList<T*> for the class T that its element
// type name stands for (QList<OXObject*> for a name without a class). The JSON helpers
// reach such a list only through these functions, which cast to that real type.
struct RecordListAccess
{
    // `field` is the address of the record's list pointer; gives the list itself.
    void *(*list)(void *field);
    void (*clear)(void *list);
    // `record` was made by makeRecordForReading() for the same name, so it is of the list's class.
    void (*append)(void *list, OXObject *record);
    // The asJsonObject() of every non-null element, in list order.
    void (*write)(void *list, QJsonArray &out);
};

const RecordListAccess &recordListAccess(const QString &elementType);

// A new record of the named type made for reading (see OXForReading), or a new generic record
// when the factory has no class for the name; its caller calls fromJsonObject next.
OXObject *makeRecordForReading(const QString &type);
// create(type) as a record pointer; null for names without a class.
OXObject *createObject(const QString &type);

} // namespace detail
} // namespace Oxvel
