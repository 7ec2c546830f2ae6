// P6: the real Dashboard against the fake service, run as a program of its own with generated
// devices, while a 5 ms heartbeat timer runs on the GUI thread: the longest stall of that
// heartbeat while the organization loads, reloads and is filtered, the time from the reply's
// arrival until its rows are shown, the peak resident memory of the process, and what stays
// resident once the reload's freed memory has gone (shown beside the peak's limit).
//
// The reply's arrival is the time a plain GET of the same list takes in this process (measured
// first, alone): the dashboard's time from its request to its rows, less that.
#include "benchsupport.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "oxusersession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <functional>

namespace {

// The longest gap between two ticks of a 5 ms timer, over what runs between reset() calls.
class Heartbeat
{
public:
    Heartbeat()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { longest = qMax(longest, sinceTick.restart()); });
        sinceTick.start();
        timer.start();
    }
    void reset()
    {
        longest = 0;
        sinceTick.restart();
    }
    qint64 longestStall() const { return qMax(longest, sinceTick.elapsed()); }

private:
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
};

// Turns the event loop until done() holds (false after the time limit).
bool waitFor(const std::function<bool()> &done, int limitMs = 120000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Turns the event loop for ms milliseconds.
void idle(int ms)
{
    QElapsedTimer waited;
    waited.start();
    waitFor([&waited, ms] { return waited.elapsed() >= ms; });
}

// A line of /proc/self/status in KiB ("VmHWM:" the peak, "VmRSS:" now).
qint64 statusKiB(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the peak over from what the process holds now.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The fake service program with the generated organizations, answering without a token check.
class ServiceProcess
{
public:
    bool start(int n)
    {
        const int perOrganization = n >= 100 ? 100 : n;
        const QString portFile = folder.filePath(QStringLiteral("port"));
        process.setProgram(QStringLiteral(OXVEL_FAKE_SERVICE_BINARY));
        process.setArguments({QStringLiteral("--open"), QStringLiteral("--port-file"), portFile,
                              QStringLiteral("--devices"),
                              QStringLiteral("%1,%2").arg(n / perOrganization).arg(perOrganization)});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted())
            return false;
        if (!waitFor([&portFile] { return QFile::exists(portFile); }, 60000))
            return false;
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(file.readAll().trimmed()));
        return true;
    }
    ~ServiceProcess()
    {
        process.kill();
        process.waitForFinished();
    }

    QString baseUrl;

private:
    QTemporaryDir folder;
    QProcess process;
};

// How long a plain GET of the list of "All" takes, from the request to its last byte.
qint64 transferMs(const QString &baseUrl)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(baseUrl + QStringLiteral("/v2/devices-detailed?df=type%3DAGENT&expand=opt")));
    QElapsedTimer took;
    took.start();
    QNetworkReply *reply = manager.get(request);
    if (!waitFor([reply] { return reply->isFinished(); }))
        return -1;
    const qint64 ms = took.elapsed();
    const bool ok = reply->error() == QNetworkReply::NoError && reply->readAll().size() > 0;
    delete reply;
    return ok ? ms : -1;
}

int shownRows(Dashboard &dashboard)
{
    return dashboard.filterList() != nullptr ? dashboard.filterList()->rowCount() : 0;
}

qint64 cached(int n)
{
    return CachedDevicesManager::GetInstance()->getDevicesForOrg(0).size() == n;
}

void largeFleet(benchmark::State &state, int n)
{
    ServiceProcess service;
    if (!service.start(n)) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    OXUserSession *session = OXUserSession::GetInstance();
    session->setEnvironment(service.baseUrl, true);
    const qint64 transfer = transferMs(service.baseUrl);
    if (transfer < 0) {
        state.SkipWithError("the plain GET of the list failed");
        return;
    }

    Dashboard dashboard;
    dashboard.setBusyDelay(1000000);
    Heartbeat heartbeat;
    qint64 stallLoad = 0;
    qint64 stallReload = 0;
    qint64 stallFilter = 0;
    qint64 visibleLoad = 0;
    qint64 visibleReload = 0;
    qint64 peakLoad = 0;
    qint64 settledKiB = 0;
    QString mismatch;
    for (auto _ : state) {
        resetPeak();
        session->saveSession({{QStringLiteral("access_token"), QStringLiteral("bench")},
                              {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                              {QStringLiteral("expires_in"), 3600}});
        // Load: the grant asks for the profile, the organizations and the devices of "All".
        heartbeat.reset();
        QElapsedTimer took;
        took.start();
        emit session->tokenReceived(false);
        if (!waitFor([&] { return shownRows(dashboard) == n; })) {
            state.SkipWithError("the list was not shown");
            return;
        }
        visibleLoad = took.elapsed() - transfer;
        waitFor([n] { return cached(n); });
        idle(500);
        stallLoad = heartbeat.longestStall();
        peakLoad = statusKiB("VmHWM:");
        mismatch = OxvelBench::rowsMismatch(dashboard.filterList(), n);
        if (mismatch.isEmpty())
            mismatch = OxvelBench::copiesMismatch(0, n);

        // Reload: the cached list at once, then the service's answer replaces list and copy.
        const Oxvel::OXDevice *oldCopy = CachedDevicesManager::GetInstance()->getDevicesForOrg(0).value(0);
        int published = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&dashboard, &Dashboard::filterListChanged, [&published] { ++published; });
        heartbeat.reset();
        took.restart();
        dashboard.reload();
        if (!waitFor([&] { return published >= 2 && shownRows(dashboard) == n; })) {
            state.SkipWithError("the reloaded list was not shown");
            return;
        }
        visibleReload = took.elapsed() - transfer;
        QObject::disconnect(counting);
        waitFor([n, oldCopy] {
            return cached(n) && CachedDevicesManager::GetInstance()->getDevicesForOrg(0).value(0) != oldCopy;
        });
        idle(500);
        stallReload = heartbeat.longestStall();
        if (mismatch.isEmpty())
            mismatch = OxvelBench::rowsMismatch(dashboard.filterList(), n);
        // What stays resident once the old list is released and nothing is left to free.
        waitFor([] {
            return !CachedDevicesManager::GetInstance()->isReleasing() &&
                   QThreadPool::globalInstance()->activeThreadCount() == 0;
        });
        settledKiB = statusKiB("VmRSS:");

        // Filter: a user typing, with a pause between the keystrokes, then clearing the text.
        heartbeat.reset();
        for (const QString &keyword :
             {QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("ann"), QString()}) {
            dashboard.filterList()->setFilterString(keyword);
            idle(100);
        }
        stallFilter = heartbeat.longestStall();
    }
    if (!mismatch.isEmpty()) {
        state.SkipWithError(mismatch.toStdString().c_str());
        return;
    }
    state.counters["devices"] = n;
    state.counters["transfer_ms"] = double(transfer);
    state.counters["stall_load_ms"] = double(stallLoad);
    state.counters["stall_reload_ms"] = double(stallReload);
    state.counters["stall_filter_ms"] = double(stallFilter);
    state.counters["visible_load_ms"] = double(visibleLoad);
    state.counters["visible_reload_ms"] = double(visibleReload);
    state.counters["settled_rss_mib"] = double(settledKiB) / 1024.0;
    state.counters["peak_rss_mib"] = double(statusKiB("VmHWM:")) / 1024.0;
    state.counters["peak_rss_load_mib"] = double(peakLoad) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    return OxvelBench::runBenchmarks(argc, argv, {50000}, [](const QList<int> &sizes) {
        for (int n : sizes) {
            const std::string name = "P6_large_fleet/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), largeFleet, n)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    });
}
