#include "debugmessageoutput.h"

#include "OXTextLimits.h"
#include "platform/privatefiles/privatefiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <atomic>
#include <cstdio>

namespace {

constexpr int kLogAgeLimitDays = 10;

std::atomic<LogClock> logClock{nullptr};

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtInfoMsg:
        return "Info";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Critical";
    case QtFatalMsg:
        return "Fatal";
    }
    return "Debug";
}

// Deletes the plain files of the folder last modified at or before the age limit. Folders
// (the crash logs) and hidden entries (the crash-reporting database) stay.
void purgeOldLogs(const QDir &folder, const QDateTime &now)
{
    const QDateTime limit = now.addDays(-kLogAgeLimitDays);
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo &file : files) {
        if (file.lastModified() <= limit)
            qDebug() << QFile::remove(file.absoluteFilePath());
    }
}

} // namespace

void setLogClock(LogClock clock)
{
    logClock.store(clock);
}

void debugMessageOutput(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message may carry a whole answer of the service: a few KB of it and its length are kept.
    const QString msg = Oxvel::OXTextLimits::logged(message);
    const QByteArray localMsg = msg.toLocal8Bit();
    const QString file = context.file ? QString::fromLocal8Bit(context.file) : QString();
    const LogClock clock = logClock.load();
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QByteArray timestamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLocal8Bit();
    const char *level = levelWord(type);

    std::fprintf(stderr, "%s %s: %s (%s:%u)\n", timestamp.constData(), level, localMsg.constData(),
                 file.toLocal8Bit().constData(), static_cast<unsigned>(context.line));

    const QString position = QStringLiteral("(%1:%2)").arg(file).arg(context.line);

    const QString folderPath = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The log holds request URLs and answers of the service: the folder and the file are the
    // user's alone.
    PrivateFiles::makeFolder(folderPath);
    const QDir folder(folderPath);

    const QString logPath =
        QStringLiteral("%1/%2 %3.log")
            .arg(folderPath, now.toString(QStringLiteral("yyyyMMdd")), QCoreApplication::applicationName());

    // The messages raised from here on (deletion outcomes, the open failure) do not re-enter
    // the handler: Qt prints them on standard error only, so the log file never holds them.
    purgeOldLogs(folder, now);

    QFile logFile(logPath);
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "Can't open log file:" << logPath;
        return;
    }
    PrivateFiles::restrict(logFile);
    QTextStream stream(&logFile);
    stream << QString::fromLocal8Bit(timestamp) << ' ' << level << ": " << msg << ' ' << position << Qt::endl;
}
