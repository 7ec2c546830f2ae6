/*
 * Gives the benchmark programs their inputs, their checks and a real Dashboard to measure. Device
 * lists come from a generator that is a function of size and index, so a check can rebuild the
 * expected device instead of storing it. The checks return an empty string on a match and
 * otherwise a text naming the first difference. DashboardBench scripts an answer into a fake
 * service in this process, makes the dashboard ask for it, and turns the event loop until list and
 * cache hold it. Session, device cache and message box handler are shared by the process, so only
 * one DashboardBench should live at a time.
 */
#include "benchsupport.h"

#include "OXDevice.h"
#include "OXHelpers.h"
#include "OXHttpRequest.h"
#include "OXSystemApi.h"
#include "cacheddevicesmanager.h"
#include "dashboard.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "fakedata.h"
#include "fakeservice.h"
#include "messagebox.h"
#include "oxusersession.h"
#include "platform/crashreport/crashreporter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QThreadPool>
#include <QTranslator>

#include <benchmark/benchmark.h>

#include <cstring>

namespace OxvelBench {

namespace {

const int kPerOrganization = 100;

// The translator is static because installTranslator does not take ownership: it has to outlive
// this call for as long as texts are looked up.
void prepareApplication()
{
    // OXVEL_BENCH_LOG=1 keeps the log lines, to see why a benchmark failed.
    if (qEnvironmentVariableIsEmpty("OXVEL_BENCH_LOG"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static QTranslator translator;
    if (translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")))
        QCoreApplication::installTranslator(&translator);
}

// Both the reply and generatedDevice divide by this, so they agree on which organization a device
// is in. From 100 upwards n must be a multiple of 100: 250 would give 2 organizations of 100, and
// the checks would miss 50 devices. Zero would make the callers divide by zero; takeIntegers drops
// such sizes.
int perOrganization(int n)
{
    return n >= kPerOrganization ? kPerOrganization : n;
}

// The devices every check looks at: the first, the last and five between.
QList<int> sampleIndexes(int n)
{
    // For n = 1000 this gives 0, 166, 333, 499, 666, 832 and 999. Short lists repeat an index,
    // which is skipped: n = 3 gives 0, 1 and 2. The product is taken in 64 bits so that a large n
    // cannot overflow, and n = 0 gives no index.
    QList<int> indexes;
    for (int i = 0; i <= 6 && n > 0; ++i) {
        const int index = int(qint64(n - 1) * i / 6);
        if (indexes.isEmpty() || indexes.last() != index)
            indexes.append(index);
    }
    return indexes;
}

// A null pointer reads as an empty text, just as toString() gives one for a missing or null JSON
// value, so the two sides compare equal.
QString text(const QString *value)
{
    return value != nullptr ? *value : QString();
}

QStringList texts(const QList<QString *> *values)
{
    // A null list counts as an empty one, matching what jsonTexts returns for a value that is no
    // array.
    QStringList out;
    if (values != nullptr) {
        for (const QString *value : *values)
            out.append(text(value));
    }
    return out;
}

QStringList jsonTexts(const QJsonValue &value)
{
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array)
        out.append(element.toString());
    return out;
}

// What a record field of the free-form map holds for a JSON value: the object itself, the
// holder of a text, or no record for null.
bool sameGeneric(const Oxvel::OXObject *held, const QJsonValue &source)
{
    if (source.isNull())
        return held == nullptr;
    if (held == nullptr)
        return false;
    if (source.isObject())
        return held->asJsonObject() == source.toObject();
    // A plain text is expected inside a holder object: "abc" becomes {"model_type": "string",
    // "value": "abc"}.
    const QJsonObject expected{{QStringLiteral("model_type"), QStringLiteral("string")},
                               {QStringLiteral("value"), source.toString()}};
    return held->asJsonObject() == expected;
}

// Compares a record with its JSON source group by group and stops at the first group that differs;
// the result names the device's id and that group, or is empty when all agree.
QString deviceMismatch(const Oxvel::OXDevice &device, const QJsonObject &source)
{
    const QString id = QString::number(source.value(QStringLiteral("id")).toInt());
    const auto differs = [&id](const char *what) { return QStringLiteral("device %1: %2").arg(id, what); };
    if (device.getId() != source.value(QStringLiteral("id")).toInt())
        return differs("id");
    if (text(device.getDisplayName()) != source.value(QStringLiteral("displayName")).toString() ||
        text(device.getSystemName()) != source.value(QStringLiteral("systemName")).toString() ||
        text(device.getDnsName()) != source.value(QStringLiteral("dnsName")).toString() ||
        text(device.getNetbiosName()) != source.value(QStringLiteral("netbiosName")).toString())
        return differs("names");
    if (text(device.getNodeClass()) != source.value(QStringLiteral("nodeClass")).toString() ||
        device.isOffline() != source.value(QStringLiteral("offline")).toBool())
        return differs("class or state");
    if (text(device.getPublicIp()) != source.value(QStringLiteral("publicIP")).toString() ||
        texts(device.getIpAddresses()) != jsonTexts(source.value(QStringLiteral("ipAddresses"))) ||
        texts(device.getMacAddresses()) != jsonTexts(source.value(QStringLiteral("macAddresses"))))
        return differs("addresses");
    if (texts(device.getManagementOptions()) != jsonTexts(source.value(QStringLiteral("managementOptions"))))
        return differs("management options");
    const QMap<QString, Oxvel::OXObject *> *fields = device.getFields();
    for (const char *key : {"os", "system", "lastLoggedInUser"}) {
        const QString name = QString::fromLatin1(key);
        // contains() has to come first: value() returns null for an absent key too, and
        // sameGeneric would accept that as a correctly read JSON null.
        if (fields == nullptr || !fields->contains(name) ||
            !sameGeneric(fields->value(name), source.value(name)))
            return differs(key);
    }
    return QString();
}

// A record read from the generator's device, as the service's reply would give it.
std::unique_ptr<Oxvel::OXDevice> referenceDevice(int n, int index)
{
    auto device = std::make_unique<Oxvel::OXDevice>();
    device->fromJsonObject(generatedDevice(n, index));
    return device;
}

bool sameRow(const DeviceListModel &model, int row, const DeviceRowItem &item)
{
    const auto at = [&model, row](int role) { return model.data(model.index(row), role); };
    return at(DeviceListModel::DisplayNameRole).toString() == item.displayName &&
           at(DeviceListModel::NodeTypeRole).toString() == item.nodeType &&
           at(DeviceListModel::OfflineRole).toBool() == item.offline &&
           at(DeviceListModel::DeviceIconRole).toString() == item.deviceIcon &&
           at(DeviceListModel::InfoRole).toString() == item.info &&
           at(DeviceListModel::LastUserNameRole).toString() == item.lastUserName &&
           at(DeviceListModel::NodeIdRole).toInt() == item.nodeId &&
           at(DeviceListModel::ManagementOptionsRole).toStringList() == item.managementOptions;
}

} // namespace

// Takes the arguments starting with flag out of argv and returns their comma-separated numbers.
// The arguments that stay are moved down in place, in their order. Parts that are no number, or
// not above zero, are dropped: "--sizes=1000,x,0" gives only 1000.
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
    // Keeps argv null-terminated after it shrinks. The slot exists even when nothing was removed,
    // since kept never exceeds the old argc.
    argv[argc] = nullptr;
    return values;
}

int runRegistered(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags the library knows, so whatever is left besides the program
    // name is an error. Flags of our own must therefore be taken out with takeIntegers beforehand.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

int runBenchmarks(int argc, char **argv, const QList<int> &defaultSizes,
                  const std::function<void(const QList<int> &sizes)> &registerAll)
{
    // As the application's main does.
    Oxvel::tuneAllocatorForRecords();
    // QApplication keeps a reference to argc and may remove arguments itself; the parameter
    // outlives app, which is local to this function.
    const QList<int> given = takeIntegers(argc, argv, "--sizes=");
    // The dashboard's error paths open message boxes, which need the widgets application.
    QApplication app(argc, argv);
    prepareApplication();
    registerAll(given.isEmpty() ? defaultSizes : given);
    return runRegistered(argc, argv);
}

const QByteArray &devicesReply(int n)
{
    // Generated once per size and kept until exit, so building the text does not enter a timed
    // loop that fetched it beforehand. Use the returned reference only until another size is asked
    // for: an insertion may move the entries.
    static QHash<int, QByteArray> replies;
    auto it = replies.find(n);
    if (it == replies.end())
        it = replies.insert(
            n, OxvelTest::generatedDevicesDetailedJson(n / perOrganization(n), perOrganization(n)));
    return it.value();
}

// Example: with n = 1000, index 250 is device 1251 in organization 250 / 100 + 1 = 3.
QJsonObject generatedDevice(int n, int index)
{
    // FakeData::generated numbers its devices from 1001, organization by organization.
    return OxvelTest::generateDevice(1001 + index, index / perOrganization(n) + 1);
}

void freeResults()
{
    // Delivers pending deleteLater() calls without returning to the event loop. It goes before the
    // wait, because these deletions can hand records to the thread pool; waiting first would miss
    // that work.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A long list's records are freed on the thread pool: that is part of the reply's cost,
    // and must not run on into the next reply's.
    QThreadPool::globalInstance()->waitForDone();
}

QString recordsMismatch(const QList<Oxvel::OXDevice *> &devices, int n)
{
    if (devices.size() != n)
        return QStringLiteral("%1 records for %2 devices").arg(devices.size()).arg(n);
    // Records are matched by position, so the list must be in the order of the reply.
    for (int index : sampleIndexes(n)) {
        const QString mismatch = deviceMismatch(*devices.at(index), generatedDevice(n, index));
        if (!mismatch.isEmpty())
            return QStringLiteral("record of ") + mismatch;
    }
    return QString();
}

QString copiesMismatch(qint64 orgId, int n)
{
    const QList<Oxvel::OXDevice *> copies = CachedDevicesManager::GetInstance()->getDevicesForOrg(orgId);
    if (copies.size() != n)
        return QStringLiteral("%1 cached copies for %2 devices").arg(copies.size()).arg(n);
    for (int index : sampleIndexes(n)) {
        // The expected side is read into a record and written out again, since comparing with the
        // generator's JSON directly would also report fields that a record does not write.
        const QJsonObject written = referenceDevice(n, index)->asJsonObject();
        if (copies.at(index) == nullptr || copies.at(index)->asJsonObject() != written)
            return QStringLiteral("cached copy %1 differs from what writing keeps").arg(index);
    }
    return QString();
}

// Checks that all n devices are shown, that the filter presents them in display-name order, and
// that the sampled rows hold what DeviceRowItem makes of the generated device. Both models must
// count n rows, so a filter text that hides a row fails the check. Equal names next to each other
// are in order.
QString rowsMismatch(const DeviceFilterModel *filter, int n)
{
    const auto *model =
        filter != nullptr ? dynamic_cast<const DeviceListModel *>(filter->sourceModel()) : nullptr;
    if (model == nullptr || filter->rowCount() != n || model->rowCount() != n)
        return QStringLiteral("the list does not show the %1 devices").arg(n);
    QString previous;
    for (int row = 0; row < n; ++row) {
        const QString name = filter->index(row, 0).data(DeviceListModel::DisplayNameRole).toString();
        if (row > 0 && name < previous)
            return QStringLiteral("row %1 is out of display-name order").arg(row);
        previous = name;
    }
    // Samples are found by device id, as a row's position need not be the generator's index.
    QHash<int, int> rowOfId;
    for (int row = 0; row < n; ++row)
        rowOfId.insert(model->data(model->index(row), DeviceListModel::NodeIdRole).toInt(), row);
    for (int index : sampleIndexes(n)) {
        const auto device = referenceDevice(n, index);
        const auto it = rowOfId.constFind(device->getId());
        if (it == rowOfId.constEnd() || !sameRow(*model, it.value(), DeviceRowItem::fromDevice(*device)))
            return QStringLiteral("the row of device %1 differs").arg(device->getId());
    }
    return QString();
}

// ---- the real dashboard --------------------------------------------------------------------

DashboardBench::DashboardBench()
    : service(new OxvelTest::FakeService())
{
    // The session singleton shuts crash reporting down at exit: the reporter's state goes first.
    CrashReporter::isEnabled();
    // Counts the boxes and answers at once, so an error path does not stop a run waiting for a
    // click. The handler captures this, which is why the destructor takes it away first.
    MessageBox::setHandler([this](const MessageBox::Request &) {
        ++boxCount;
        return QMessageBox::Ok;
    });
    service->start();
    // Other requests under /v2/ are held open, so that the device list is the one answer that
    // takes part in the figures.
    OxvelTest::FakeReply held;
    held.holdOpen = true;
    service->script("*", "/v2/*", held);
    // Until a benchmark gives its list: the grant's own request gets none.
    answerWith("[]");
    OXUserSession *session = OXUserSession::GetInstance();
    session->setEnvironment(service->baseUrl(), true);

    board.reset(new Dashboard());
    board->setBusyDelay(1000000);
    // The tokens have to be saved in the session before tokenReceived is emitted, since the
    // dashboard starts its requests on that signal.
    const OxvelTest::FakeTokens tokens = service->issueTokens();
    session->saveSession({{QStringLiteral("access_token"), tokens.accessToken},
                          {QStringLiteral("refresh_token"), tokens.refreshToken},
                          {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                          {QStringLiteral("expires_in"), tokens.expiresIn}});
    // The grant makes the dashboard's client and asks for the devices of "All".
    emit session->tokenReceived(false);
    settle(0);
}

// The dashboard goes before freeResults, which then deletes what it left for later. The cache
// belongs to the process and would otherwise hand this bench's devices to the next one.
DashboardBench::~DashboardBench()
{
    MessageBox::setHandler({});
    board.reset();
    freeResults();
    CachedDevicesManager::GetInstance()->clear();
}

void DashboardBench::answerWith(const QByteArray &body)
{
    service->script("GET", "/v2/devices-detailed", OxvelTest::FakeReply::json(200, body));
}

// Asks again with the present cache, then frees the replaced models at once so that their deletion
// does not fall into the time measured afterwards.
void DashboardBench::request()
{
    board->requestDevicesByOrg();
    freeResults();
}

// The signal makes the dashboard drop its devices; freeing them before the request keeps that cost
// out of the load that follows.
void DashboardBench::requestAfresh()
{
    emit OXUserSession::GetInstance()->tokenInvalidated();
    freeResults();
    request();
}

// Returns true once an answer is waiting in the client or no request is awaited any more, so an
// answer that was already handled is no failure. False means the two minutes ran out.
bool DashboardBench::awaitAnswer()
{
    QElapsedTimer waited;
    waited.start();
    // One batch of events at a time: the reading starts in the batch that brings the answer,
    // and whatever runs before the caller looks again goes untimed.
    while (board->awaitedRequest() != Dashboard::None &&
           (board->systemClient() == nullptr || board->systemClient()->waitingAnswers() == 0)) {
        if (waited.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Builds a worker that looks finished without any network: status 200, the body as its response,
// and organization 0, the one whose cache the checks read.
Oxvel::OXHttpRequestWorker *DashboardBench::finishedWorker(const QByteArray &body)
{
    auto *worker = new Oxvel::OXHttpRequestWorker(nullptr);
    worker->setProperty("org_id", QVariant::fromValue(qint64(0)));
    worker->response = body;
    worker->http_status = 200;
    return worker;
}

// Turns the event loop until the awaited request is over, the cache holds n devices with no
// release still running, and the filter shows n rows. With n = 0 the end of the request is enough;
// cache, rows and error message are not looked at.
bool DashboardBench::settle(int n)
{
    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    const auto done = [this, cache, n] {
        if (board->awaitedRequest() != Dashboard::None)
            return false;
        if (n == 0)
            return true;
        return cache->getDevicesForOrg(0).size() == n && !cache->isReleasing() &&
               board->filterList() != nullptr && board->filterList()->rowCount() == n;
    };
    QElapsedTimer waited;
    waited.start();
    // Without WaitForMoreEvents the call returns as soon as nothing is pending, so done() is
    // looked at again right away rather than after a sleep.
    while (!done() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The replaced models and the reply's records.
    freeResults();
    // The state is checked afresh, which covers both a timeout and changes made by the deletions
    // just before.
    return done() && (n == 0 || board->errorMessage().isEmpty());
}

bool DashboardBench::load(const QByteArray &body, int n)
{
    // The answer must be in place before the request goes out, or the service would reply with the
    // previous body.
    answerWith(body);
    requestAfresh();
    return settle(n);
}

} // namespace OxvelBench
