#include "benchsupport.h"

#include "OXDevice.h"
#include "OXHttpRequest.h"
#include "OXSystemApi.h"
#include "cacheddevicesmanager.h"
#include "fakedata.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QString>
#include <QTranslator>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>

namespace OxvelBench {

namespace {

void prepareApplication()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")))
        QCoreApplication::installTranslator(&translator);
}

} // namespace

QList<int> takeIntegers(int &argc, char **argv, const char *flag)
{
    const std::size_t length = std::strlen(flag);
    QList<int> values;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, length) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const QStringList parts = QString::fromLatin1(argv[i] + length).split(QLatin1Char(','));
        for (const QString &part : parts) {
            const int n = part.toInt();
            if (n > 0)
                values.append(n);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return values;
}

int runRegistered(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

int runBenchmarks(int argc, char **argv, const QList<int> &defaultSizes,
                  const std::function<void(const QList<int> &sizes)> &registerAll)
{
    const QList<int> given = takeIntegers(argc, argv, "--sizes=");
    QCoreApplication app(argc, argv);
    prepareApplication();
    registerAll(given.isEmpty() ? defaultSizes : given);
    return runRegistered(argc, argv);
}

const QByteArray &devicesReply(int n)
{
    static QHash<int, QByteArray> replies;
    auto it = replies.find(n);
    if (it == replies.end()) {
        const int perOrganization = n >= 100 ? 100 : n;
        const int organizations = n / perOrganization;
        it = replies.insert(n, OxvelTest::generatedDevicesDetailedJson(organizations, perOrganization));
    }
    return it.value();
}

Settle::~Settle()
{
    ReplyFeeder::freeResults();
    CachedDevicesManager::GetInstance()->clear();
    malloc_trim(0);
}

void cacheCopies(const QList<Oxvel::OXDevice *> &devices, qint64 orgId)
{
    QList<Oxvel::OXDevice *> copies;
    copies.reserve(devices.size());
    for (const Oxvel::OXDevice *device : devices)
        copies.append(new Oxvel::OXDevice(device->asJson()));
    CachedDevicesManager::GetInstance()->setDevicesForOrg(orgId, copies);
}

ReplyFeeder::ReplyFeeder(Receiver receiver)
    : api(new Oxvel::OXSystemApi(QStringLiteral("http://127.0.0.1"), QString()))
    , context(new QObject())
{
    QObject::connect(api.get(), &Oxvel::OXSystemApi::getDevicesDetailedSignal, context.get(),
                     std::move(receiver));
}

ReplyFeeder::~ReplyFeeder()
{
    freeResults();
}

Oxvel::OXHttpRequestWorker *ReplyFeeder::finishedWorker(const QByteArray &body, qint64 orgId)
{
    auto *worker = new Oxvel::OXHttpRequestWorker(nullptr);
    worker->setProperty("org_id", QVariant::fromValue(orgId));
    worker->response = body;
    worker->http_status = 200;
    return worker;
}

void ReplyFeeder::deliver(Oxvel::OXHttpRequestWorker *worker)
{
    api->getDevicesDetailedCallback(worker);
}

void ReplyFeeder::freeResults()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace OxvelBench
