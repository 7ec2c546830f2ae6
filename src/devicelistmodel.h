#pragma once

#include "devicerowitem.h"

#include <QAbstractListModel>
#include <QVector>

// The rows of one device list for QML. Filled once by its creator, row by row through addData or
// all at once through setRows; afterwards only setData changes a row (the remote-access options
// of a device). The rows may be shared with other holders of the same list: a change here
// stays here.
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
    // Every row at once: one reset instead of a signal per row.
    void setRows(QVector<DeviceRowItem> items);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<DeviceRowItem> rows;
};
