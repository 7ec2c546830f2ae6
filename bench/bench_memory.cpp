// P5: the resident memory that the device cache adds per device, against the size of the
// device's JSON text in the reply. Each size is measured once in a process of its own
// (scripts/bench starts one per size), so the freed memory of an earlier size cannot hide
// what a later one costs.
#include "benchsupport.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace {

using Oxvel::OXDevice;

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

void cachedDeviceMemory(benchmark::State &state, int n)
{
    const QByteArray &body = OxvelBench::devicesReply(n);
    OxvelBench::ReplyFeeder feeder(
        [](QList<OXDevice *> *devices, qint64 orgId) { OxvelBench::cacheCopies(*devices, orgId); });
    // Whatever the first reply sets up once (tables, type registrations) is not per device.
    feeder.feed(OxvelBench::devicesReply(10), 1);
    OxvelBench::ReplyFeeder::freeResults();

    Footprint before;
    Footprint after;
    for (auto _ : state) {
        before = footprint();
        feeder.feed(body, 2);
        OxvelBench::ReplyFeeder::freeResults();
        after = footprint();
    }
    const int cached = CachedDevicesManager::GetInstance()->getDevicesForOrg(2).size();
    if (cached != n)
        state.SkipWithError("the cache does not hold every device");
    state.counters["devices"] = n;
    state.counters["json_bytes_per_device"] = double(body.size()) / n;
    state.counters["rss_bytes_per_device"] = (after.residentBytes - before.residentBytes) / n;
    state.counters["heap_bytes_per_device"] = (after.heapBytes - before.heapBytes) / n;
    CachedDevicesManager::GetInstance()->clear();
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
