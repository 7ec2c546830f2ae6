// P7: the resident memory that a download adds at its peak, against the size of the package.
// The package goes to the Downloads folder as it arrives, so what the process holds meanwhile
// must not grow with the package. The service runs in a child process (this program started
// with --serve=), so its own copy of the package is not counted; the Downloads folder is a
// temporary one.
#include "benchsupport.h"

#include "fakeservice.h"
#include "httpdownload.h"
#include "oxusersession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstring>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const QByteArray packagePath = "/files/package.bin";

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
double statusBytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() * 1024;
    }
    return 0;
}

// Starts the peak (VmHWM) afresh from the present resident size.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The child: the fake service with a package of this many MiB, its port on standard output.
int serve(int argc, char **argv, int mib)
{
    QCoreApplication app(argc, argv);
    OxvelTest::FakeService service;
    service.addFile(packagePath, OxvelTest::FakeFile{QByteArray(mib * kMiB, 'p')});
    if (!service.start())
        return 1;
    QTextStream(stdout) << service.port() << Qt::endl;
    return app.exec();
}

void downloadPeak(benchmark::State &state, int mib)
{
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve=%1").arg(mib)});
    if (!server.waitForReadyRead(60000)) {
        state.SkipWithError("the service did not start");
        return;
    }
    const QString base =
        QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(server.readLine().trimmed()));
    OXUserSession::GetInstance()->setEnvironment(base, true);

    HttpDownload download;
    QEventLoop loop;
    QString saved;
    QString error;
    QObject::connect(&download, &HttpDownload::onReady, &loop, [&](const QString &file) {
        saved = file;
        loop.quit();
    });
    QObject::connect(&download, &HttpDownload::onError, &loop, [&](const QString &text) {
        error = text;
        loop.quit();
    });
    double added = 0;
    bool peakReset = true;
    for (auto _ : state) {
        peakReset = resetPeak();
        const double before = statusBytes("VmRSS:");
        download.getData(base + QString::fromLatin1(packagePath));
        loop.exec();
        added = statusBytes("VmHWM:") - before;
    }
    server.terminate();
    server.waitForFinished();
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    else if (QFileInfo(saved).size() != mib * kMiB)
        state.SkipWithError("the saved package has the wrong size");
    else if (!peakReset)
        state.SkipWithError("the peak of resident memory cannot be reset here");
    QFile::remove(saved);
    state.counters["package_bytes"] = double(mib * kMiB);
    state.counters["peak_added_bytes"] = added;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--serve=", 8) == 0)
            return serve(argc, argv, std::atoi(argv[i] + 8));
    }
    // The session's settings and the Downloads folder live in a home of their own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    // Sizes in MiB.
    return OxvelBench::runBenchmarks(argc, argv, {256}, [](const QList<int> &sizes) {
        for (int mib : sizes) {
            const std::string name = "P7_download_peak/" + std::to_string(mib);
            benchmark::RegisterBenchmark(name.c_str(), downloadPeak, mib)->Iterations(1);
        }
    });
}
