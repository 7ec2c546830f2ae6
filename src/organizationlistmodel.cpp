/*
 * Presents an OrganizationList to Qt views without keeping a copy of its rows: reads go to the
 * attached list, and the list's append signals become the insert notifications that views rely on.
 */
#include "organizationlistmodel.h"

#include "organizationlist.h"

OrganizationListModel::OrganizationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void OrganizationListModel::setList(OrganizationList *list)
{
    beginResetModel();
    // Without this the former list would go on announcing rows to a model that no longer shows it.
    if (m_list != nullptr)
        m_list->disconnect(this);
    m_list = list;
    if (m_list != nullptr) {
        connect(m_list, &OrganizationList::preItemAppended, this, [this]() {
            // Emitted before the item is added, so the size is the new row's index: with 3 items,
            // row 3 is announced.
            const int n = m_list->items().size();
            beginInsertRows(QModelIndex(), n, n);
        });
        connect(m_list, &OrganizationList::postItemAppended, this, [this]() { endInsertRows(); });
    }
    endResetModel();
}

int OrganizationListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_list == nullptr)
        return 0;
    return m_list->items().size();
}

QVariant OrganizationListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_list == nullptr)
        return QVariant();
    const QVector<OrgItem> items = m_list->items();
    if (index.row() < 0 || index.row() >= items.size())
        return QVariant();
    const OrgItem &item = items.at(index.row());
    switch (role) {
    case NameRole:
        return item.name;
    case IdRole:
        return item.id;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> OrganizationListModel::roleNames() const
{
    return {{NameRole, "name"}, {IdRole, "id"}};
}
