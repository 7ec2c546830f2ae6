// The device-list pipeline against its floors:
//  P1 a devices-detailed reply parsed into OXDevice records, against QJsonDocument::fromJson
//     of the same bytes;
//  P2 the same reply on to rows, a DeviceListModel, a sorted DeviceFilterModel and the cache
//     copy, against the same floor;
//  P3 one keystroke of the local filter over the rows, against a plain QString::contains loop
//     over the same display names.
#include "benchsupport.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringList>

#include <benchmark/benchmark.h>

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

// What the dashboard keeps of an accepted reply: a copy of every record through its JSON
// text, stored in the process-wide cache in place of the organization's previous list.
void cacheCopies(const QList<OXDevice *> &devices, qint64 orgId)
{
    QList<OXDevice *> copies;
    copies.reserve(devices.size());
    for (const OXDevice *device : devices)
        copies.append(new OXDevice(device->asJson()));
    CachedDevicesManager::GetInstance()->setDevicesForOrg(orgId, copies);
}

void jsonFloor(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
    state.counters["devices"] = n;
}

void parseReply(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    int parsed = 0;
    OxvelBench::ReplyFeeder feeder(
        [&parsed](QList<OXDevice *> *devices, qint64) { parsed = devices->size(); });
    for (auto _ : state) {
        feeder.feed(body, 0);
        OxvelBench::ReplyFeeder::freeResults();
    }
    if (parsed != n)
        state.SkipWithError("the handler did not deliver every device");
    state.counters["devices"] = n;
}

void replyToList(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    ShownList shown;
    OxvelBench::ReplyFeeder feeder([&shown](QList<OXDevice *> *devices, qint64 orgId) {
        shown.show(*devices);
        cacheCopies(*devices, orgId);
    });
    for (auto _ : state) {
        feeder.feed(body, 7);
        OxvelBench::ReplyFeeder::freeResults();
    }
    if (!shown.filter || shown.filter->rowCount() != n)
        state.SkipWithError("the list does not show every device");
    state.counters["devices"] = n;
}

// A user typing on: each iteration is one keystroke, between a wide and a narrower text.
const QString kKeystrokes[] = {QStringLiteral("a"), QStringLiteral("an")};

void filterKeystroke(benchmark::State &state, int n)
{
    ShownList shown;
    {
        OxvelBench::ReplyFeeder feeder(
            [&shown](QList<OXDevice *> *devices, qint64) { shown.show(*devices); });
        feeder.feed(OxvelBench::devicesReply(n), 0);
    }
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
        for (int n : sizes) {
            const std::string name = std::string(figure.name) + "/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), figure.run, n)->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QList<int> sizes = OxvelBench::takeSizes(argc, argv, {1000, 10000, 50000});
    QCoreApplication app(argc, argv);
    OxvelBench::prepareApplication();
    registerAll(sizes);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
