/*
 * Keeps a flat list of credential rows that only grows, beginning with a "None" row, so row 0
 * exists from construction on. Reads outside the range give an empty row or an invalid QVariant.
 */
#include "credentiallistmodel.h"

#include <QDebug>

CredentialListModel::CredentialListModel()
    : QAbstractListModel(nullptr)
{
    items.append({QStringLiteral("null"), 0, tr("None")});
}

void CredentialListModel::addData(const CredentialRowItem &item)
{
    const int row = items.size();
    // Views must be told of the range before the vector grows. First and last are equal because
    // one row goes in: the first item added after "None" is announced as row 1.
    beginInsertRows(QModelIndex(), row, row);
    items.append(item);
    endInsertRows();
}

CredentialRowItem CredentialListModel::atIndex(const int &index) const
{
    if (index < 0 || index >= items.size()) {
        qWarning() << "Can't find credential with index =" << index;
        return {};
    }
    return items.at(index);
}

int CredentialListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows hang below the invisible root only.
    return parent.isValid() ? 0 : items.size();
}

QVariant CredentialListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= items.size())
        return {};
    const CredentialRowItem &item = items.at(index.row());
    switch (role) {
    case RoleRole:
        return item.role;
    case CredIdRole:
        return item.credId;
    case DisplayNameRole:
        return item.displayName;
    default:
        return {};
    }
}

QHash<int, QByteArray> CredentialListModel::roleNames() const
{
    // These names are how QML delegates reach the roles, so renaming one breaks its bindings.
    return {{RoleRole, "role"}, {CredIdRole, "credId"}, {DisplayNameRole, "displayName"}};
}
