#include "cacheddevicesmanager.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

namespace {

template <class Key, class Record>
void replaceEntry(QMap<Key, QList<Record *>> &map, const Key &key, QList<Record *> records)
{
    const auto it = map.find(key);
    if (it != map.end()) {
        // Storing the same list again must not free what it holds.
        for (Record *old : qAsConst(it.value())) {
            if (!records.contains(old))
                delete old;
        }
    }
    map.insert(key, std::move(records));
}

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
{
}

CachedDevicesManager::~CachedDevicesManager()
{
    clear();
}

void CachedDevicesManager::setDevicesForOrg(const qint64 &orgId, QList<Oxvel::OXDevice *> devices)
{
    replaceEntry(orgDevices, orgId, std::move(devices));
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
    clearEntries(orgDevices);
    clearEntries(queryDevices);
}
