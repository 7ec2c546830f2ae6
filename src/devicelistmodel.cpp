/*
 * Serves a vector of prepared device rows to QML views, one role per field of DeviceRowItem. Rows
 * come in through an append or a whole replacement, each bracketed by the begin and end calls that
 * keep views and a proxy in step. Reads and edits both switch on the role, so a new role needs a
 * case in each of them and an entry in the role names.
 */
#include "devicelistmodel.h"

DeviceListModel::DeviceListModel()
    : QAbstractListModel(nullptr)
{
}

void DeviceListModel::addData(const DeviceRowItem &item)
{
    // The size before the append is the new row's index: with 3 rows, first and last are both 3.
    const int n = rows.size();
    beginInsertRows(QModelIndex(), n, n);
    rows.append(item);
    endInsertRows();
}

void DeviceListModel::setRows(QVector<DeviceRowItem> items)
{
    // The vector may change only between these two calls; views drop their indexes at the reset.
    beginResetModel();
    rows = std::move(items);
    endResetModel();
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: items have no children.
    if (parent.isValid())
        return 0;
    return rows.size();
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so it ends here too.
    if (index.row() < 0 || index.row() >= rows.size())
        return QVariant();
    const DeviceRowItem &row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        return row.displayName;
    case NodeTypeRole:
        return row.nodeType;
    case OfflineRole:
        return row.offline;
    case DeviceIconRole:
        return row.deviceIcon;
    case InfoRole:
        return row.info;
    case LastUserNameRole:
        return row.lastUserName;
    case NodeIdRole:
        return row.nodeId;
    case ManagementOptionsRole:
        return row.managementOptions;
    default:
        return QVariant();
    }
}

bool DeviceListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An index of a proxy is refused, since its row number may mean another device here; map it to
    // the source first.
    if (!index.isValid() || index.model() != this || index.row() >= rows.size())
        return false;
    DeviceRowItem row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        row.displayName = value.toString();
        break;
    case NodeTypeRole:
        row.nodeType = value.toString();
        break;
    case OfflineRole:
        row.offline = value.toBool();
        break;
    case DeviceIconRole:
        row.deviceIcon = value.toString();
        break;
    case InfoRole:
        row.info = value.toString();
        break;
    case LastUserNameRole:
        row.lastUserName = value.toString();
        break;
    case NodeIdRole:
        row.nodeId = value.toInt();
        break;
    case ManagementOptionsRole:
        row.managementOptions = value.toStringList();
        break;
    default:
        break;
    }
    // Non-const access detaches a vector shared with other holders before the write.
    rows[index.row()] = row;
    // With no role list, views take every role as changed.
    emit dataChanged(index, index);
    return true;
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {
        {DisplayNameRole, "displayName"},
        {NodeTypeRole, "nodeType"},
        {OfflineRole, "offline"},
        {DeviceIconRole, "deviceIcon"},
        {InfoRole, "info"},
        {LastUserNameRole, "lastUserName"},
        {NodeIdRole, "nodeId"},
        {ManagementOptionsRole, "managementOptions"},
    };
}
