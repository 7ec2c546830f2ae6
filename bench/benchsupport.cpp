#include "benchsupport.h"

#include "OXHttpRequest.h"
#include "OXSystemApi.h"
#include "fakedata.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QString>
#include <QTranslator>

#include <cstring>

namespace OxvelBench {

QList<int> takeSizes(int &argc, char **argv, const QList<int> &defaults)
{
    static const char flag[] = "--sizes=";
    QList<int> sizes;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, sizeof flag - 1) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const QStringList parts = QString::fromLatin1(argv[i] + sizeof flag - 1).split(QLatin1Char(','));
        for (const QString &part : parts) {
            const int n = part.toInt();
            if (n > 0)
                sizes.append(n);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return sizes.isEmpty() ? defaults : sizes;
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

void prepareApplication()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")))
        QCoreApplication::installTranslator(&translator);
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

void ReplyFeeder::feed(const QByteArray &body, qint64 orgId)
{
    auto *worker = new Oxvel::OXHttpRequestWorker(nullptr);
    worker->setProperty("org_id", QVariant::fromValue(orgId));
    worker->response = body;
    api->getDevicesDetailedCallback(worker);
}

void ReplyFeeder::freeResults()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace OxvelBench
