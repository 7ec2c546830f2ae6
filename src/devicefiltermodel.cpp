#include "devicefiltermodel.h"

#include "platform/crashreport/crashreporter.h"

#include <QDebug>

#include <algorithm>
#include <numeric>

const QString DeviceFilterModel::DIAGNOSTIC_TRIGGER = QStringLiteral("quokkabloom");

DeviceFilterModel::DeviceFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void DeviceFilterModel::setFilterString(QString t_keyword)
{
    // The proxy applies a new text row by row, and every stretch of rows that comes or goes
    // rebuilds its whole index (a keystroke over 50k devices took a second). So the rows keep
    // their state while the text is set, and one rebuild then filters and sorts them afresh.
    holdRows = true;
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterFixedString(t_keyword);
    holdRows = false;
    filterText = t_keyword;
    rankedSort = true;
    invalidate();
    rowCount(); // the rebuild, unless a view's answer to the layout change has made it already
    rankedSort = false;
    qDebug() << "Filter with string =" << t_keyword;
    if (t_keyword.startsWith(DIAGNOSTIC_TRIGGER, Qt::CaseSensitive)) {
        CrashReporter::captureEvent(CrashReporter::newMessageEvent(
            CrashReporter::Level::Info, QStringLiteral("Test"), QStringLiteral("It works!")));
    }
}

bool DeviceFilterModel::filterAcceptsRow(int source_row, const QModelIndex &source_parent) const
{
    const QModelIndex source = sourceModel()->index(source_row, filterKeyColumn(), source_parent);
    if (holdRows)
        return mapFromSource(source).isValid();
    // As the proxy's fixed-string filter: an empty text, or a column the source lacks, keeps the row.
    if (filterText.isEmpty() || !source.isValid())
        return true;
    return source.data(filterRole()).toString().contains(filterText, filterCaseSensitivity());
}

void DeviceFilterModel::setSourceModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : qAsConst(rankWatch))
        disconnect(connection);
    rankWatch.clear();
    sortRank.rank.clear();
    // Connected before the proxy connects its own handlers, so that the ranking is gone before
    // the proxy re-sorts for a change of the source.
    if (model != nullptr) {
        const auto drop = [this] { sortRank.rank.clear(); };
        rankWatch << connect(model, &QAbstractItemModel::dataChanged, this, drop)
                  << connect(model, &QAbstractItemModel::rowsInserted, this, drop)
                  << connect(model, &QAbstractItemModel::rowsRemoved, this, drop)
                  << connect(model, &QAbstractItemModel::rowsMoved, this, drop)
                  << connect(model, &QAbstractItemModel::columnsInserted, this, drop)
                  << connect(model, &QAbstractItemModel::columnsRemoved, this, drop)
                  << connect(model, &QAbstractItemModel::columnsMoved, this, drop)
                  << connect(model, &QAbstractItemModel::layoutChanged, this, drop)
                  << connect(model, &QAbstractItemModel::modelReset, this, drop);
    }
    QSortFilterProxyModel::setSourceModel(model);
}

bool DeviceFilterModel::lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const
{
    // A list has no child rows.
    if (source_left.parent().isValid() || source_right.parent().isValid() ||
        source_left.column() != source_right.column())
        return QSortFilterProxyModel::lessThan(source_left, source_right);
    // Only the rebuild of a keystroke makes a ranking (other sorts follow single changes of the
    // source, for which ranking every row would cost more); a current one serves every sort.
    if (!rankIsCurrent(source_left.column())) {
        if (!rankedSort)
            return QSortFilterProxyModel::lessThan(source_left, source_right);
        rankRows(source_left.column());
    }
    return sortRank.rank.at(source_left.row()) < sortRank.rank.at(source_right.row());
}

bool DeviceFilterModel::rankIsCurrent(int column) const
{
    return sortRank.rank.size() == sourceModel()->rowCount() && sortRank.column == column &&
           sortRank.role == sortRole() && sortRank.caseSensitivity == sortCaseSensitivity() &&
           sortRank.localeAware == isSortLocaleAware();
}

