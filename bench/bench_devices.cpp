// The device-list pipeline against its floors:
//  P1 a devices-detailed reply parsed into OXDevice records, against QJsonDocument::fromJson
//     of the same bytes;
//  P2 the same reply on to rows, a DeviceListModel, a sorted DeviceFilterModel and the cache
//     copy, against the same floor;
//  P3 one keystroke of the local filter over the rows, against a plain QString::contains loop
//     over the same display names.
#include "benchsupport.h"

#include "OXDevice.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <QJsonDocument>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using Oxvel::OXDevice;

// One shown list as the dashboard builds it: the rows in a new list model, behind a new filter
// model sorted ascending by display name. The filter goes before the model it reads.
struct ShownList
{
    std::unique_ptr<DeviceListModel> model;
    std::unique_ptr<DeviceFilterModel> filter;

    void show(const QList<OXDevice *> &devices)
    {
        filter.reset();
        model.reset(new DeviceListModel());
        for (const OXDevice *device : devices)
            model->addData(DeviceRowItem::fromDevice(*device));
        filter.reset(new DeviceFilterModel(nullptr));
        filter->setSourceModel(model.get());
        filter->setFilterRole(DeviceListModel::DisplayNameRole);
        filter->setSortRole(DeviceListModel::DisplayNameRole);
        filter->setSortOrder(false);
    }
};

// One reply per iteration, handled and then freed as at the next turn of the event loop. The
// worker is made outside the timing (it is the request's, not the parser's), and a first reply
// before the timing sets up what is made once per process.
void timeReplies(benchmark::State &state, OxvelBench::ReplyFeeder &feeder, const QByteArray &body,
                 qint64 orgId)
{
    feeder.feed(body, orgId);
    OxvelBench::ReplyFeeder::freeResults();
    for (auto _ : state) {
        state.PauseTiming();
        auto *worker = OxvelBench::ReplyFeeder::finishedWorker(body, orgId);
        state.ResumeTiming();
        feeder.deliver(worker);
        OxvelBench::ReplyFeeder::freeResults();
    }
}

void jsonFloor(benchmark::State &state, int n)
{
    const OxvelBench::Settle settle;
    const QByteArray &body = OxvelBench::devicesReply(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    state.counters["devices"] = n;
}

void parseReply(benchmark::State &state, int n)
{
    const OxvelBench::Settle settle;
    const QByteArray &body = OxvelBench::devicesReply(n);
    int parsed = 0;
    OxvelBench::ReplyFeeder feeder(
        [&parsed](QList<OXDevice *> *devices, qint64) { parsed = devices->size(); });
    timeReplies(state, feeder, body, 0);
    if (parsed != n)
        state.SkipWithError("the handler did not deliver every device");
    state.counters["devices"] = n;
}

void replyToList(benchmark::State &state, int n)
{
    const OxvelBench::Settle settle;
    const QByteArray &body = OxvelBench::devicesReply(n);
    ShownList shown;
    OxvelBench::ReplyFeeder feeder([&shown](QList<OXDevice *> *devices, qint64 orgId) {
        shown.show(*devices);
        OxvelBench::cacheCopies(*devices, orgId);
    });
    timeReplies(state, feeder, body, 7);
    if (!shown.filter || shown.filter->rowCount() != n)
        state.SkipWithError("the list does not show every device");
    state.counters["devices"] = n;
}

// A user typing on: each iteration is one keystroke, between a wide and a narrower text.
const QString kKeystrokes[] = {QStringLiteral("a"), QStringLiteral("an")};

void filterKeystroke(benchmark::State &state, int n)
{
    const OxvelBench::Settle settle;
    ShownList shown;
    {
        OxvelBench::ReplyFeeder feeder(
            [&shown](QList<OXDevice *> *devices, qint64) { shown.show(*devices); });
        feeder.feed(OxvelBench::devicesReply(n), 0);
    }
    // The first keystroke on a new list also ranks its rows for sorting; the figure is the
    // keystrokes that follow it.
    shown.filter->setFilterString(kKeystrokes[1]);
    int keystroke = 0;
    for (auto _ : state) {
        shown.filter->setFilterString(kKeystrokes[keystroke]);
        keystroke ^= 1;
        benchmark::DoNotOptimize(shown.filter->rowCount());
    }
    state.counters["devices"] = n;
}

void containsFloor(benchmark::State &state, int n)
{
    const OxvelBench::Settle settle;
    ShownList shown;
    {
        OxvelBench::ReplyFeeder feeder(
            [&shown](QList<OXDevice *> *devices, qint64) { shown.show(*devices); });
        feeder.feed(OxvelBench::devicesReply(n), 0);
    }
    QStringList names;
    for (int row = 0; row < shown.model->rowCount(); ++row)
        names.append(shown.model->data(shown.model->index(row), DeviceListModel::DisplayNameRole).toString());
    int keystroke = 0;
    for (auto _ : state) {
        const QString &keyword = kKeystrokes[keystroke];
        int matches = 0;
        for (const QString &name : qAsConst(names))
            matches += name.contains(keyword, Qt::CaseInsensitive) ? 1 : 0;
        keystroke ^= 1;
        benchmark::DoNotOptimize(matches);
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
        {"P1_floor_fromJson", jsonFloor},     {"P1_parse", parseReply},       {"P2_list", replyToList},
        {"P3_floor_contains", containsFloor}, {"P3_filter", filterKeystroke},
    };
    for (const Figure &figure : figures) {
        // The filter's figure is one keystroke over the longest list.
        const bool filter = QByteArray(figure.name).startsWith("P3");
        const QList<int> longest{*std::max_element(sizes.begin(), sizes.end())};
        for (int n : filter ? longest : sizes) {
            const std::string name = std::string(figure.name) + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), figure.run, n)->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    return OxvelBench::runBenchmarks(argc, argv, {1000, 10000, 50000}, registerAll);
}
