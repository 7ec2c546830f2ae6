// The device-list pipeline against its floors:
//  P1 a devices-detailed reply parsed into OXDevice records by the system client's response
//     handler, against QJsonDocument::fromJson of the same bytes;
//  P2 the same reply through the dashboard's own handler until its rows are shown and its copy
//     is cached, on a first load (nothing cached, nothing shown) and on a reload (the previous
//     list cached and shown), against the same floor;
//  P3 one keystroke of the local filter over the rows, the first one on a freshly shown list
//     and the ones that follow, against a plain QString::contains loop over the same names.
// scripts/bench runs every figure and size in a process of its own. Each figure checks what
// it produced (sample records, cached copies, rows, matches): wrong output fails the run.
#include "benchsupport.h"

#include "OXDevice.h"
#include "OXHttpRequest.h"
#include "OXSystemApi.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <QJsonDocument>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using Oxvel::OXDevice;

bool failed(benchmark::State &state, const QString &mismatch)
{
    if (mismatch.isEmpty())
        return false;
    state.SkipWithError(mismatch.toStdString().c_str());
    return true;
}

void jsonFloor(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    state.counters["devices"] = n;
}

// The system client's response handler on a finished worker holding the reply, as if the
// worker had just finished; the results are freed as at the next turn of the event loop.
class ReplyFeeder
{
public:
    explicit ReplyFeeder(std::function<void(QList<OXDevice *> *)> receiver)
        : api(QStringLiteral("http://127.0.0.1"), QString())
    {
        QObject::connect(&api, &Oxvel::OXSystemApi::getDevicesDetailedSignal, &context,
                         [receiver](QList<OXDevice *> *devices, qint64) { receiver(devices); });
    }
    void deliver(Oxvel::OXHttpRequestWorker *worker) { api.getDevicesDetailedCallback(worker); }

private:
    Oxvel::OXSystemApi api;
    QObject context;
};

void parseReply(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    QString mismatch;
    bool check = true;
    ReplyFeeder feeder([&](QList<OXDevice *> *devices) {
        if (check)
            mismatch = OxvelBench::recordsMismatch(*devices, n);
    });
    // The first reply sets up what is made once per process, and is checked; so is the last.
    feeder.deliver(OxvelBench::DashboardBench::finishedWorker(body));
    OxvelBench::freeResults();
    check = false;
    for (auto _ : state) {
        // The worker is the request's, not the parser's.
        state.PauseTiming();
        auto *worker = OxvelBench::DashboardBench::finishedWorker(body);
        state.ResumeTiming();
        feeder.deliver(worker);
        OxvelBench::freeResults();
    }
    check = mismatch.isEmpty();
    feeder.deliver(OxvelBench::DashboardBench::finishedWorker(body));
    OxvelBench::freeResults();
    if (failed(state, mismatch))
        return;
    state.counters["devices"] = n;
}

// One answer per iteration through the dashboard's own client (read off the GUI thread, as
// every long answer is) and its handler, from the answer's arrival until shown and cached and
// its records freed. A first load starts from a dashboard that has forgotten its devices; a
// reload from one that shows and caches the previous answer (shown again from the cache by the
// request, as a reselection or a reload does, before the answer arrives).
void replyToList(benchmark::State &state, int n, bool reload)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    OxvelBench::DashboardBench bench;
    if (!bench.load(body, n)) {
        state.SkipWithError("the list was not shown");
        return;
    }
    const Oxvel::OXDevice *oldCopy = nullptr;
    bool answered = true;
    for (auto _ : state) {
        state.PauseTiming();
        oldCopy = CachedDevicesManager::GetInstance()->getDevicesForOrg(0).value(0);
        if (reload)
            bench.request();
        else
            bench.requestAfresh();
        // The transfer from the service in this process is not the dashboard's.
        answered = bench.awaitAnswer() && answered;
        state.ResumeTiming();
        answered = bench.settle(n) && answered;
    }
    if (!answered || CachedDevicesManager::GetInstance()->getDevicesForOrg(0).value(0) == oldCopy) {
        state.SkipWithError("an answer was not shown and cached");
        return;
    }
    if (failed(state, OxvelBench::rowsMismatch(bench.dashboard().filterList(), n)) ||
        failed(state, OxvelBench::copiesMismatch(0, n)))
        return;
    if (bench.boxes() > 0) {
        state.SkipWithError("the dashboard showed a message box");
        return;
    }
    state.counters["devices"] = n;
}

