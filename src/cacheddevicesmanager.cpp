#include "cacheddevicesmanager.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "OXHelpers.h"

#include <QSet>

namespace {

template <class Key, class Record>
void clearEntries(QMap<Key, QList<Record *>> &map)
{
    for (const QList<Record *> &records : qAsConst(map))
        qDeleteAll(records);
    map.clear();
}

} // namespace

CachedDevicesManager *CachedDevicesManager::GetInstance()
{
    static CachedDevicesManager instance;
    return &instance;
}

CachedDevicesManager::CachedDevicesManager(QObject *parent)
    : QObject(parent)
    , releasing(std::make_shared<std::atomic_int>(0))
{
}

CachedDevicesManager::~CachedDevicesManager()
{
    // At exit: nothing may be left to the thread pool.
    clearEntries(orgDevices);
    orgRows.clear();
    clearEntries(queryDevices);
}

template <class Key, class Record>
void CachedDevicesManager::retireEntries(QMap<Key, QList<Record *>> &map)
{
    for (const QList<Record *> &records : qAsConst(map))
        retire(QList<Oxvel::OXObject *>(records.cbegin(), records.cend()), {});
    map.clear();
}

template <class Key, class Record>
void CachedDevicesManager::replaceEntry(QMap<Key, QList<Record *>> &map, const Key &key,
                                        QList<Record *> records)
{
    const auto it = map.find(key);
    if (it != map.end()) {
        retire(QList<Oxvel::OXObject *>(it.value().cbegin(), it.value().cend()),
               QList<Oxvel::OXObject *>(records.cbegin(), records.cend()));
    }
    map.insert(key, std::move(records));
}

void CachedDevicesManager::retire(QList<Oxvel::OXObject *> records, QList<Oxvel::OXObject *> kept)
{
    // Storing the same list again must not free what it holds; `kept` is only compared, never
    // read, so it may go before a task that frees elsewhere has run.
    const auto release = [](const QList<Oxvel::OXObject *> &records, const QList<Oxvel::OXObject *> &kept) {
        const QSet<Oxvel::OXObject *> keep(kept.cbegin(), kept.cend());
        for (Oxvel::OXObject *record : records) {
            if (!keep.contains(record))
                delete record;
        }
    };
    // The task holds the count, not the cache, which may be gone at exit before it runs.
    ++*releasing;
    const int count = records.size();
    Oxvel::freeRecordsWork(
        count, [records = std::move(records), kept = std::move(kept), pending = releasing, release] {
            release(records, kept);
            --*pending;
        });
}

void CachedDevicesManager::setDevicesForOrg(const qint64 &orgId, QList<Oxvel::OXDevice *> devices,
                                            DeviceRows rows)
{
    replaceEntry(orgDevices, orgId, std::move(devices));
    if (rows.rows.isEmpty())
        orgRows.remove(orgId);
    else
        orgRows.insert(orgId, std::move(rows));
}

DeviceRows CachedDevicesManager::rowsForOrg(const qint64 &orgId) const
{
    return orgRows.value(orgId);
}

QList<Oxvel::OXDevice *> CachedDevicesManager::getDevicesForOrg(const qint64 &orgId) const
{
    return orgDevices.value(orgId);
}

bool CachedDevicesManager::isContainForOrg(const qint64 &orgId) const
{
    return orgDevices.contains(orgId);
}

void CachedDevicesManager::setDevicesForSearch(const QString &query,
                                               QList<Oxvel::OXDeviceSearchMatch *> devices)
{
    replaceEntry(queryDevices, query, std::move(devices));
}

QList<Oxvel::OXDeviceSearchMatch *> CachedDevicesManager::getDevicesForSearch(const QString &query) const
{
    return queryDevices.value(query);
}

bool CachedDevicesManager::isContainForSearch(const QString &query) const
{
    return queryDevices.contains(query);
}

void CachedDevicesManager::clear()
{
    // Forgotten at once; a long list's memory goes as a replaced one's does, so that signing
    // out of a large fleet does not hold the window.
    retireEntries(orgDevices);
    orgRows.clear();
    retireEntries(queryDevices);
}
