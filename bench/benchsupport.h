#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace Oxvel {
class OXDevice;
class OXHttpRequestWorker;
class OXSystemApi;
} // namespace Oxvel

namespace OxvelBench {

// The main of every benchmark program: a Qt application that drops the log lines of the code
// under measurement and has the translation catalogue installed (the row builders look names up
// in it), the benchmarks
// that registerAll registers for the device counts to measure, then Google Benchmark's run.
// The counts come from "--sizes=1000,10000" (taken out of argv before Google Benchmark reads
// it), else the defaults; the smoke pass gives a tiny one.
int runBenchmarks(int argc, char **argv, const QList<int> &defaultSizes,
                  const std::function<void(const QList<int> &sizes)> &registerAll);

// The body of a devices-detailed reply with n realistic devices from the fake service's
// generator (100 per organization), made once per n.
const QByteArray &devicesReply(int n);

// The positive integers of "<flag>a,b,c" (flag given with its "="), taken out of argv so that
// Google Benchmark never sees them; empty when the flag is absent.
QList<int> takeIntegers(int &argc, char **argv, const char *flag);
// Google Benchmark's own main: its flags, then every registered benchmark.
int runRegistered(int &argc, char **argv);

// Declared first in a benchmark: when the benchmark ends, empties the device cache and hands
// the allocator's free memory back, so that the next one does not run in the heap this one
// left (the repetitions are interleaved).
struct Settle
{
    Settle() = default;
    Settle(const Settle &) = delete;
    Settle &operator=(const Settle &) = delete;
    ~Settle();
};

// What the dashboard keeps of an accepted reply: a copy of every record through its JSON
// text, stored in the process-wide cache in place of the organization's previous list.
void cacheCopies(const QList<Oxvel::OXDevice *> &devices, qint64 orgId);

// Feeds reply bodies through the system client's real response handler, as if its worker had
// just finished, and hands the parsed list to a receiver, connected the way the dashboard
// connects it. The API results are freed at the next turn of the event loop, which
// freeResults() stands for.
class ReplyFeeder
{
public:
    using Receiver = std::function<void(QList<Oxvel::OXDevice *> *devices, qint64 orgId)>;

    explicit ReplyFeeder(Receiver receiver);
    ~ReplyFeeder();

    // A finished worker holding body as its reply, tagged with orgId like the client's own.
    static Oxvel::OXHttpRequestWorker *finishedWorker(const QByteArray &body, qint64 orgId);
    // Runs the response handler on the worker (which it frees later, as it always does).
    void deliver(Oxvel::OXHttpRequestWorker *worker);
    void feed(const QByteArray &body, qint64 orgId) { deliver(finishedWorker(body, orgId)); }
    static void freeResults();

private:
    std::unique_ptr<Oxvel::OXSystemApi> api;
    std::unique_ptr<QObject> context;
};

} // namespace OxvelBench
