#pragma once

#include "devicerowitem.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace Oxvel {
class OXDevice;
class OXDeviceSearchMatch;
class OXObject;
} // namespace Oxvel

// The last device list of every organization and the last hit list of every search text, so
// that a list comes back at once while the service's fresh answer is on its way. The cache
// owns the stored lists and their records (private copies made by the callers). It belongs to
// one signed-in account: the dashboard empties it whenever the session ends or changes.
class CachedDevicesManager : public QObject
{
    Q_OBJECT
public:
    static CachedDevicesManager *GetInstance();

    explicit CachedDevicesManager(QObject *parent = nullptr);
    ~CachedDevicesManager() override;

    // Stores the list under the id, releasing a previous list. `rows` are what the list shows
    // as, if the caller has them: kept with the list and dropped with it.
    void setDevicesForOrg(const qint64 &orgId, QList<Oxvel::OXDevice *> devices, DeviceRows rows = {});
    // The stored list, still owned by the cache; an empty list on a miss.
    QList<Oxvel::OXDevice *> getDevicesForOrg(const qint64 &orgId) const;
    bool isContainForOrg(const qint64 &orgId) const;
    // The rows stored with the organization's list; none when it was stored without them.
    DeviceRows rowsForOrg(const qint64 &orgId) const;

    // Keyed by the exact, case-sensitive search text.
    void setDevicesForSearch(const QString &query, QList<Oxvel::OXDeviceSearchMatch *> devices);
    QList<Oxvel::OXDeviceSearchMatch *> getDevicesForSearch(const QString &query) const;
    bool isContainForSearch(const QString &query) const;

    // Forgets every stored list at once; a long one is freed on the thread pool.
    void clear();
    // Whether records of replaced lists are still being released.
    bool isReleasing() const { return *releasing > 0; }

private:
    // Frees the records of a replaced list but those kept in its successor; a long one goes on
    // the thread pool: freeing a list of 50,000 devices on the GUI thread held the window up
    // for seconds.
    void retire(QList<Oxvel::OXObject *> records, QList<Oxvel::OXObject *> kept);

    template <class Key, class Record>
    void retireEntries(QMap<Key, QList<Record *>> &map);
    template <class Key, class Record>
    void replaceEntry(QMap<Key, QList<Record *>> &map, const Key &key, QList<Record *> records);

    QMap<qint64, QList<Oxvel::OXDevice *>> orgDevices;
    QMap<qint64, DeviceRows> orgRows;
    QMap<QString, QList<Oxvel::OXDeviceSearchMatch *>> queryDevices;
    // Replaced lists still being freed.
    std::shared_ptr<std::atomic_int> releasing;
};
