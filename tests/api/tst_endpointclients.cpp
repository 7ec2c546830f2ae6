/*
 * Checks three endpoint clients from both sides: what their calls put on the wire, and which
 * signals their response handlers emit for a reply. One path sends requests to a fake service and
 * reads its request log; the other fills a worker by hand and passes it to a handler. In both, a
 * SignalLog records the emitted signals by name, and describe() turns results into short texts
 * that data rows can state. Further tests cover how long workers and results live, and the
 * signatures consumers connect to. Replies arrive only while an event loop runs, so tests with
 * requests wait before they compare.
 */
#include <QtTest>

#include "OXActivitiesResponse.h"
#include "OXAlert.h"
#include "OXAppVersionComponent.h"
#include "OXDevice.h"
#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXDeviceSearchResults.h"
#include "OXDevicesApi.h"
#include "OXGroup.h"
#include "OXJob.h"
#include "OXLink.h"
#include "OXLocationWithOrganizationRef.h"
#include "OXManagementApi.h"
#include "OXNodeRole.h"
#include "OXOrganization.h"
#include "OXOrganizationDetailed.h"
#include "OXPolicy.h"
#include "OXQObjectWrapper.h"
#include "OXScheduledTask.h"
#include "OXSoftwareProduct.h"
#include "OXSystemApi.h"
#include "OXUser.h"
#include "fakeservice.h"
#include "testsupport/logcapture.h"

#include <functional>
#include <memory>

using namespace Oxvel;
using OxvelTest::FakeReply;
using OxvelTest::FakeService;

