// P5: the resident memory that the dashboard's cached copy of a reply (the copies and the rows
// kept with them) adds per device, against the size of the device's JSON text in the reply. The
// reply goes through the dashboard's own client and handler; the shown list is released before
// the second measurement, so that only the cache remains. Each size is measured once in a process of its own
// (scripts/bench starts one per size), so the freed memory of an earlier size cannot hide what a later one
// costs.
#include "benchsupport.h"

#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

struct Footprint
{
    double residentBytes = 0;
    double heapBytes = 0;
};

// What the process holds once the allocator has handed its free pages back to the system.
Footprint footprint()
{
    malloc_trim(0);
    Footprint now;
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    now.residentBytes = double(resident) * double(sysconf(_SC_PAGESIZE));
    now.heapBytes = double(mallinfo2().uordblks);
    return now;
}

// Takes the shown list away from the dashboard and frees it.
void releaseRows(Dashboard &dashboard)
{
    DeviceFilterModel *filter = dashboard.filterList();
    DeviceListModel *model = dashboard.listModel();
    dashboard.setFilterList(nullptr);
    dashboard.setListModel(nullptr);
    delete filter;
    delete model;
}

void cachedDeviceMemory(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    OxvelBench::DashboardBench bench;
    QString mismatch;
    Footprint before;
    Footprint after;
    for (auto _ : state) {
        before = footprint();
        mismatch = bench.load(body, n) ? OxvelBench::copiesMismatch(0, n) : QStringLiteral("no list shown");
        releaseRows(bench.dashboard());
        after = footprint();
    }
    if (!mismatch.isEmpty()) {
        state.SkipWithError(mismatch.toStdString().c_str());
        return;
    }
    state.counters["devices"] = n;
    state.counters["json_bytes_per_device"] = double(body.size()) / n;
    state.counters["rss_bytes_per_device"] = (after.residentBytes - before.residentBytes) / n;
    state.counters["heap_bytes_per_device"] = (after.heapBytes - before.heapBytes) / n;
}

} // namespace

int main(int argc, char **argv)
{
    return OxvelBench::runBenchmarks(argc, argv, {50000}, [](const QList<int> &sizes) {
        for (int n : sizes) {
            const std::string name = "P5_cache_memory/" + std::to_string(n);
            benchmark::RegisterBenchmark(name.c_str(), cachedDeviceMemory, n)->Iterations(1);
        }
    });
}
