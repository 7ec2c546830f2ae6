// A small program that installs the crash-log writer with the folder given on its command line
// and then crashes the way its first argument names. Its callback prints what it is told.
#include "qorCrashReport.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

void printResult(const QString &logPath, bool written)
{
    std::printf("callback written=%d path=%s\n", written ? 1 : 0, logPath.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Each trigger is a function of its own, so that the log can name it.
volatile int stopAt = -1;

__attribute__((noinline)) void crashByNullWrite()
{
    volatile int *volatile target = nullptr;
    *target = 1;
}

__attribute__((noinline)) int crashByDivision()
{
    volatile int numerator = 7;
    volatile int zero = 0;
    return numerator / zero;
}

__attribute__((noinline)) void crashByAbort()
{
    std::abort();
}

// Runs until the thread's stack is exhausted; the array keeps each frame large.
__attribute__((noinline)) int recurseForever(int depth)
{
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == stopAt)
        return frame[0];
    return recurseForever(depth + 1) + frame[0];
}

// A signal sent from outside carries code 0 (SI_USER).
__attribute__((noinline)) void crashBySentFpe()
{
    ::kill(::getpid(), SIGFPE);
    stopAt = 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList arguments = [argc, argv] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list.append(QString::fromLocal8Bit(argv[i]));
        return list;
    }();
    if (qorCrashReport::isHelperInvocation(arguments))
        return qorCrashReport::runHelper(argc, argv, printResult);
    if (argc != 3) {
        std::fputs("usage: crashtarget <trigger> <crash-log folder>\n", stderr);
        return 2;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Crash Target"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.7.1"));
    qorCrashReport::setSignalHandler(arguments.at(2), printResult);

    const QString trigger = arguments.at(1);
    if (trigger == QLatin1String("null-write"))
        crashByNullWrite();
    else if (trigger == QLatin1String("division"))
        return crashByDivision();
    else if (trigger == QLatin1String("abort"))
        crashByAbort();
    else if (trigger == QLatin1String("recursion"))
        return recurseForever(0);
    else if (trigger == QLatin1String("sent-fpe"))
        crashBySentFpe();
    std::fputs("no crash\n", stderr);
    return 3;
}
