// P4: a cold start of the application to its "QML is loaded" line, against the floor program
// (a bare QQmlApplicationEngine window with the same QML modules). Each iteration starts the
// program afresh in a profile and temporary folder of its own (so the single-instance guard
// never meets another instance), times it to the line and ends it. Needs an X display
// (scripts/bench runs it under Xvfb).
#include "benchsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "testsupport/ipcleftovers.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kTimeoutMs = 30000;

// Milliseconds from the start of the program to its first "QML is loaded", or -1. The profile
// (home, XDG folders, temporary folder) is the program's own for the whole figure.
double launchToQmlLoaded(const QString &program, const QString &root, QString &error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        env.insert(QString::fromLatin1(name), root);
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    process.start(program, QStringList());
    double elapsed = -1;
    while (elapsed < 0 && clock.elapsed() < kTimeoutMs) {
        if (!process.waitForReadyRead(100) && process.state() == QProcess::NotRunning)
            break;
        output += process.readAll();
        if (output.contains("QML is loaded"))
            elapsed = double(clock.nsecsElapsed()) / 1e6;
    }
    if (elapsed < 0)
        error = QStringLiteral("%1 did not report \"QML is loaded\": %2")
                    .arg(program, QString::fromLocal8Bit(output.right(400)));
    process.kill();
    process.waitForFinished(kTimeoutMs);
    // The killed instance leaves its single-instance objects in the kernel.
    OxvelTest::removeIpcLeftovers(root);
    return elapsed;
}

// An ordinary start: not the first one ever, so the disk caches of the QML engine and of the
// graphics stack hold what an earlier run left (one untimed start fills them). With
// firstStart, every start gets an empty profile, as the very first start after installing.
void startUp(benchmark::State &state, const char *program, bool firstStart)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    auto profile = std::make_unique<QTemporaryDir>();
    QString error;
    if (!firstStart && launchToQmlLoaded(QString::fromLocal8Bit(program), profile->path(), error) < 0) {
        state.SkipWithError(error.toLocal8Bit().constData());
        return;
    }
    for (auto _ : state) {
        if (firstStart)
            profile = std::make_unique<QTemporaryDir>();
        const double ms = launchToQmlLoaded(QString::fromLocal8Bit(program), profile->path(), error);
        if (ms < 0) {
            state.SkipWithError(error.toLocal8Bit().constData());
            break;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // "--launches=N" (default 10): how many starts each figure averages.
    const QList<int> given = OxvelBench::takeIntegers(argc, argv, "--launches=");
    const int launches = given.isEmpty() ? 10 : given.first();
    QCoreApplication app(argc, argv);
    struct Figure
    {
        const char *name;
        const char *program;
        bool firstStart;
    };
    for (const Figure &figure :
         {Figure{"P4_floor_qml", OXVEL_QMLFLOOR_BINARY, false}, Figure{"P4_app", OXVEL_APP_BINARY, false},
          Figure{"P4_first_floor_qml", OXVEL_QMLFLOOR_BINARY, true},
          Figure{"P4_first_app", OXVEL_APP_BINARY, true}}) {
        benchmark::RegisterBenchmark(figure.name, startUp, figure.program, figure.firstStart)
            ->UseManualTime()
            ->Iterations(launches)
            ->Unit(benchmark::kMillisecond);
    }
    return OxvelBench::runRegistered(argc, argv);
}
