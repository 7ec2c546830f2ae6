#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QVariant>
#include <QVector>

// Sorts and filters a DeviceListModel for the device list view.
class DeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DeviceFilterModel(QObject *parent = nullptr);

    // Case-insensitive fixed-text filter on the filter role; an empty text shows every row.
    Q_INVOKABLE void setFilterString(QString t_keyword);
    // Descending when checked, else ascending.
    Q_INVOKABLE void setSortOrder(bool t_checked);

    void setSourceModel(QAbstractItemModel *sourceModel) override;
    // An order of every source row by the sort role, ascending, that the creator already has:
    // the sorts that follow read it instead of comparing texts. Ignored (false) unless it is an
    // ascending order of all the source's rows under the current sort settings, in column 0.
    bool useOrder(const QVector<int> &ascendingRows);

    // The text that makes the filter send a diagnostic message to the crash-reporting service.
    static const QString DIAGNOSTIC_TRIGGER;

protected:
    bool filterAcceptsRow(int source_row, const QModelIndex &source_parent) const override;
    // The proxy's own order, read from a ranking of all source rows (see sortRank).
    bool lessThan(const QModelIndex &source_left, const QModelIndex &source_right) const override;

private:
    // The text of the last setFilterString, which filterAcceptsRow compares without the
    // proxy's regular-expression machinery (a copy of it per row). The model is only ever
    // filtered through setFilterString.
    QString filterText;
    // Set while setFilterString hands the proxy its new text: every row then keeps its state.
    bool holdRows = false;

    // The place of every source row in the proxy's order over all rows: given by the creator
    // (useOrder), taken from the proxy's own order when a sort has just ordered every row, else
    // made by the proxy's comparison at the first keystroke after the rows, their texts or the
    // sort settings changed. A sort (a keystroke re-sorts the rows its text leaves) then compares
    // two numbers instead of two texts fetched through the source model.
    struct SortRank
    {
        QVector<int> rank;
        int column = -1;
        int role = -1;
        Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
        bool localeAware = false;
    };
    mutable SortRank sortRank;
    bool rankedSort = false;
    QList<QMetaObject::Connection> rankWatch;
    bool rankIsCurrent(int column) const;
    void rankRows(int column) const;
    // The ranking read off the proxy's order; false when that order does not hold every row.
    bool rankFromProxyOrder();
    // The ranking of the source rows listed in ascending order; false (and no ranking) when
    // two neighbours are out of order. `keys` are the rows' sort texts (sortKeys).
    bool rankInOrder(const QVector<int> &rows, int column, const QVector<QVariant> &keys) const;
    // Every source row's value of the sort role, fetched once for the comparisons of a ranking.
    QVector<QVariant> sortKeys(int column) const;
    // The proxy's comparison of two source rows, on their keys.
    bool keyLess(const QVector<QVariant> &keys, int left, int right, int column) const;
};
