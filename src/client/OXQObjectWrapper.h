#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtAlgorithms>

namespace Oxvel {

namespace OXQObjectWrapperRelease {

// One record: its virtual destructor frees what it owns.
template <typename Record>
void release(Record *record)
{
    delete record;
}

// A list or map of records: the container only, every record has a holder of its own.
template <typename Element>
void release(QList<Element> *list)
{
    delete list;
}

template <typename Key, typename Value>
void release(QMap<Key, Value> *map)
{
    delete map;
}

// A list of texts owns its texts.
inline void release(QList<QString *> *texts)
{
    if (texts)
        qDeleteAll(*texts);
    delete texts;
}

} // namespace OXQObjectWrapperRelease

// Holds one API result and frees it when the holder goes. The endpoint clients hand every
// result to a holder and call deleteLater() on it, so the result lives until control returns
// to the event loop that delivered the reply, also across a modal box opened by a receiver.
template <typename T>
class OXQObjectWrapper : public QObject
{
public:
    explicit OXQObjectWrapper(T data)
        : data(data)
    {
    }
    ~OXQObjectWrapper() override { OXQObjectWrapperRelease::release(data); }

private:
    T data;
};

} // namespace Oxvel
