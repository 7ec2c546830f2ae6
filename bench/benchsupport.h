#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class Dashboard;
class DeviceFilterModel;

namespace Oxvel {
class OXDevice;
class OXHttpRequestWorker;
} // namespace Oxvel

namespace OxvelTest {
class FakeService;
} // namespace OxvelTest

namespace OxvelBench {

// The main of every benchmark program: a Qt application that drops the log lines of the code
// under measurement and has the translation catalogue installed (the row builders look names up
// in it), the benchmarks that registerAll registers for the device counts to measure, then
// Google Benchmark's run. The counts come from "--sizes=1000,10000" (taken out of argv before
// Google Benchmark reads it), else the defaults; the smoke pass gives a tiny one.
int runBenchmarks(int argc, char **argv, const QList<int> &defaultSizes,
                  const std::function<void(const QList<int> &sizes)> &registerAll);

// The body of a devices-detailed reply with n realistic devices from the fake service's
// generator (100 per organization), made once per n.
const QByteArray &devicesReply(int n);
// The generator's JSON object of device `index` of that reply.
QJsonObject generatedDevice(int n, int index);

// The positive integers of "<flag>a,b,c" (flag given with its "="), taken out of argv so that
// Google Benchmark never sees them; empty when the flag is absent.
QList<int> takeIntegers(int &argc, char **argv, const char *flag);
// Google Benchmark's own main: its flags, then every registered benchmark.
int runRegistered(int &argc, char **argv);

// Hands the results of the API (and what else waits for deletion) back, as the next turn of
// the event loop does.
void freeResults();

// ---- checks: a benchmark whose output is wrong fails instead of reporting a figure ----------

// A description of the first difference between the records of an n-device reply and the
// generator's devices (a sample of them, read through the getters); empty when they agree.
QString recordsMismatch(const QList<Oxvel::OXDevice *> &devices, int n);
// The same for the cache's copies of the reply under orgId: every device is there and each
// sampled copy writes what a record read from the generator's device writes.
QString copiesMismatch(qint64 orgId, int n);
// The same for the shown rows: every device, in ascending display-name order, and each sampled
// row as the row builder makes it from the generator's device.
QString rowsMismatch(const DeviceFilterModel *filter, int n);

// ---- the real dashboard --------------------------------------------------------------------

// A signed-in Dashboard whose own system client gets the device lists: a fake service on
// 127.0.0.1 in this process answers its device requests with the body given (every other REST
// request stays open), so each answer takes the client's real receive path, read off the GUI
// thread, into the dashboard's handler.
class DashboardBench
{
public:
    DashboardBench();
    ~DashboardBench();
    DashboardBench(const DashboardBench &) = delete;
    DashboardBench &operator=(const DashboardBench &) = delete;

    Dashboard &dashboard() { return *board; }

    // The service's answer to the dashboard's device requests from now on.
    void answerWith(const QByteArray &body);
    // Asks for the devices of "All" as a selection or a reload does (showing the cached list
    // when there is one).
    void request();
    // Forgets the devices, as a sign-out does (the cache and the shown lists), then asks.
    void requestAfresh();
    // Turns the event loop until the answer has reached the dashboard's client (its reading
    // under way) or has been handled; false when none came.
    bool awaitAnswer();
    // Turns the event loop until the answer of n devices is handled, shown and cached and the
    // dashboard has no work left over from it, and the reply's records are freed; false when
    // the answer did not give the list.
    bool settle(int n);
    // The list of body's n devices shown and cached afresh.
    bool load(const QByteArray &body, int n);
    // A finished worker holding body as its reply for "All".
    static Oxvel::OXHttpRequestWorker *finishedWorker(const QByteArray &body);
    // Boxes shown so far (none expected).
    int boxes() const { return boxCount; }

private:
    std::unique_ptr<OxvelTest::FakeService> service;
    std::unique_ptr<Dashboard> board;
    int boxCount = 0;
};

} // namespace OxvelBench