namespace {

// The three clients as a consumer builds them: one environment, the session's "Authorization".
struct Clients
{
    Clients(const QString &host, const QString &basePath, const QString &authorization)
        : system(host, basePath)
        , devices(host, basePath)
        , management(host, basePath)
    {
        for (OXApiClient *client : std::initializer_list<OXApiClient *>{&system, &devices, &management})
            client->defaultHeaders.insert(QStringLiteral("Authorization"), authorization);
    }
    OXSystemApi system;
    OXDevicesApi devices;
    OXManagementApi management;
};

// The names of the signals the clients emit, in emission order.
class SignalLog : public QObject
{
    Q_OBJECT
public:
    // Connects by meta-object instead of by name, so a signal added to a client is logged without
    // a change here. Starting at methodOffset() leaves out what QObject itself declares, such as
    // destroyed(), which is not part of what the tests compare.
    explicit SignalLog(Clients &clients)
    {
        for (QObject *client :
             std::initializer_list<QObject *>{&clients.system, &clients.devices, &clients.management}) {
            const QMetaObject *meta = client->metaObject();
            // The slot is looked up by its normalized signature. If record() is renamed or given
            // arguments, the index is -1, the connections fail and the log stays empty, so the
            // text here must follow.
            const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                if (meta->method(i).methodType() == QMetaMethod::Signal)
                    connect(client, meta->method(i), this, slot);
            }
        }
    }
    QStringList names;

public slots:
    void record()
    {
        // sender() and senderSignalIndex() are valid only inside a slot that a signal called
        // directly in the same thread, which is the case here. name() gives the bare name, for
        // example getUserProfileSignal without its parameter list.
        names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

// Data rows are built before the service has issued the token a row uses up, so a row's call
// receives these two values as an argument when it runs.
struct Secrets
{
    QString clientId;
    QString token;
};

using Call = std::function<void(Clients &, const Secrets &)>;

QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A worker as it looks after a reply: the test fills its outcome.
OXHttpRequestWorker *finishedWorker(const QByteArray &body, QNetworkReply::NetworkError error)
{
    // No parent: the response handler takes the worker over and releases it, so the tests keep
    // only a guarded pointer to it.
    auto *worker = new OXHttpRequestWorker(nullptr);
    worker->response = body;
    worker->error_type = error;
    // The status has to fit the error: for the revocation, a worker without a network error but
    // with status 0 still counts as failed, as replies() shows.
    worker->http_status = error == QNetworkReply::NoError ? 200 : 500;
    worker->error_str = error == QNetworkReply::NoError
                            ? QStringLiteral("Unknown error")
                            : QStringLiteral("Error transferring - server replied");
    return worker;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in the body:
// {"uid":"u","jobStatus":"s"} comes out with jobStatus first. The expected texts are written in
// that order.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// For a list of devices this overload is preferred to the generic one below. It shows the id
// directly, since the JSON of several records in these tests leaves numbers out; an empty record
// reads as "0:".
QString describe(QList<OXDevice *> *devices)
{
    QStringList parts;
    for (OXDevice *device : *devices)
        parts << QStringLiteral("%1:%2").arg(device->getId()).arg(*device->getDisplayName());
    return parts.join(QLatin1Char(','));
}

QString describe(QList<OXOrganization *> *organizations)
{
    QStringList parts;
    for (OXOrganization *organization : *organizations)
        parts << QStringLiteral("%1:%2").arg(organization->getId()).arg(*organization->getName());
    return parts.join(QLatin1Char(','));
}

QString describe(QList<OXNodeWithDetailedReferences *> *nodes)
{
    QStringList parts;
    for (OXNodeWithDetailedReferences *node : *nodes)
        parts << QStringLiteral("%1:%2").arg(node->getId()).arg(*node->getDisplayName());
    return parts.join(QLatin1Char(','));
}

// Any other list of records: each record's JSON.
template <typename Record>
QString describe(QList<Record *> *records)
{
    QStringList parts;
    for (Record *record : *records)
        parts << json(record->asJsonObject());
    return parts.join(QLatin1Char(','));
}

// QMap walks its keys in ascending order, whatever the order in the body, so the components B and
// A come out as "A=...,B=...".
QString describe(QMap<QString, OXAppVersionComponent *> *components)
{
    QStringList parts;
    for (auto it = components->cbegin(); it != components->cend(); ++it)
        parts << it.key() + QLatin1Char('=') + json(it.value()->asJsonObject());
    return parts.join(QLatin1Char(','));
}

// A bar instead of a comma keeps empty texts easy to see: one empty text between two others shows
// as two bars in a row.
QString describe(QList<QString *> *texts)
{
    QStringList parts;
    for (QString *text : *texts)
        parts << *text;
    return parts.join(QLatin1Char('|'));
}

QString describe(OXObject *record)
{
    return json(record->asJsonObject());
}

// What one response handler announced for a worker the test filled.
struct Announcement
{
    QStringList signalNames;
    QString summary;
    // One entry for each delivery that carries a tag, so a failure whose two signals both carry it
    // leaves two, such as "7", "7".
    QStringList tags;
    QByteArray fullErrorBody; // the worker's body, read while the full error signal is delivered
    // Set to see the result once more after a nested event loop inside the receiver's slot.
    bool nestedLoop = false;
    QString summaryAfterNestedLoop;
};

// What a receiver's modal box does: an event loop inside the slot, which must not free the
// result it was handed.
void runNestedLoop()
{
    // The timer fires in the first turn of the new loop and ends it. Qt frees an object released
    // with deleteLater() from a running loop only when control is back in that loop, so a result
    // released before this nested loop starts has to outlive it.
    QEventLoop modal;
    QTimer::singleShot(0, &modal, &QEventLoop::quit);
    modal.exec();
}

// Lets a data row name its operation. The signals and handlers have different types and so could
// not share one column; handle() turns the value back into them.
enum class Handler
{
    DevicesDetailed,
    Organizations,
    AppLatestVersion,
    UserProfile,
    SearchDevices,
    RevokeToken,
    ManagementOptions,
    DeviceLink,
    DeviceSession,
    ScriptingOptions,
};

// Connects the operation's three signals like a consumer does.
template <typename Client, typename Result, typename... Tag>
void listen(Client &client, Announcement &a, void (Client::*success)(Result, Tag...),
            void (Client::*error)(Result, QNetworkReply::NetworkError, QString &, Tag...),
            void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &, Tag...))
{
    // Tag is deduced from the signals: it is empty where they carry no tag and qint64 for the
    // detailed devices, whose signals end with the organization id. The pack expansion then adds
    // one text per tag, or nothing.
    const auto received = [&a](Result summary, Tag... tag) {
        a.summary = describe(summary);
        (a.tags.append(QString::number(tag)), ...);
        // Reads the result again through the same pointer; had the nested loop freed it, this
        // would be a read of freed memory, which a sanitizer run shows.
        if (a.nestedLoop) {
            runNestedLoop();
            a.summaryAfterNestedLoop = describe(summary);
        }
    };
    QObject::connect(&client, success, received);
    // The error signal carries a result as well, so it goes through the same receiver. A failed
    // call therefore fills the summary too, from whatever the handler could read of the error
    // body.
    QObject::connect(&client, error,
                     [received](Result summary, QNetworkReply::NetworkError, QString &, Tag... tag) {
                         received(summary, tag...);
                     });
    // The full error signal brings the worker instead of a result. The body is copied during the
    // delivery because the worker is gone after the next turn of the event loop.
    QObject::connect(&client, fullError,
                     [&a](OXHttpRequestWorker *worker, QNetworkReply::NetworkError, QString &, Tag... tag) {
                         a.fullErrorBody = worker->response;
                         (a.tags.append(QString::number(tag)), ...);
                     });
}

// Connects the operation's three signals and runs its handler.
template <typename Client, typename Result, typename... Tag>
void watch(Client &client, Announcement &a, void (Client::*success)(Result, Tag...),
           void (Client::*error)(Result, QNetworkReply::NetworkError, QString &, Tag...),
           void (Client::*fullError)(OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &, Tag...),
           void (Client::*handler)(OXHttpRequestWorker *), OXHttpRequestWorker *worker)
{
    // Connected first: the handler emits its signals before it returns, so a later connection
    // would miss them.
    listen(client, a, success, error, fullError);
    (client.*handler)(worker);
}

// Connects the signals of one of the system client's operations that have a response handler
// and no request.
void listenWithoutRequest(OXSystemApi &system, const QString &operation, Announcement &a)
{
// The macro builds the three signal pointers from the operation's name and compares that name with
// the row's text, so one word adds an operation. Because it returns on a match, only a name that
// none of the entries has reaches the connection at the end, which is how getAttachment gets
// there.
#define OXVEL_LISTEN(name)                                                                                   \
    if (operation == QLatin1String(#name))                                                                   \
        return listen(system, a, &OXSystemApi::name##Signal, &OXSystemApi::name##SignalE,                    \
                      &OXSystemApi::name##SignalEFull);
    OXVEL_LISTEN(getActiveJobs)
    OXVEL_LISTEN(getActivities)
    OXVEL_LISTEN(getAlerts)
    OXVEL_LISTEN(getDevices)
    OXVEL_LISTEN(getGroups)
    OXVEL_LISTEN(getLocations)
    OXVEL_LISTEN(getNodeRoles)
    OXVEL_LISTEN(getOrganizationsDetailed)
    OXVEL_LISTEN(getPolicies)
    OXVEL_LISTEN(getScheduledTasks)
    OXVEL_LISTEN(getSoftwareProducts)
    OXVEL_LISTEN(getUsers)
#undef OXVEL_LISTEN
    // The one operation without a result: only the full error signal carries something.
    QObject::connect(&system, &OXSystemApi::getAttachmentSignalEFull,
                     [&a](OXHttpRequestWorker *w, QNetworkReply::NetworkError, QString &) {
                         a.fullErrorBody = w->response;
                     });
}

// Connects the receivers of one operation and calls its response handler directly, with no request
// and no event loop. When it returns, the announcement is complete and the worker is still alive,
// which replies() relies on.
void handle(Clients &c, Handler handler, OXHttpRequestWorker *worker, Announcement &a)
{
    switch (handler) {
    case Handler::DevicesDetailed:
        watch(c.system, a, &OXSystemApi::getDevicesDetailedSignal, &OXSystemApi::getDevicesDetailedSignalE,
              &OXSystemApi::getDevicesDetailedSignalEFull, &OXSystemApi::getDevicesDetailedCallback, worker);
        break;
    case Handler::Organizations:
        watch(c.system, a, &OXSystemApi::getOrganizationsSignal, &OXSystemApi::getOrganizationsSignalE,
              &OXSystemApi::getOrganizationsSignalEFull, &OXSystemApi::getOrganizationsCallback, worker);
        break;
    case Handler::AppLatestVersion:
        watch(c.system, a, &OXSystemApi::getAppLatestVersionSignal, &OXSystemApi::getAppLatestVersionSignalE,
              &OXSystemApi::getAppLatestVersionSignalEFull, &OXSystemApi::getAppLatestVersionCallback,
              worker);
        break;
    case Handler::UserProfile:
        watch(c.system, a, &OXSystemApi::getUserProfileSignal, &OXSystemApi::getUserProfileSignalE,
              &OXSystemApi::getUserProfileSignalEFull, &OXSystemApi::getUserProfileCallback, worker);
        break;
    case Handler::SearchDevices:
        watch(c.system, a, &OXSystemApi::searchDevicesSignal, &OXSystemApi::searchDevicesSignalE,
              &OXSystemApi::searchDevicesSignalEFull, &OXSystemApi::searchDevicesCallback, worker);
        break;
    case Handler::RevokeToken:
        // A revocation has no result to describe, so only the body is recorded and the expected
        // summary is empty.
        QObject::connect(&c.system, &OXSystemApi::revokeTokenSignalEFull,
                         [&a](OXHttpRequestWorker *w, QNetworkReply::NetworkError, QString &) {
                             a.fullErrorBody = w->response;
                         });
        c.system.revokeTokenCallback(worker);
        break;
    case Handler::ManagementOptions:
        // The error signal carries no device id, the other two do.
        QObject::connect(&c.devices, &OXDevicesApi::getDeviceManagementOptionsSignal,
                         [&a](QList<QString *> *summary, int node_id) {
                             a.summary = describe(summary);
                             a.tags << QString::number(node_id);
                         });
        QObject::connect(&c.devices, &OXDevicesApi::getDeviceManagementOptionsSignalE,
                         [&a](QList<QString *> *summary, QNetworkReply::NetworkError, QString &) {
                             a.summary = describe(summary);
                         });
        QObject::connect(&c.devices, &OXDevicesApi::getDeviceManagementOptionsSignalEFull,
                         [&a](OXHttpRequestWorker *w, QNetworkReply::NetworkError, QString &, int node_id) {
                             a.fullErrorBody = w->response;
                             a.tags << QString::number(node_id);
                         });
        c.devices.getDeviceManagementOptionsCallback(worker);
        break;
    case Handler::DeviceLink:
        watch(c.management, a, &OXManagementApi::getDeviceLinkSignal, &OXManagementApi::getDeviceLinkSignalE,
              &OXManagementApi::getDeviceLinkSignalEFull, &OXManagementApi::getDeviceLinkCallback, worker);
        break;
    case Handler::DeviceSession:
        watch(c.management, a, &OXManagementApi::requestDeviceSessionSignal,
              &OXManagementApi::requestDeviceSessionSignalE,
              &OXManagementApi::requestDeviceSessionSignalEFull,
              &OXManagementApi::requestDeviceSessionCallback, worker);
        break;
    case Handler::ScriptingOptions:
        watch(c.management, a, &OXManagementApi::requestScriptingOptionsSignal,
              &OXManagementApi::requestScriptingOptionsSignalE,
              &OXManagementApi::requestScriptingOptionsSignalEFull,
              &OXManagementApi::requestScriptingOptionsCallback, worker);
        break;
    }
}

// Collects the request workers made while it is installed (a worker is told of the children
// its constructor makes).
class WorkerWatch : public QObject
{
public:
    // A filter on the application object sees the events of the objects in the main thread before
    // they are delivered, so workers are found without a hook in the client that creates them.
    WorkerWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~WorkerWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Guarded pointers turn null when a worker is destroyed, which is what
    // workerFreedWithoutItsClient() waits for.
    QList<QPointer<OXHttpRequestWorker>> workers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends ChildAdded to the parent at the moment the child is attached. The cast yields a
        // worker only when the parent is one, and the contains() test keeps a worker with several
        // children from being listed more than once.
        if (event->type() == QEvent::ChildAdded) {
            auto *worker = qobject_cast<OXHttpRequestWorker *>(watched);
            if (worker && !workers.contains(worker))
                workers << worker;
        }
        return false;
    }
};

// Counts live instances, to see which holder frees what.
struct Probe
{
    // Only the default constructor counts up, so a probe must not be copied: the copy would be
    // counted out without having been counted in.
    Probe() { ++alive; }
    ~Probe() { --alive; }
    static int alive;
};
int Probe::alive = 0;

} // namespace

// Needed to put these two types into test columns. The macro specializes a Qt template and
// therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Handler)

class TestEndpointClients : public QObject
{
    Q_OBJECT

private:
    FakeService service;
    OxvelTest::FakeTokens tokens;
    // Built only for their meta-objects. They are a member because metaObjects_data() stores
    // pointers to them in its rows, which are read after that function has returned.
    Clients idle{QString(), QString(), QString()};

    QString bearer() const { return QStringLiteral("Bearer ") + tokens.accessToken; }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        service.setData(OxvelTest::FakeData::demo());
        tokens = service.issueTokens();
    }
    void init()
    {
        service.clearScripts();
        service.clearRequests();
    }

    // What goes on the wire for every operation the application sends.
    void requests_data()
    {
        // Each row states a call and the request it must lead to. The target and the body may hold
        // %CLIENT% and %TOKEN%, which requests() replaces by percent-encoded values that exist
        // only once the row runs. An empty answer accepts whichever signal comes.
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("answer");

        const QString ws = QStringLiteral("/ws/api");
        const QByteArray none;
        const QByteArray jsonType = "application/json";
        QTest::newRow("profile") << ws << Call([](Clients &c, const Secrets &) { c.system.getUserProfile(); })
                                 << QByteArray("GET") << "/ws/api/v2/me" << none << none
                                 << "getUserProfileSignal";
        QTest::newRow("profile, production")
            << QString() << Call([](Clients &c, const Secrets &) { c.system.getUserProfile(); })
            << QByteArray("GET") << "/v2/me" << none << none << "getUserProfileSignal";
        // Zero as page size or cursor leaves the parameter out: (0, 0) gives no query at all, and
        // in the next row (0, 5) gives after=5 alone, with no stray separator.
        QTest::newRow("organizations, no query")
            << ws << Call([](Clients &c, const Secrets &) { c.system.getOrganizations(0, 0); })
            << QByteArray("GET") << "/ws/api/v2/organizations" << none << none << "getOrganizationsSignal";
        QTest::newRow("organizations, cursor alone")
            << ws << Call([](Clients &c, const Secrets &) { c.system.getOrganizations(0, 5); })
            << QByteArray("GET") << "/ws/api/v2/organizations?after=5" << none << none
            << "getOrganizationsSignal";
        // The filter is percent-encoded as one value under df, so its own = and spaces do not
        // break the query, while the fragment "expand=opt" is appended as it stands and has to be
        // a finished name and value.
        QTest::newRow("devices of organization 12") << ws << Call([](Clients &c, const Secrets &) {
            c.system.getDevicesDetailed("type=AGENT AND org=12", "expand=opt", 12, 0, 0);
        }) << QByteArray("GET") << "/ws/api/v2/devices-detailed?df=type%3DAGENT%20AND%20org%3D12&expand=opt"
                                                    << none << none << "getDevicesDetailedSignal";
        // The third argument, 7, appears nowhere in the target: it is the tag handed back with the
        // signals, not a filter. With an empty filter df is left out.
        QTest::newRow("devices, fragment alone") << ws << Call([](Clients &c, const Secrets &) {
            c.system.getDevicesDetailed("", "expand=opt", 7, 0, 0);
        }) << QByteArray("GET") << "/ws/api/v2/devices-detailed?expand=opt"
                                                 << none << none << "getDevicesDetailedSignal";
        QTest::newRow("devices, paged")
            << ws
            << Call([](Clients &c, const Secrets &) { c.system.getDevicesDetailed("", "", 0, 50, 120); })
            << QByteArray("GET") << "/ws/api/v2/devices-detailed?pageSize=50&after=120" << none << none
            << "getDevicesDetailedSignal";
        // The space becomes %20, & %26, = %3D, + %2B and é the two bytes %C3%A9, while -._~ stay
        // as they are. The limit 0 is left out. Unlike the devices call, the last argument here is
        // the bare value, and the client adds expand= itself.
        QTest::newRow("search, encoded text") << ws << Call([](Clients &c, const Secrets &) {
            c.system.searchDevices(QString::fromUtf8("a b&c=d+é-._~"), 0, "opt");
        }) << QByteArray("GET") << "/ws/api/v2/devices/search?q=a%20b%26c%3Dd%2B%C3%A9-._~&expand=opt"
                                              << none << none << "searchDevicesSignal";
        // An empty search text still sends q=, while a negative limit is treated like 0 and left
        // out, as is an empty expansion.
        QTest::newRow("search, empty text and negative limit")
            << ws << Call([](Clients &c, const Secrets &) { c.system.searchDevices("", -1, ""); })
            << QByteArray("GET") << "/ws/api/v2/devices/search?q=" << none << none << "searchDevicesSignal";
        QTest::newRow("search, limit")
            << ws << Call([](Clients &c, const Secrets &) { c.system.searchDevices("Dispatch", 5, ""); })
            << QByteArray("GET") << "/ws/api/v2/devices/search?q=Dispatch&limit=5" << none << none
            << "searchDevicesSignal";
        QTest::newRow("latest components")
            << ws
            << Call([](Clients &c, const Secrets &) { c.system.getAppLatestVersion("OXVEL_DESKTOP_MAC"); })
            << QByteArray("GET") << "/ws/api/v2/components?codes=OXVEL_DESKTOP_MAC" << none << none
            << "getAppLatestVersionSignal";
        QTest::newRow("latest components, empty code")
            << ws << Call([](Clients &c, const Secrets &) { c.system.getAppLatestVersion(""); })
            << QByteArray("GET") << "/ws/api/v2/components?codes=" << none << none
            << "getAppLatestVersionSignal";
        // The path is the argument plus /revoke and does not get the client's base path, so the
        // caller passes the prefix /ws along. The client id travels in the query, the token in the
        // form body.
        QTest::newRow("token revocation") << ws << Call([](Clients &c, const Secrets &s) {
            c.system.revokeToken("/ws/oauth", s.clientId, "refresh_token", s.token);
        }) << QByteArray("POST") << "/ws/oauth/revoke?client_id=%CLIENT%"
                                          << QByteArray("token=%TOKEN%&token_type_hint=refresh_token")
                                          << QByteArray("application/x-www-form-urlencoded")
                                          << "revokeTokenSignal";
        QTest::newRow("remote-access options")
            << ws << Call([](Clients &c, const Secrets &) { c.devices.getDeviceManagementOptions(101); })
            << QByteArray("GET") << "/ws/api/v2/device/101/remoting/options" << none << none
            << "getDeviceManagementOptionsSignal";
        QTest::newRow("remote-access options, negative id")
            << ws << Call([](Clients &c, const Secrets &) { c.devices.getDeviceManagementOptions(-3); })
            << QByteArray("GET") << "/ws/api/v2/device/-3/remoting/options" << none << none << QString();
        QTest::newRow("dashboard link")
            << ws << Call([](Clients &c, const Secrets &) { c.management.getDeviceLink(101, false); })
            << QByteArray("GET") << "/ws/api/v2/device/101/dashboard-url?redirect=false" << none << none
            << "getDeviceLinkSignal";
        // The answer to redirect=true does not stand as a result, so the row names the error
        // signal; requests() then also expects the full error signal after it.
        QTest::newRow("dashboard link, redirect")
            << ws << Call([](Clients &c, const Secrets &) { c.management.getDeviceLink(101, true); })
            << QByteArray("GET") << "/ws/api/v2/device/101/dashboard-url?redirect=true" << none << none
            << "getDeviceLinkSignalE";
        QTest::newRow("scripting options")
            << ws
            << Call([](Clients &c, const Secrets &) { c.management.requestScriptingOptions(101, "en_US"); })
            << QByteArray("GET") << "/ws/api/v2/device/101/scripting/options?lang=en_US" << none << none
            << "requestScriptingOptionsSignal";
        QTest::newRow("scripting options, encoded language")
            << ws
            << Call([](Clients &c, const Secrets &) { c.management.requestScriptingOptions(101, "en US&x"); })
            << QByteArray("GET") << "/ws/api/v2/device/101/scripting/options?lang=en%20US%26x" << none << none
            << "requestScriptingOptionsSignal";
        QTest::newRow("session, empty body") << ws << Call([](Clients &c, const Secrets &) {
            c.management.requestDeviceSession(101, "TEAMVIEWER", "");
        }) << QByteArray("POST") << "/ws/api/v2/device/101/session/TEAMVIEWER"
                                             << QByteArray("{}") << jsonType << "requestDeviceSessionSignal";
        // The body is compared byte for byte: the space after the comma would vanish if the client
        // parsed the text and wrote it anew in compact form, and ä has to arrive as UTF-8.
        QTest::newRow("session, body sent unchanged")
            << ws << Call([](Clients &c, const Secrets &) {
                   c.management.requestDeviceSession(101, "RDP_FILE",
                                                     QString::fromUtf8(R"({"name":"Gerät", "x":1})"));
               })
            << QByteArray("POST") << "/ws/api/v2/device/101/session/RDP_FILE"
            << QString::fromUtf8(R"({"name":"Gerät", "x":1})").toUtf8() << jsonType
            << "requestDeviceSessionSignal";
        // An empty type leaves the path with a trailing slash. Which signal the service's answer
        // leads to is left open.
        QTest::newRow("session, empty type")
            << ws << Call([](Clients &c, const Secrets &) { c.management.requestDeviceSession(101, "", ""); })
            << QByteArray("POST") << "/ws/api/v2/device/101/session/" << QByteArray("{}") << jsonType
            << QString();
    }
    void requests()
    {
        QFETCH(QString, basePath);
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, answer);

        // A grant for this row alone: the revocation row uses up its refresh token, and the
        // session token behind bearer() must stay valid for later rows.
        const OxvelTest::FakeTokens grant = service.issueTokens();
        const Secrets secrets{service.clientIds().last(), grant.refreshToken};
        Clients clients(service.baseUrl(), basePath, bearer());
        SignalLog log(clients);
        call(clients, secrets);
        QTRY_VERIFY(!log.names.isEmpty());
        // A failure announces two signals; the second name follows from the first, for example
        // getDeviceLinkSignalE and getDeviceLinkSignalEFull. "SignalEFull" itself does not end
        // with "SignalE", so a row has to name the short form.
        if (answer.endsWith(QLatin1String("SignalE")))
            QTRY_COMPARE(log.names, (QStringList{answer, answer + QLatin1String("Full")}));
        else if (!answer.isEmpty())
            QCOMPARE(log.names, QStringList{answer});

        // Exactly one request for one call: this also rules out a redirect that was followed
        // within the service.
        QCOMPARE(service.requests().size(), 1);
        const OxvelTest::FakeRequest request = service.requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(QString::fromLatin1(request.target),
                 QString(target).replace(QLatin1String("%CLIENT%"), encoded(secrets.clientId)));
        QCOMPARE(request.body, QByteArray(body).replace("%TOKEN%", encoded(secrets.token).toLatin1()));
        QCOMPARE(request.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
        QCOMPARE(request.header("Content-Type"), contentType);
        // Token revocation carries none of the client's default headers.
        const bool revocation = request.path.endsWith("/revoke");
        QCOMPARE(request.hasHeader("Authorization"), !revocation);
        if (!revocation)
            QCOMPARE(request.header("Authorization"), bearer().toUtf8());
        else
            QVERIFY(service.revoked().contains(grant.refreshToken));
    }

    // Every response handler with a worker the test filled: the result it parses and what it emits.
    void replies_data()
    {
        // The rows feed a handler directly. error is the network error as a number, an invalid tag
        // means that the worker gets no tag property, and tags lists what the receivers got in
        // order of delivery.
        QTest::addColumn<Handler>("handler");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("tag");
        QTest::addColumn<QStringList>("signalNames");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("tags");

        const int ok = QNetworkReply::NoError;
        const int auth = QNetworkReply::AuthenticationRequiredError;
        const int server = QNetworkReply::InternalServerError;
        const QByteArray errorBody = R"({"error":"not_authenticated","errorMessage":"Sign in again"})";
        const QVariant noTag;
        // 4294967301 is 2^32 + 5. If the id passed through a 32-bit integer on its way from the
        // worker's property to the signal, 5 would come out.
        const QVariant bigOrg = QVariant::fromValue<qint64>(4294967301LL);
        const QStringList devicesOk{"getDevicesDetailedSignal"};
        const QStringList devicesFailed{"getDevicesDetailedSignalE", "getDevicesDetailedSignalEFull"};

        // An element that is not an object keeps its place as an empty record, id 0 and no name,
        // so positions in the list still match those in the body.
        QTest::newRow("devices, second element no object")
            << Handler::DevicesDetailed
            << QByteArray(R"([{"id":1,"displayName":"a"},5,{"id":3,"displayName":"c"}])") << ok << bigOrg
            << devicesOk << "1:a,0:,3:c" << QStringList{"4294967301"};
        QTest::newRow("devices, empty array") << Handler::DevicesDetailed << QByteArray("[]") << ok << bigOrg
                                              << devicesOk << "" << QStringList{"4294967301"};
        // A body that is not the list the operation reads is a failure, not an empty list.
        QTest::newRow("devices, object body")
            << Handler::DevicesDetailed << QByteArray(R"({"id":1})") << ok << bigOrg << devicesFailed << ""
            << QStringList{"4294967301", "4294967301"};
        QTest::newRow("devices, empty body")
            << Handler::DevicesDetailed << QByteArray() << ok << bigOrg << devicesFailed << ""
            << QStringList{"4294967301", "4294967301"};
        // Malformed UTF-8 in a text is decoded with a replacement character, not refused.
        QTest::newRow("devices, malformed UTF-8 in a text")
            << Handler::DevicesDetailed << QByteArray("[{\"id\":1,\"displayName\":\"a\xff\"}]") << ok
            << bigOrg << devicesOk << QString::fromUtf8("1:a\xef\xbf\xbd") << QStringList{"4294967301"};
        // Two tags because both failure signals carry the id. The list is empty, not null:
        // describe() walks it without a check.
        QTest::newRow("devices, error with object body")
            << Handler::DevicesDetailed << errorBody << auth << QVariant::fromValue<qint64>(7)
            << devicesFailed << "" << QStringList{"7", "7"};
        QTest::newRow("organizations")
            << Handler::Organizations << QByteArray(R"([{"id":1,"name":"North"},{"id":2,"name":"South"}])")
            << ok << noTag << QStringList{"getOrganizationsSignal"} << "1:North,2:South" << QStringList();
        QTest::newRow("components, keys ascending")
            << Handler::AppLatestVersion
            << QByteArray(R"({"B":{"name":"b","resources":{"x":"1"}},"A":{"name":"a"}})") << ok << noTag
            << QStringList{"getAppLatestVersionSignal"}
            << R"(A={"name":"a"},B={"name":"b","resources":{"x":"1"}})" << QStringList();
        // On failure the body is still read as a map of components: the key error becomes an
        // entry, and its text, being no object, an empty component. Receivers of the error signal
        // can therefore meet entries that are no components.
        QTest::newRow("components, error body")
            << Handler::AppLatestVersion << QByteArray(R"({"error":"x"})") << server << noTag
            << QStringList{"getAppLatestVersionSignalE", "getAppLatestVersionSignalEFull"} << "error={}"
            << QStringList();
        QTest::newRow("components, not json")
            << Handler::AppLatestVersion << QByteArray("<html/>") << ok << noTag
            << QStringList{"getAppLatestVersionSignalE", "getAppLatestVersionSignalEFull"} << ""
            << QStringList();
        QTest::newRow("profile") << Handler::UserProfile << QByteArray(R"({"id":9,"userType":"TECHNICIAN"})")
                                 << ok << noTag << QStringList{"getUserProfileSignal"}
                                 << R"({"userType":"TECHNICIAN"})" << QStringList();
        // The result of a failed parse is a record with its defaults, which prints as {}, and not
        // a null pointer.
        QTest::newRow("profile, empty body")
            << Handler::UserProfile << QByteArray() << ok << noTag
            << QStringList{"getUserProfileSignalE", "getUserProfileSignalEFull"} << "{}" << QStringList();
        QTest::newRow("search") << Handler::SearchDevices << QByteArray(R"({"query":"pc","devices":[]})")
                                << ok << noTag << QStringList{"searchDevicesSignal"} << R"({"query":"pc"})"
                                << QStringList();
        QTest::newRow("search, error body")
            << Handler::SearchDevices << errorBody << auth << noTag
            << QStringList{"searchDevicesSignalE", "searchDevicesSignalEFull"} << "{}" << QStringList();
        // Without an HTTP answer there is no proof that the service revoked anything.
        QTest::newRow("revocation without an HTTP answer")
            << Handler::RevokeToken << QByteArray() << ok << noTag
            << QStringList{"revokeTokenSignalE", "revokeTokenSignalEFull"} << "" << QStringList();
        // Five elements give five texts: 5 and the object become empty ones, so "rdp", "", "",
        // "teamviewer" and "future_app" are joined with three bars in a row after the first.
        QTest::newRow("options, in array order")
            << Handler::ManagementOptions << QByteArray(R"(["rdp",5,{"a":1},"teamviewer","future_app"])")
            << ok << QVariant(42) << QStringList{"getDeviceManagementOptionsSignal"}
            << "rdp|||teamviewer|future_app" << QStringList{"42"};
        QTest::newRow("options, empty array")
            << Handler::ManagementOptions << QByteArray("[]") << ok << QVariant(42)
            << QStringList{"getDeviceManagementOptionsSignal"} << "" << QStringList{"42"};
        // One tag for two signals: the plain error signal of this operation has no device id, so
        // only the full one delivers -4.
        QTest::newRow("options, 401")
            << Handler::ManagementOptions << errorBody << auth << QVariant(-4)
            << QStringList{"getDeviceManagementOptionsSignalE", "getDeviceManagementOptionsSignalEFull"} << ""
            << QStringList{"-4"};
        QTest::newRow("dashboard link")
            << Handler::DeviceLink << QByteArray("{\"url\":\"https://d/1\"}") << ok << noTag
            << QStringList{"getDeviceLinkSignal"} << "{\"url\":\"https://d/1\"}" << QStringList();
        QTest::newRow("session, not json")
            << Handler::DeviceSession << QByteArray("not json") << ok << noTag
            << QStringList{"requestDeviceSessionSignalE", "requestDeviceSessionSignalEFull"} << "{}"
            << QStringList();
        // A field the record knows is filled even from an error body, so a url in the error result
        // is no sign of success. errorMessage does not show in this record's JSON.
        QTest::newRow("session, error body")
            << Handler::DeviceSession << QByteArray(R"({"url":"from error","errorMessage":"No"})") << server
            << noTag << QStringList{"requestDeviceSessionSignalE", "requestDeviceSessionSignalEFull"}
            << R"({"url":"from error"})" << QStringList();
        QTest::newRow("scripting options, error body")
            << Handler::ScriptingOptions << errorBody << auth << noTag
            << QStringList{"requestScriptingOptionsSignalE", "requestScriptingOptionsSignalEFull"} << "{}"
            << QStringList();
    }
    void replies()
    {
        QFETCH(Handler, handler);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QVariant, tag);
        QFETCH(QStringList, signalNames);
        QFETCH(QString, summary);
        QFETCH(QStringList, tags);

        Clients clients(service.baseUrl(), QString(), bearer());
        SignalLog log(clients);
        Announcement a;
        OXHttpRequestWorker *worker = finishedWorker(body, QNetworkReply::NetworkError(error));
        if (handler == Handler::RevokeToken)
            worker->http_status = 0; // the row's case: no HTTP answer at all
        // The id travels on the worker as a dynamic property, node_id for the options and org_id
        // for the detailed devices. The handler reads it back for its signals, so the name here
        // has to match the client's.
        if (tag.isValid())
            worker->setProperty(handler == Handler::ManagementOptions ? "node_id" : "org_id", tag);
        QPointer<OXHttpRequestWorker> alive(worker);
        handle(clients, handler, worker, a);

        QCOMPARE(log.names, signalNames);
        QCOMPARE(a.summary, summary);
        QCOMPARE(a.tags, tags);
        if (signalNames.last().endsWith(QLatin1String("EFull")))
            QCOMPARE(a.fullErrorBody, body);
        // The worker goes with the next turn of the event loop.
        QVERIFY(alive);
        QTRY_VERIFY(!alive);
    }

    // The system client's handlers whose requests it never sends, invoked through the
    // meta-object with a worker the test fills: what each parses and what it emits.
    void handlersWithoutRequests_data()
    {
        // No request leads to these handlers, so a row names the operation as text and the test
        // adds "Callback" and the signal suffixes to it. fails tells which set of signals must
        // come.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("fails");

        const int ok = QNetworkReply::NoError;
        // Every list form with an element that is not an object: an empty record in its place.
        QTest::newRow("active jobs") << "getActiveJobs"
                                     << QByteArray(R"([{"uid":"u","jobStatus":"s","deviceId":3},5])") << ok
                                     << R"({"jobStatus":"s","uid":"u"},{})" << false;
        // The activities come wrapped in an object rather than as a bare list. The number 9 does
        // not show in the record's JSON, and the element 5 becomes an empty activity in its place.
        QTest::newRow("activities") << "getActivities"
                                    << QByteArray(R"({"lastActivityId":9,"activities":[{"message":"m"},5]})")
                                    << ok << R"({"activities":[{"message":"m"},{}]})" << false;
        // A successful answer whose body is not of the operation's shape fails as unreadable,
        // with the result at its defaults.
        QTest::newRow("activities, empty body") << "getActivities" << QByteArray() << ok << "{}" << true;
        // The array's only element has the right shape, but the operation reads an object at the
        // top, so nothing is taken from inside.
        QTest::newRow("activities, array body")
            << "getActivities" << QByteArray(R"([{"activities":[{}]}])") << ok << "{}" << true;
        QTest::newRow("alerts") << "getAlerts" << QByteArray(R"([{"uid":"u","message":"m"},"x"])") << ok
                                << R"({"message":"m","uid":"u"},{})" << false;
        QTest::newRow("attachment") << "getAttachment" << QByteArray(R"({"file":"x"})") << ok << "" << false;
        QTest::newRow("devices") << "getDevices" << QByteArray(R"([{"id":4,"displayName":"d"},5])") << ok
                                 << "4:d,0:" << false;
        QTest::newRow("groups") << "getGroups" << QByteArray(R"([{"name":"g","id":4,"shared":true},null])")
                                << ok << R"({"name":"g"},{})" << false;
        QTest::newRow("locations") << "getLocations" << QByteArray(R"([{"name":"a"},5,{"address":"b"}])")
                                   << ok << R"({"name":"a"},{},{"address":"b"})" << false;
        QTest::newRow("node roles") << "getNodeRoles" << QByteArray(R"([{"name":"r","id":2},[]])") << ok
                                    << R"({"name":"r"},{})" << false;
        // The empty policy in the result stands for {"nodeRoleId":1}: the element is there, its
        // number is just not written to the JSON. The 5 at the end yields a whole empty
        // organization.
        QTest::newRow("detailed organizations")
            << "getOrganizationsDetailed" << QByteArray(R"([{"name":"n","policies":[{"nodeRoleId":1}]},5])")
            << ok << R"({"name":"n","policies":[{}]},{})" << false;
        QTest::newRow("policies") << "getPolicies" << QByteArray(R"([{"name":"p","id":1},true])") << ok
                                  << R"({"name":"p"},{})" << false;
        QTest::newRow("scheduled tasks")
            << "getScheduledTasks" << QByteArray(R"([{"name":"t","runCount":3},5])") << ok
            << R"({"name":"t"},{})" << false;
        // The id of a software product is a text, which is why it shows here and the numeric ids
        // in the other JSON summaries do not.
        QTest::newRow("software products")
            << "getSoftwareProducts" << QByteArray(R"([{"id":"sp-1","productName":"P"},5])") << ok
            << R"({"id":"sp-1","productName":"P"},{})" << false;
        QTest::newRow("users") << "getUsers" << QByteArray(R"([{"id":1,"firstName":"A"},{"lastName":"B"},5])")
                               << ok << R"({"firstName":"A"},{"lastName":"B"},{})" << false;
        QTest::newRow("users, object body") << "getUsers" << QByteArray(R"({"id":1})") << ok << "" << true;

        // A failure: the result parsed from the error body, the error signal, then the full
        // error signal.
        const QByteArray errorBody = R"({"error":"not_authenticated","errorMessage":"Sign in again"})";
        for (const char *operation :
             {"getActiveJobs", "getActivities", "getAlerts", "getAttachment", "getDevices", "getGroups",
              "getLocations", "getNodeRoles", "getOrganizationsDetailed", "getPolicies", "getScheduledTasks",
              "getSoftwareProducts", "getUsers"}) {
            // Of these operations getActivities alone returns a single record, which prints as {}
            // when empty; an empty list prints as nothing, and the attachment has no result.
            const bool record = qstrcmp(operation, "getActivities") == 0;
            QTest::addRow("%s, 401", operation)
                << operation << errorBody << int(QNetworkReply::AuthenticationRequiredError)
                << QString(record ? "{}" : "") << true;
        }
    }
    void handlersWithoutRequests()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, summary);
        QFETCH(bool, fails);

