#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The remote-access options of a device as the main window tests them: the service's values
// in their order, "oxvel_connect" (any letter case) written "oxvelconnect", each value once.
namespace ManagementOptions {

QStringList normalized(const QStringList &options);
// The same for the list an endpoint client delivers (null entries are skipped).
QStringList normalized(const QList<QString *> *options);

} // namespace ManagementOptions