void firstLoad(benchmark::State &state, int n)
{
    replyToList(state, n, false);
}

void reload(benchmark::State &state, int n)
{
    replyToList(state, n, true);
}

// A user typing on: each keystroke goes between a wide and a narrower text.
const QString kKeystrokes[] = {QStringLiteral("a"), QStringLiteral("an")};

QStringList shownNames(const DeviceListModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.data(model.index(row), DeviceListModel::DisplayNameRole).toString());
    return names;
}

int matches(const QStringList &names, const QString &keyword)
{
    int count = 0;
    for (const QString &name : names)
        count += name.contains(keyword, Qt::CaseInsensitive) ? 1 : 0;
    return count;
}

// The list of n devices as the dashboard shows it after a reply.
struct ShownList
{
    OxvelBench::DashboardBench bench;
    QStringList names;

    explicit ShownList(int n)
    {
        if (bench.load(OxvelBench::devicesReply(n), n))
            names = shownNames(*bench.dashboard().listModel());
    }
    DeviceFilterModel *filter() { return bench.dashboard().filterList(); }
    // The rows shown again from the cache by a reselection (a new list and filter), once the
    // answer to the one before has replaced them.
    void showAgain(int n)
    {
        bench.settle(n);
        bench.request();
    }
};

QString filterMismatch(DeviceFilterModel *filter, const QStringList &names, const QString &keyword)
{
    if (filter->rowCount() != matches(names, keyword))
        return QStringLiteral("the filter shows %1 rows for \"%2\"").arg(filter->rowCount()).arg(keyword);
    return QString();
}

void firstKeystroke(benchmark::State &state, int n)
{
    ShownList shown(n);
    QString mismatch;
    for (auto _ : state) {
        state.PauseTiming();
        shown.showAgain(n);
        state.ResumeTiming();
        shown.filter()->setFilterString(kKeystrokes[0]);
        benchmark::DoNotOptimize(shown.filter()->rowCount());
        state.PauseTiming();
        if (mismatch.isEmpty())
            mismatch = filterMismatch(shown.filter(), shown.names, kKeystrokes[0]);
        state.ResumeTiming();
    }
    if (failed(state, mismatch))
        return;
    state.counters["devices"] = n;
}

void nextKeystrokes(benchmark::State &state, int n)
{
    ShownList shown(n);
    shown.filter()->setFilterString(kKeystrokes[1]);
    int keystroke = 0;
    for (auto _ : state) {
        shown.filter()->setFilterString(kKeystrokes[keystroke]);
        keystroke ^= 1;
        benchmark::DoNotOptimize(shown.filter()->rowCount());
    }
    for (const QString &keyword : kKeystrokes) {
        shown.filter()->setFilterString(keyword);
        if (failed(state, filterMismatch(shown.filter(), shown.names, keyword)))
            return;
    }
    state.counters["devices"] = n;
}

void containsFloor(benchmark::State &state, int n)
{
    ShownList shown(n);
    int keystroke = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(matches(shown.names, kKeystrokes[keystroke]));
        keystroke ^= 1;
    }
    state.counters["devices"] = n;
}

void registerAll(const QList<int> &sizes)
{
    struct Figure
    {
        const char *name;
        void (*run)(benchmark::State &, int);
    };
    static const Figure figures[] = {
        {"P1_floor_fromJson", jsonFloor},     {"P1_parse", parseReply},
        {"P2_first_load", firstLoad},         {"P2_reload", reload},
        {"P3_floor_contains", containsFloor}, {"P3_first_keystroke", firstKeystroke},
        {"P3_filter", nextKeystrokes},
    };
    for (const Figure &figure : figures) {
        // The filter's figures are keystrokes over the longest list.
        const bool filter = QByteArray(figure.name).startsWith("P3");
        const QList<int> longest{*std::max_element(sizes.begin(), sizes.end())};
        for (int n : filter ? longest : sizes) {
            const std::string name = std::string(figure.name) + "/" + std::to_string(n);
            // Process CPU time: work shared out to the thread pool counts too.
            benchmark::RegisterBenchmark(name.c_str(), figure.run, n)
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    return OxvelBench::runBenchmarks(argc, argv, {1000, 10000, 50000}, registerAll);
}