        Clients clients(service.baseUrl(), QString(), bearer());
        SignalLog log(clients);
        Announcement a;
        // The receiver runs an event loop of its own and reads the result a second time, which
        // catches a handler that frees it too early.
        a.nestedLoop = true;
        listenWithoutRequest(clients.system, operation, a);
        OXHttpRequestWorker *worker = finishedWorker(body, QNetworkReply::NetworkError(error));
        QPointer<OXHttpRequestWorker> alive(worker);
        // Invoked from the event loop, as a reply is delivered.
        bool invoked = false;
        // The loop matters: an object released with deleteLater() while no event loop runs is
        // freed by the next one that starts, and that would be the receiver's nested loop. Called
        // from inside a running loop, the handler's results wait until control is back in it.
        QTimer::singleShot(0, &clients.system, [&] {
            // Found by name at run time: false comes back when the slot or its argument type does
            // not match, invoked then stays false and the wait below fails. DirectConnection makes
            // the handler run to its end before the call returns.
            invoked = QMetaObject::invokeMethod(&clients.system, qPrintable(operation + "Callback"),
                                                Qt::DirectConnection, Q_ARG(OXHttpRequestWorker *, worker));
            QVERIFY(alive);
        });
        QTRY_VERIFY(invoked);

        const QStringList expected = fails ? QStringList{operation + "SignalE", operation + "SignalEFull"}
                                           : QStringList{operation + "Signal"};
        QCOMPARE(log.names, expected);
        QCOMPARE(a.summary, summary);
        // The attachment has no result, so its receivers start no nested loop and read nothing
        // twice.
        if (operation != QLatin1String("getAttachment"))
            QCOMPARE(a.summaryAfterNestedLoop, summary);
        if (fails)
            QCOMPARE(a.fullErrorBody, body);
        // The handler took the worker over: it goes with the next turn of the event loop, and
        // the results with it (the sanitizer pass reports any left behind).
        QTRY_VERIFY(!alive);
    }

    // Failures from the service: the error signal, then the full error signal, never success.
    void errorSignals_data()
    {
        // The path has no query, since the script is matched against the path alone; the status is
        // the one the service is told to give, with -1 for a dropped connection.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("operation");

        QTest::newRow("profile, 500") << Call([](Clients &c, const Secrets &) { c.system.getUserProfile(); })
                                      << QByteArray("GET") << QByteArray("/v2/me") << 500 << "getUserProfile";
        QTest::newRow("organizations, 403")
            << Call([](Clients &c, const Secrets &) { c.system.getOrganizations(0, 0); }) << QByteArray("GET")
            << QByteArray("/v2/organizations") << 403 << "getOrganizations";
        QTest::newRow("devices, 401") << Call([](Clients &c, const Secrets &) {
            c.system.getDevicesDetailed("type=AGENT", "", 3, 0, 0);
        }) << QByteArray("GET") << QByteArray("/v2/devices-detailed")
                                      << 401 << "getDevicesDetailed";
        QTest::newRow("search, 400") << Call([](Clients &c, const Secrets &) {
            c.system.searchDevices("x", 0, "");
        }) << QByteArray("GET") << QByteArray("/v2/devices/search")
                                     << 400 << "searchDevices";
        QTest::newRow("components, 404")
            << Call([](Clients &c, const Secrets &) { c.system.getAppLatestVersion("OXVEL_DESKTOP_MAC"); })
            << QByteArray("GET") << QByteArray("/v2/components") << 404 << "getAppLatestVersion";
        QTest::newRow("options, 401")
            << Call([](Clients &c, const Secrets &) { c.devices.getDeviceManagementOptions(5); })
            << QByteArray("GET") << QByteArray("/v2/device/5/remoting/options") << 401
            << "getDeviceManagementOptions";
        QTest::newRow("link, 503") << Call([](Clients &c, const Secrets &) {
            c.management.getDeviceLink(5, false);
        }) << QByteArray("GET") << QByteArray("/v2/device/5/dashboard-url")
                                   << 503 << "getDeviceLink";
        QTest::newRow("session, 403") << Call([](Clients &c, const Secrets &) {
            c.management.requestDeviceSession(5, "SPLASHTOP", "");
        }) << QByteArray("POST") << QByteArray("/v2/device/5/session/SPLASHTOP")
                                      << 403 << "requestDeviceSession";
        QTest::newRow("scripting, 404")
            << Call([](Clients &c, const Secrets &) { c.management.requestScriptingOptions(5, "en_US"); })
            << QByteArray("GET") << QByteArray("/v2/device/5/scripting/options") << 404
            << "requestScriptingOptions";
        // The network library calls a redirect "no error"; the token may well still be valid.
        QTest::newRow("revocation, redirect") << Call([](Clients &c, const Secrets &s) {
            c.system.revokeToken("/oauth", s.clientId, "access_token", s.token);
        }) << QByteArray("POST") << QByteArray("/oauth/revoke")
                                              << 302 << "revokeToken";
        QTest::newRow("revocation, 400") << Call([](Clients &c, const Secrets &s) {
            c.system.revokeToken("/oauth", s.clientId, "access_token", s.token);
        }) << QByteArray("POST") << QByteArray("/oauth/revoke")
                                         << 400 << "revokeToken";
        QTest::newRow("revocation, connection dropped") << Call([](Clients &c, const Secrets &s) {
            c.system.revokeToken("/oauth", s.clientId, "access_token", s.token);
        }) << QByteArray("POST") << QByteArray("/oauth/revoke")
                                                        << -1 << "revokeToken";
    }
    void errorSignals()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, operation);

        FakeReply reply = FakeReply::json(status, R"({"errorMessage":"scripted"})");
        if (status == 302)
            reply.headers.append({"Location", service.baseUrl().toUtf8() + "/elsewhere"});
        if (status < 0)
            reply.dropConnection = true;
        service.script(method, path, reply);
        const OxvelTest::FakeTokens grant = service.issueTokens();

        Clients clients(service.baseUrl(), QString(), bearer());
        SignalLog log(clients);
        call(clients, Secrets{service.clientIds().first(), grant.accessToken});
        QTRY_COMPARE(log.names.size(), 2);
        QCOMPARE(log.names, (QStringList{operation + "SignalE", operation + "SignalEFull"}));
        // The token was issued by the service, yet it is not among the revoked ones, because the
        // scripted reply took the place of the service's own handling.
        QVERIFY(!service.revoked().contains(grant.accessToken));
    }

    // Answers that arrive without a network error but cannot stand as a result: a redirect
    // (never followed), a body that is not the JSON the operation reads, an answer above the
    // ceiling. Each one is a failure with its own text, never an empty success.
    void hostileAnswers_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("errorType");
        QTest::addColumn<QString>("errorText");

        const Call devices = [](Clients &c, const Secrets &) {
            c.system.getDevicesDetailed("", "", 3, 0, 0);
        };
        const Call organizations = [](Clients &c, const Secrets &) { c.system.getOrganizations(0, 0); };
        const Call profile = [](Clients &c, const Secrets &) { c.system.getUserProfile(); };
        const Call search = [](Clients &c, const Secrets &) { c.system.searchDevices("pc", 0, ""); };
        const Call components = [](Clients &c, const Secrets &) { c.system.getAppLatestVersion("X"); };
        const Call options = [](Clients &c, const Secrets &) { c.devices.getDeviceManagementOptions(5); };
        const Call session = [](Clients &c, const Secrets &) {
            c.management.requestDeviceSession(5, "SPLASHTOP", "");
        };
        // Two kinds of failure: a body that cannot be used counts as unknown content, a status
        // that is no success as a protocol failure. Consumers can tell them apart by the type
        // without reading the text.
        const int unreadable = QNetworkReply::UnknownContentError;
        const int status = QNetworkReply::ProtocolFailure;
        const QString unreadableText = QStringLiteral("The service sent an answer that could not be read");
        // The brackets balance, so depth is all that is wrong with it. A reader that recursed once
        // per level could run out of stack on it.
        const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
        // The body of the redirect is a valid empty list. For the devices and the organizations it
        // would pass as a result, so only a look at the status can refuse it.
        const auto redirect = [](int code) {
            return FakeReply(code, "[]", {{"Location", "/elsewhere"}, {"Content-Type", "application/json"}});
        };

        QTest::newRow("devices, not JSON")
            << devices << QByteArray("/v2/devices-detailed") << FakeReply(200, "<html>busy</html>")
            << "getDevicesDetailed" << unreadable << unreadableText;
        QTest::newRow("devices, 100000 levels deep")
            << devices << QByteArray("/v2/devices-detailed") << FakeReply::json(200, deep)
            << "getDevicesDetailed" << unreadable << unreadableText;
        // 1e400 follows the JSON grammar but is beyond a double, whose largest value is about
        // 1.8e308. The answer is refused as a whole, where an element of the wrong kind would only
        // have become an empty record.
        QTest::newRow("devices, number out of range")
            << devices << QByteArray("/v2/devices-detailed") << FakeReply::json(200, R"([{"id":1e400}])")
            << "getDevicesDetailed" << unreadable << unreadableText;
        // 204 is a success status, so the status alone does not refuse it; the empty body is what
        // fails it.
        QTest::newRow("devices, 204 without a body")
            << devices << QByteArray("/v2/devices-detailed") << FakeReply(204) << "getDevicesDetailed"
            << unreadable << unreadableText;
        QTest::newRow("devices, 302")
            << devices << QByteArray("/v2/devices-detailed") << redirect(302) << "getDevicesDetailed"
            << status << "The service answered with HTTP status 302";
        QTest::newRow("organizations, not JSON")
            << organizations << QByteArray("/v2/organizations") << FakeReply(200, "Service Unavailable")
            << "getOrganizations" << unreadable << unreadableText;
        QTest::newRow("organizations, 307")
            << organizations << QByteArray("/v2/organizations") << redirect(307) << "getOrganizations"
            << status << "The service answered with HTTP status 307";
        QTest::newRow("profile, array") << profile << QByteArray("/v2/me") << FakeReply::json(200, "[]")
                                        << "getUserProfile" << unreadable << unreadableText;
        QTest::newRow("profile, 301") << profile << QByteArray("/v2/me") << redirect(301) << "getUserProfile"
                                      << status << "The service answered with HTTP status 301";
        QTest::newRow("search, 308") << search << QByteArray("/v2/devices/search") << redirect(308)
                                     << "searchDevices" << status
                                     << "The service answered with HTTP status 308";
        QTest::newRow("components, array")
            << components << QByteArray("/v2/components") << FakeReply::json(200, "[1]")
            << "getAppLatestVersion" << unreadable << unreadableText;
        QTest::newRow("options, object") << options << QByteArray("/v2/device/5/remoting/options")
                                         << FakeReply::json(200, R"({"rdp":true})")
                                         << "getDeviceManagementOptions" << unreadable << unreadableText;
        // The one POST among the redirects. A client that follows a 303 goes on with a GET, so the
        // session request would turn into a different one.
        QTest::newRow("session, 303")
            << session << QByteArray("/v2/device/5/session/SPLASHTOP") << redirect(303)
            << "requestDeviceSession" << status << "The service answered with HTTP status 303";
        // Above the ceiling (lowered here to 1 MB), declared or only counted while it arrives.
        const QByteArray big = "[" + QByteArray(1536 * 1024, ' ') + "]";
        // big is valid JSON, an empty list padded with 1536 * 1024 spaces: 1572866 bytes against a
        // ceiling of 1048576. Its size is all that can fail it. The chunked copy sends no length
        // in advance, so the client has to count the bytes as they come.
        FakeReply chunked = FakeReply::json(200, big);
        chunked.chunked = true;
        const QString tooLarge =
            QStringLiteral("The service sent an answer larger than 1 MB, which was not read");
        QTest::newRow("devices, above the ceiling")
            << devices << QByteArray("/v2/devices-detailed") << FakeReply::json(200, big)
            << "getDevicesDetailed" << unreadable << tooLarge;
        QTest::newRow("devices, above the ceiling, no length")
            << devices << QByteArray("/v2/devices-detailed") << chunked << "getDevicesDetailed" << unreadable
            << tooLarge;
    }
    void hostileAnswers()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, path);
        QFETCH(FakeReply, reply);
        QFETCH(QString, operation);
        QFETCH(int, errorType);
        QFETCH(QString, errorText);

        // A static setting, so it holds for the workers of the whole process, not for this client
        // alone, until it is put back below.
        OXHttpRequestWorker::setMaxResponseBytes(1024 * 1024);
        service.script("*", path, reply);
        // The redirect target would give a good answer, so a client that followed it would leave
        // an entry in the request log, and for the list operations end with a success signal.
        service.script("*", "/elsewhere", FakeReply::json(200, "[]"));
        Clients clients(service.baseUrl(), QString(), bearer());
        SignalLog log(clients);
        // Lists rather than single values: comparing them with one expected entry also shows that
        // the full error signal came just once.
        QList<int> errorTypes;
        QStringList errorTexts;
        const auto record = [&](OXHttpRequestWorker *, QNetworkReply::NetworkError type, QString &text) {
            errorTypes << int(type);
            errorTexts << text;
        };
        connect(&clients.system, &OXSystemApi::getDevicesDetailedSignalEFull,
                [&](OXHttpRequestWorker *w, QNetworkReply::NetworkError type, QString &text, qint64) {
                    record(w, type, text);
                });
        connect(&clients.system, &OXSystemApi::getOrganizationsSignalEFull, record);
        connect(&clients.system, &OXSystemApi::getUserProfileSignalEFull, record);
        connect(&clients.system, &OXSystemApi::searchDevicesSignalEFull, record);
        connect(&clients.system, &OXSystemApi::getAppLatestVersionSignalEFull, record);
        connect(&clients.devices, &OXDevicesApi::getDeviceManagementOptionsSignalEFull,
                [&](OXHttpRequestWorker *w, QNetworkReply::NetworkError type, QString &text, int) {
                    record(w, type, text);
                });
        connect(&clients.management, &OXManagementApi::requestDeviceSessionSignalEFull, record);

        call(clients, Secrets{});
        // The log was connected before the recorders, so it counts the second name slightly
        // earlier. The count is read from the waiting loop only after the whole delivery has
        // returned, by which time the recorders have run too.
        QTRY_COMPARE(log.names.size(), 2);
        // Put back before the comparisons, because a failed one leaves the function and would
        // carry the 1 MB ceiling into the next test.
        OXHttpRequestWorker::setMaxResponseBytes(OXHttpRequestWorker::defaultMaxResponseBytes());
        QCOMPARE(log.names, (QStringList{operation + "SignalE", operation + "SignalEFull"}));
        QCOMPARE(errorTypes, QList<int>{errorType});
        QCOMPARE(errorTexts, QStringList{errorText});
        QVERIFY(service.requests("/elsewhere").isEmpty());
    }

    // Neither the token nor the client id reaches the log, also not through an error text.
    void revocationLog_data()
    {
        // line is the start of a log line that must appear. It proves that the call was logged at
        // all; without it, an empty log would pass the search for the id and the token.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("revoked") << 0 << "Success! 0 bytes";
        QTest::newRow("unknown client") << 401 << "Error:";
        QTest::newRow("server error") << 500 << "Error:";
    }
    void revocationLog()
    {
        QFETCH(int, status);
        QFETCH(QString, line);
        // A distinctive id, so a match in the log cannot be a coincidence. It is added to the ids
        // the service knows, which lets the row with status 0 succeed.
        const QString clientId = QStringLiteral("client-id-that-stays-private");
        const QStringList knownIds = service.clientIds();
        service.setClientIds(knownIds + QStringList{clientId});
        if (status != 0)
            service.script("POST", "/oauth/revoke", FakeReply::json(status, R"({"error":"invalid_client"})"));
        const OxvelTest::FakeTokens grant = service.issueTokens();

        Clients clients(service.baseUrl(), QString(), bearer());
        SignalLog log(clients);
        OxvelTest::LogCapture capture;
        clients.system.revokeToken("/oauth", clientId, "refresh_token", grant.refreshToken);
        QTRY_VERIFY(!log.names.isEmpty());
        // The ids belong to the shared service, so they are restored before the comparisons below,
        // which leave the function when they fail.
        service.setClientIds(knownIds);
        const QStringList lines = capture.lines();
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(
            std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(line); }),
            qPrintable(all));
        QVERIFY2(!all.contains(clientId), qPrintable(all));
        // The form body carries the token percent-encoded, so a logged body could show that form
        // and not the plain one; both are searched for.
        QVERIFY(!all.contains(grant.refreshToken) && !all.contains(encoded(grant.refreshToken)));
    }

    // Replies that come back in the other order still carry the tag of their own request.
    void tagsOutOfOrder()
    {
        Clients clients(service.baseUrl(), QString(), bearer());
        // The first devices request is answered late, the second at once.
        FakeReply late;
        // Status 0 with a delay: the service gives its own answer, just 400 ms later. failOnce
        // limits that to the first matching request, so the second one is answered at once.
        late.status = 0;
        late.delayMs = 400;
        late.failOnce = true;
        service.script("GET", "/v2/devices-detailed", late);
        service.script("GET", "/v2/device/101/remoting/options", late);

        QList<qint64> orgIds;
        QList<int> nodeIds;
        connect(&clients.system, &OXSystemApi::getDevicesDetailedSignal,
                [&](QList<OXDevice *> *, qint64 org_id) { orgIds << org_id; });
        connect(&clients.devices, &OXDevicesApi::getDeviceManagementOptionsSignal,
                [&](QList<QString *> *, int node_id) { nodeIds << node_id; });

        // The first request has to have reached the service before the second is sent. Otherwise
        // the two could arrive in either order and the second might take the delayed reply.
        clients.system.getDevicesDetailed("type=AGENT AND org=1", "", 1, 0, 0);
        QTRY_COMPARE(service.requests().size(), 1);
        clients.system.getDevicesDetailed("", "", 4294967301LL, 0, 0);
        clients.devices.getDeviceManagementOptions(101);
        // Three in all: two for devices and the delayed options request for 101. Only then is 102
        // asked for, for the same reason.
        QTRY_COMPARE(service.requests().size(), 3);
        clients.devices.getDeviceManagementOptions(102);

        QTRY_COMPARE(orgIds.size(), 2);
        // The order of answers, not of calls. The late one still brings 1, so the id belongs to
        // the worker of its request and is not a field of the client that the second call
        // overwrote.
        QCOMPARE(orgIds, (QList<qint64>{4294967301LL, 1}));
        QTRY_COMPARE(nodeIds.size(), 2);
        QCOMPARE(nodeIds, (QList<int>{102, 101}));
    }

    // A consumer replaces its client after a token grant, also while a request is in flight;
    // the worker of that request still goes once its reply is in.
    void workerFreedWithoutItsClient()
    {
        FakeReply late = FakeReply::json(200, R"({"id":1})");
        late.delayMs = 1000; // the client goes well before the answer
        service.script("GET", "/v2/me", late);
        // Installed before the call, since a worker is noticed only at the moment its constructor
        // adds a child.
        WorkerWatch watch;
        auto clients = std::make_unique<Clients>(service.baseUrl(), QString(), bearer());
        clients->system.getUserProfile();
        QCOMPARE(watch.workers.size(), 1);
        // Waits until the service has the request, so that the client is destroyed while the
        // answer is really outstanding.
        QTRY_COMPARE(service.requests("/v2/me").size(), 1);
        clients.reset();
        QTRY_VERIFY(!watch.workers.first());
    }

    // A receiver that runs a modal loop inside its slot still reads its result there; the result
    // and the worker go once control is back in the loop that delivered the reply.
    void resultSurvivesNestedLoop()
    {
        Clients clients(service.baseUrl(), QString(), bearer());
        // The error path reads the list from the body of a 401 too, which gives the receiver a
        // result it can compare, 77:kept.
        service.script("GET", "/v2/devices-detailed",
                       FakeReply::json(401, R"([{"id":77,"displayName":"kept"}])"));
        QString before;
        QString after;
        QPointer<OXHttpRequestWorker> worker;
        // Taken from the error signal and used in the full error signal that follows it, so the
        // result has to live across both, not just through one.
        QList<OXDevice *> *devices = nullptr;
        connect(&clients.system, &OXSystemApi::getDevicesDetailedSignalE,
                [&](QList<OXDevice *> *summary, QNetworkReply::NetworkError, QString &, qint64) {
                    devices = summary;
                });
        connect(&clients.system, &OXSystemApi::getDevicesDetailedSignalEFull,
                [&](OXHttpRequestWorker *w, QNetworkReply::NetworkError, QString &, qint64) {
                    worker = w;
                    before = describe(devices);
                    QEventLoop modal;
                    // Two zero timers, the second started by the first, keep the loop going for
                    // more than one turn. A deletion due in the next turn would then have happened
                    // before the result is read again.
                    QTimer::singleShot(0, &modal, [&] { QTimer::singleShot(0, &modal, &QEventLoop::quit); });
                    modal.exec();
                    QVERIFY(worker);
                    after = describe(devices);
                });
        clients.system.getDevicesDetailed("", "", 1, 0, 0);
        QTRY_VERIFY(!before.isEmpty());
        QCOMPARE(before, QStringLiteral("77:kept"));
        QCOMPARE(after, before);
        QTRY_VERIFY(!worker);
    }

    // A holder frees a record, a container of records only as a container.
    void holders()
    {
        auto *probes = new QList<Probe *>{new Probe, new Probe};
        // A copy of the pointers, because the list itself is freed by its holder and the probes
        // have to be reached afterwards.
        const QList<Probe *> elements = *probes;
        QPointer<QObject> listHolder;
        QPointer<QObject> recordHolder;
        bool ran = false;
        // The holders are released from inside a running loop, so the nested loop further down
        // must leave both of them alone.
        QTimer::singleShot(0, this, [&] {
            ran = true;
            listHolder = new OXQObjectWrapper<QList<Probe *> *>(probes);
            // The first probe is in the list and has a holder of its own. If the list's holder
            // freed its elements too, this probe would be destroyed twice.
            recordHolder = new OXQObjectWrapper<Probe *>(elements.first());
            listHolder->deleteLater();
            recordHolder->deleteLater();
            QEventLoop modal;
            QTimer::singleShot(0, &modal, &QEventLoop::quit);
            modal.exec();
            QVERIFY(listHolder && recordHolder);
        });
        QTRY_VERIFY(ran && !listHolder && !recordHolder);
        // Two probes were made and one had a holder of its own, so one is left. The list's holder
        // freed the list and not what it pointed to.
        QCOMPARE(Probe::alive, 1);
        delete elements.last();
        QCOMPARE(Probe::alive, 0);
        // The string in this list has no holder of its own and is meant to go with the list's
        // holder. No comparison follows; a string left behind would show in a leak check.
        delete new OXQObjectWrapper<QList<QString *> *>(
            new QList<QString *>{new QString("freed with its list")});
    }

    // The meta-objects declare every operation's three signals, grouped by kind in the
    // operation order, and the system client's response handlers last.
    void metaObjects_data()
    {
        QTest::addColumn<QObject *>("client");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("handlers");

        // Every operation of the system client has its response handler.
        const QStringList systemOperations{"getActiveJobs",
                                           "getActivities",
                                           "getAlerts",
                                           "getAttachment",
                                           "getDevices",
                                           "getDevicesDetailed",
                                           "getGroups",
                                           "getLocations",
                                           "getNodeRoles",
                                           "getOrganizations",
                                           "getOrganizationsDetailed",
                                           "getPolicies",
                                           "getScheduledTasks",
                                           "getSoftwareProducts",
                                           "getUsers",
                                           "getAppLatestVersion",
                                           "getUserProfile",
                                           "searchDevices",
                                           "revokeToken"};
        // The same list serves twice, as operations and as handlers: 19 operations make 57 signals
        // and 19 handlers.
        QTest::newRow("system") << static_cast<QObject *>(&idle.system) << "Oxvel::OXSystemApi"
                                << systemOperations << systemOperations;
        // The empty list at the end means that this client declares no handler to the meta-object.
        // Its handlers are called as plain member functions, as handle() does.
        QTest::newRow("devices") << static_cast<QObject *>(&idle.devices) << "Oxvel::OXDevicesApi"
                                 << QStringList{"getDevice",
                                                "getDeviceActiveJobs",
                                                "getDeviceActivities",
                                                "getDeviceAlerts",
                                                "getDeviceDiskDrives",
                                                "getDeviceInstalledOSPatches",
                                                "getDeviceInstalledSoftwarePatches",
                                                "getDeviceLastLoggedOnUser",
                                                "getDevicePendingFailedRejectedOSPatches",
                                                "getDevicePendingFailedRejectedSoftwarePatches",
                                                "getDeviceProcessors",
                                                "getDeviceServices",
                                                "getDeviceSoftware",
                                                "getDeviceVolumes",
                                                "getDeviceManagementOptions"}
                                 << QStringList();
        QTest::newRow("management") << static_cast<QObject *>(&idle.management) << "Oxvel::OXManagementApi"
                                    << QStringList{"configureWebhook",
                                                   "controlWindowsService",
                                                   "createLocationForOrganization",
                                                   "createOrganization",
                                                   "disableWebhook",
                                                   "getDeviceLink",
                                                   "getInstallerForLocation",
                                                   "nodeApprovalOperation",
                                                   "rebootDevices",
                                                   "requestScriptingOptions",
                                                   "resetAlert",
                                                   "resetAlertSetActivityData",
                                                   "runScriptOnDevice",
                                                   "setWindowsServiceConfiguration",
                                                   "updateDevice",
                                                   "updateLocation",
                                                   "updateNodeRolePolicyAssignmentForOrganization",
                                                   "updateOrganization",
                                                   "requestDeviceSession"}
                                    << QStringList();
    }
    void metaObjects()
    {
        QFETCH(QObject *, client);
        QFETCH(QString, className);
        QFETCH(QStringList, operations);
        QFETCH(QStringList, handlers);

        const QMetaObject *meta = client->metaObject();
        QCOMPARE(QString::fromLatin1(meta->className()), className);
        // The clients share the base OXApiClient, yet the direct super class here is QObject: the
        // base must not have a meta-object of its own, or this comparison would fail.
        QCOMPARE(meta->superClass(), &QObject::staticMetaObject);
        // propertyCount() includes inherited properties and propertyOffset() is their number, so
        // equality means that the client adds none.
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());
        QStringList expected;
        // Grouped by kind: first Signal for each operation, then SignalE, then SignalEFull, so the
        // outer loop runs over the suffixes.
        for (const char *suffix : {"Signal", "SignalE", "SignalEFull"}) {
            for (const QString &operation : operations)
                expected << operation + QLatin1String(suffix);
        }
        for (const QString &operation : handlers)
            expected << operation + QLatin1String("Callback");
        QStringList actual;
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            const bool isSignal = method.methodType() == QMetaMethod::Signal;
            // actual.size() is the position of the current method. The first 3 * n entries must be
            // signals and the rest must not be, for example positions 0 to 44 for the 15
            // operations of the devices client.
            QCOMPARE(isSignal, actual.size() < 3 * operations.size());
            actual << QString::fromLatin1(method.name());
        }
        QCOMPARE(actual, expected);
    }

    // The tag arguments and the argument names a consumer sees.
    void taggedSignatures()
    {
        const QMetaObject &system = OXSystemApi::staticMetaObject;
        // Signature lookups go by text in normalized form, without spaces and with the type names
        // as the declaration spells them. A string-based connection in a consumer depends on the
        // same text.
        const QMetaMethod full =
            system.method(system.indexOfSignal("getDevicesDetailedSignalEFull(OXHttpRequestWorker*,"
                                               "QNetworkReply::NetworkError,QString&,qint64)"));
        QVERIFY(full.isValid());
        // The parameter names are kept by the meta-object compiler and are not part of the
        // signature, so the lookup above would not notice a changed one.
        QCOMPARE(full.parameterNames(), (QList<QByteArray>{"worker", "error_type", "error_str", "org_id"}));
        QVERIFY(
            system.indexOfSignal("getDevicesDetailedSignalE(QList<OXDevice*>*,QNetworkReply::NetworkError,"
                                 "QString&,qint64)") >= 0);
        QVERIFY(system.indexOfSlot("revokeTokenCallback(OXHttpRequestWorker*)") >= 0);
        const QMetaObject &devices = OXDevicesApi::staticMetaObject;
        QVERIFY(devices.indexOfSignal("getDeviceManagementOptionsSignal(QList<QString*>*,int)") >= 0);
        QVERIFY(
            devices.indexOfSignal(
                "getDeviceManagementOptionsSignalE(QList<QString*>*,QNetworkReply::NetworkError,QString&)") >=
            0);
        QVERIFY(devices.indexOfSignal("getDeviceManagementOptionsSignalEFull(OXHttpRequestWorker*,"
                                      "QNetworkReply::NetworkError,QString&,int)") >= 0);
    }

    void lastSessionType()
    {
        Clients clients(service.baseUrl(), QString(), bearer());
        // Empty before the first request, and not left over from another client.
        QCOMPARE(clients.management.currentDeviceSessionType(), QString());
        SignalLog log(clients);
        clients.management.requestDeviceSession(101, "SPLASHTOP", "");
        clients.management.requestDeviceSession(101, "TEAMVIEWER", "");
        // Set when the request is sent and not when it is answered: both requests are still open
        // here, and the later one wins.
        QCOMPARE(clients.management.currentDeviceSessionType(), QStringLiteral("TEAMVIEWER"));
        QTRY_COMPARE(log.names.size(), 2);
        QCOMPARE(clients.management.currentDeviceSessionType(), QStringLiteral("TEAMVIEWER"));
    }
};

// Runs with a QCoreApplication, since nothing here needs a window; WorkerWatch relies on that
// application object.
QTEST_GUILESS_MAIN(TestEndpointClients)
#include "tst_endpointclients.moc"
