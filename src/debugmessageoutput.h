#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The one Qt message handler of the process: every message goes to standard error and to the
// day's log file in the application data folder, whose files of ten or more days are deleted.
void debugMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message);

// The clock the handler reads the local time from; null restores the system clock. Tests set
// one to place messages on either side of midnight or at the age limit.
using LogClock = QDateTime (*)();
void setLogClock(LogClock clock);
