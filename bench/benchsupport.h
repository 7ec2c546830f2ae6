#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace Oxvel {
class OXDevice;
class OXSystemApi;
} // namespace Oxvel

namespace OxvelBench {

// The device counts to measure: "--sizes=1000,10000" (taken out of argv, so Google Benchmark
// never sees it), else the defaults. The smoke pass runs with a tiny size.
QList<int> takeSizes(int &argc, char **argv, const QList<int> &defaults);

// The body of a devices-detailed reply with n realistic devices from the fake service's
// generator (100 per organization), made once per n.
const QByteArray &devicesReply(int n);

// Drops the log lines of the code under measurement (they would flood the result table) and
// installs the application's translation catalogue, which the row builders look names up in.
void prepareApplication();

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

    void feed(const QByteArray &body, qint64 orgId);
    static void freeResults();

private:
    std::unique_ptr<Oxvel::OXSystemApi> api;
    std::unique_ptr<QObject> context;
};

} // namespace OxvelBench
