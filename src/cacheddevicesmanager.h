#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace Oxvel {
class OXDevice;
class OXDeviceSearchMatch;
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

    // Stores the list under the id, releasing a previous list.
    void setDevicesForOrg(const qint64 &orgId, QList<Oxvel::OXDevice *> devices);
    // The stored list, still owned by the cache; an empty list on a miss.
    QList<Oxvel::OXDevice *> getDevicesForOrg(const qint64 &orgId) const;
    bool isContainForOrg(const qint64 &orgId) const;

    // Keyed by the exact, case-sensitive search text.
    void setDevicesForSearch(const QString &query, QList<Oxvel::OXDeviceSearchMatch *> devices);
    QList<Oxvel::OXDeviceSearchMatch *> getDevicesForSearch(const QString &query) const;
    bool isContainForSearch(const QString &query) const;

    // Releases every stored list.
    void clear();

private:
    QMap<qint64, QList<Oxvel::OXDevice *>> orgDevices;
    QMap<QString, QList<Oxvel::OXDeviceSearchMatch *>> queryDevices;
};
