#pragma once

#include "devicerowitem.h"

#include <QAbstractListModel>
#include <QVector>

// The rows of one device list for QML. Filled once by its creator through addData; afterwards
// only setData changes a row (the remote-access options of a device).
class DeviceListModel : public QAbstractListModel
{
public:
    enum Roles
    {
        DisplayNameRole = Qt::UserRole + 1,
        NodeTypeRole,
        OfflineRole,
        DeviceIconRole,
        InfoRole,
        LastUserNameRole,
        NodeIdRole,
        ManagementOptionsRole,
    };

    DeviceListModel();

    void addData(const DeviceRowItem &item);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<DeviceRowItem> rows;
};
