#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace Oxvel {
class OXDevice;
class OXDeviceSearchMatch;
} // namespace Oxvel

// One row of a device list, for organization devices and search hits alike. It holds copies of
// the texts it shows, so it outlives the API records it was built from.
struct DeviceRowItem
{
    QString displayName;
    QString nodeType;
    bool offline = false;
    QString deviceIcon;
    QString info;
    QString lastUserName;
    int nodeId = 0;
    QStringList managementOptions;

    // The row of one device of an organization's list.
    static DeviceRowItem fromDevice(const Oxvel::OXDevice &device);
    // The row of one search hit: the matched attribute takes the second detail line.
    static DeviceRowItem fromSearchMatch(const Oxvel::OXDeviceSearchMatch &match);
    // The resource URL of the icon of a node class.
    static QString iconForNodeClass(const QString &nodeClass);
};

// The rows of one device list in list order and, when it is known, their order by display name:
// the row indexes, ascending by the names' case-sensitive comparison.
struct DeviceRows
{
    QVector<DeviceRowItem> rows;
    QVector<int> byName;
};
