#pragma once

#include <QSortFilterProxyModel>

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

    // The text that makes the filter send a diagnostic message to the crash-reporting service.
    static const QString DIAGNOSTIC_TRIGGER;
};
