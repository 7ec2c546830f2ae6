/*
 * Keeps an append-only list of environments for Qt views, filled from the configured hosts on
 * construction, so a row's index stays the same while addData adds more.
 */
#include "environmentmodel.h"

#include "oxvelconfig.h"

#include <QDebug>

EnvironmentModel::EnvironmentModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The catalogue maps each host to its display name; without it the host is shown.
    for (const QString &host : OxvelConfig::envHosts())
        rows.append({tr(host.toUtf8().constData()), host, true});
}

int EnvironmentModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children below its rows.
    return parent.isValid() ? 0 : rows.size();
}

QVariant EnvironmentModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so this check covers it too.
    if (index.row() < 0 || index.row() >= rows.size())
        return {};
    const EnvRowItem &row = rows.at(index.row());
    switch (role) {
    case DisplayNameRole:
        return row.displayName;
    case UrlRole:
        return row.url;
    case IsProdRole:
        return row.isProd;
    default:
        return {};
    }
}

QHash<int, QByteArray> EnvironmentModel::roleNames() const
{
    return {{DisplayNameRole, "displayName"}, {UrlRole, "url"}};
}

void EnvironmentModel::addData(const EnvRowItem &row)
{
    // Both bounds are the new row's index, 2 when two rows exist, so this must come before the
    // append.
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(row);
    endInsertRows();
}

EnvRowItem EnvironmentModel::atIndex(int index) const
{
    // Out of range, the caller gets a row with an empty url.
    if (index < 0 || index >= rows.size()) {
        qWarning() << "Can't find environment with index =" << index;
        return {};
    }
    return rows.at(index);
}
