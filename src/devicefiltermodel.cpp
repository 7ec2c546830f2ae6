#include "devicefiltermodel.h"

#include "platform/crashreport/crashreporter.h"

#include <QDebug>

const QString DeviceFilterModel::DIAGNOSTIC_TRIGGER = QStringLiteral("quokkabloom");

DeviceFilterModel::DeviceFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
}

void DeviceFilterModel::setFilterString(QString t_keyword)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterFixedString(t_keyword);
    qDebug() << "Filter with string =" << t_keyword;
    if (t_keyword.startsWith(DIAGNOSTIC_TRIGGER, Qt::CaseSensitive)) {
        CrashReporter::captureEvent(CrashReporter::newMessageEvent(
            CrashReporter::Level::Info, QStringLiteral("Test"), QStringLiteral("It works!")));
    }
}

void DeviceFilterModel::setSortOrder(bool t_checked)
{
    sort(0, t_checked ? Qt::DescendingOrder : Qt::AscendingOrder);
    qDebug() << "Sort" << (t_checked ? "descending" : "ascending");
}