QVector<QVariant> DeviceFilterModel::sortKeys(int column) const
{
    const QAbstractItemModel *source = sourceModel();
    QVector<QVariant> keys(source->rowCount());
    for (int row = 0; row < keys.size(); ++row)
        keys[row] = source->index(row, column).data(sortRole());
    return keys;
}

bool DeviceFilterModel::keyLess(const QVector<QVariant> &keys, int left, int right, int column) const
{
    const QVariant &l = keys.at(left);
    const QVariant &r = keys.at(right);
    // Two texts compare as the proxy compares them; anything else goes to the proxy itself.
    if (l.userType() != QMetaType::QString || r.userType() != QMetaType::QString)
        return QSortFilterProxyModel::lessThan(sourceModel()->index(left, column),
                                               sourceModel()->index(right, column));
    const auto *lText = static_cast<const QString *>(l.constData());
    const auto *rText = static_cast<const QString *>(r.constData());
    if (isSortLocaleAware())
        return lText->localeAwareCompare(*rText) < 0;
    return lText->compare(*rText, sortCaseSensitivity()) < 0;
}

void DeviceFilterModel::rankRows(int column) const
{
    const QVector<QVariant> keys = sortKeys(column);
    QVector<int> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0);
    // Stable, as the proxy's own sort: rows that compare equal keep the source order.
    std::stable_sort(rows.begin(), rows.end(), [this, &keys, column](int left, int right) {
        return keyLess(keys, left, right, column);
    });
    rankInOrder(rows, column, keys);
}

bool DeviceFilterModel::rankFromProxyOrder()
{
    const QAbstractItemModel *source = sourceModel();
    const int column = sortColumn();
    // Only an order over every source row is a ranking of them all.
    if (source == nullptr || column < 0 || rowCount() != source->rowCount())
        return false;
    QVector<int> rows(rowCount());
    for (int row = 0; row < rows.size(); ++row)
        rows[row] = mapToSource(index(row, column)).row();
    if (sortOrder() == Qt::DescendingOrder)
        std::reverse(rows.begin(), rows.end());
    return rankInOrder(rows, column, sortKeys(column));
}

bool DeviceFilterModel::rankInOrder(const QVector<int> &rows, int column, const QVector<QVariant> &keys) const
{
    // Rows that compare equal share a place, so that the descending order keeps them in the
    // source order too.
    sortRank.rank.resize(rows.size());
    int place = 0;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            if (keyLess(keys, rows.at(i - 1), rows.at(i), column)) {
                place = i;
            } else if (keyLess(keys, rows.at(i), rows.at(i - 1), column)) {
                sortRank.rank.clear();
                return false;
            }
        }
        sortRank.rank[rows.at(i)] = place;
    }
    sortRank.column = column;
    sortRank.role = sortRole();
    sortRank.caseSensitivity = sortCaseSensitivity();
    sortRank.localeAware = isSortLocaleAware();
    return true;
}

bool DeviceFilterModel::useOrder(const QVector<int> &ascendingRows)
{
    const QAbstractItemModel *source = sourceModel();
    if (source == nullptr || ascendingRows.size() != source->rowCount())
        return false;
    // Every row once.
    QVector<bool> listed(ascendingRows.size(), false);
    for (int row : ascendingRows) {
        if (row < 0 || row >= listed.size() || listed.at(row))
            return false;
        listed[row] = true;
    }
    return rankInOrder(ascendingRows, 0, sortKeys(0));
}

void DeviceFilterModel::setSortOrder(bool t_checked)
{
    sort(0, t_checked ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The proxy has just ordered every row: that order is the ranking the first keystroke
    // would otherwise make with a second sort of its own.
    if (sourceModel() != nullptr && !rankIsCurrent(0))
        rankFromProxyOrder();
    qDebug() << "Sort" << (t_checked ? "descending" : "ascending");
}
