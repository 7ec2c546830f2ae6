#include "logcapture.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace OxvelTest {

namespace {

// Messages can come from any thread (Qt's network and D-Bus threads log too).
QMutex &captureMutex()
{
    static QMutex mutex;
    return mutex;
}

// The innermost live capture; each one knows the capture it was made inside.
LogCapture *&innermost()
{
    static LogCapture *capture = nullptr;
    return capture;
}

} // namespace

LogCapture::LogCapture(Format format)
    : format(format)
{
    // Under the lock, so no message finds the handler installed but the capture not yet there.
    QMutexLocker lock(&captureMutex());
    outer = innermost();
    previous = qInstallMessageHandler(&LogCapture::record);
    innermost() = this;
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex());
    qInstallMessageHandler(previous);
    innermost() = outer;
}

void LogCapture::record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&captureMutex());
        // A capture made inside another one records for both, and the message goes on once,
        // to the handler that was there before the outermost capture.
        for (LogCapture *capture = innermost(); capture != nullptr; capture = capture->outer) {
            if (capture->format == Format::CategoryAndMessage)
                capture->recorded << QString::fromLatin1(context.category ? context.category : "") +
                                         QLatin1Char(' ') + message;
            else
                capture->recorded << message;
            next = capture->previous;
        }
    }
    if (next != nullptr)
        next(type, context, message);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex());
    return recorded;
}

bool LogCapture::contains(const QString &line) const
{
    return count(line) > 0;
}

int LogCapture::count(const QString &line) const
{
    QMutexLocker lock(&captureMutex());
    return int(recorded.count(line));
}

int LogCapture::countContaining(const QStringList &texts) const
{
    QMutexLocker lock(&captureMutex());
    return int(std::count_if(recorded.cbegin(), recorded.cend(), [&texts](const QString &line) {
        return std::any_of(texts.cbegin(), texts.cend(),
                           [&line](const QString &t) { return line.contains(t); });
    }));
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex());
    recorded.clear();
}

} // namespace OxvelTest
