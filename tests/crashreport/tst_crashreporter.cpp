/*
 * Drives the static crash-reporting client against a local fake service and checks both ends: the
 * requests that arrive and the envelope files left on disk. Each case gets a fresh temporary
 * folder, scripts replies for the envelope path where it needs them, and starts the client with
 * options(). A captured event is first written to the queue folder and then uploaded in the
 * background, so results from the wire are awaited with QTRY macros. Some cases answer 503 and set
 * an hour's retry delay to keep the files in place.
 */
#include <QtTest>

#include "fakeservice.h"
#include "platform/crashreport/crashreportdsn.h"
#include "platform/crashreport/crashreporter.h"
#include "testsupport/sentryenvelope.h"

#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;
using OxvelTest::FakeReply;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// Follows from the project 42 at the end of the DSN in options(): replies are scripted and
// requests counted under this path, so the two change together.
const QByteArray kEnvelopePath = "/api/42/envelope/";

} // namespace

// The crash-reporting client against the fake service's envelope receiver.
class TestCrashReporter : public QObject
{
    Q_OBJECT

    OxvelTest::FakeService service;
    // Replaced by init(), so no queued file of one case or data row reaches the next. The folder
    // must outlive the running client, which cleanup() stops first.
    std::unique_ptr<QTemporaryDir> home;

    // Valid only after initTestCase() and init(). Repeated calls in one case name the same queue
    // folder, which lets a restart find the files of the run before it.
    CrashReporter::Options options() const
    {
        CrashReporter::Options o;
        o.dsn = QStringLiteral("http://%1@127.0.0.1:%2/42").arg(kKey).arg(service.port());
        o.databasePath = home->filePath(QStringLiteral(".sentry.native"));
        o.environment = QStringLiteral("eu.oxvel.example");
        o.release = QStringLiteral("0.1.328");
        o.retryDelay = 50ms;
        o.maxRetryDelay = 200ms;
        return o;
    }

    QStringList queued() const
    {
        // Names start with a zero-padded number, so sorting by name is sorting by that number. A
        // folder that does not exist gives an empty list.
        return QDir(options().databasePath)
            .entryList({QStringLiteral("*.envelope")}, QDir::Files, QDir::Name);
    }

    // The event ids of the queued files, in the order the uploader takes them.
    QStringList queuedIds() const
    {
        QStringList ids;
        for (const QString &name : queued()) {
            QFile file(QDir(options().databasePath).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                ids.append(OxvelTest::parseSentryEnvelope(file.readAll()).event.value("event_id").toString());
        }
        return ids;
    }

    // The event ids the receiver got, in order. A try that was on the wire at a shut-down may
    // reach the receiver only after the test cleared its log; it carries the oldest file again,
    // so repeats in a row count once.
    QStringList sentIds() const
    {
        QStringList ids;
        for (const auto &envelope : service.envelopes()) {
            const QString id =
                OxvelTest::parseSentryEnvelope(envelope.body).event.value("event_id").toString();
            // Only neighbours are merged: a, a, b becomes a, b, while a, b, a stays as it is, so a
            // wrong order still shows.
            if (ids.isEmpty() || ids.last() != id)
                ids.append(id);
        }
        return ids;
    }

private slots:
    void initTestCase() { QVERIFY(service.start()); }
    void init()
    {
        service.clearScripts();
        service.clearRequests();
        service.clearEnvelopes();
        home = std::make_unique<QTemporaryDir>();
        QVERIFY(home->isValid());
    }
    // Qt Test calls this after a failed case as well, so the client is stopped before init()
    // replaces the folder it writes to.
    void cleanup() { CrashReporter::shutdown(); }

    void dsn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("envelopeUrl"); // empty: invalid
        QTest::addColumn<QString>("auth");

        // c/1 is the client name dsn() passes to authHeader(). The row with a secret expects this
        // same text, so the secret goes into neither the header nor the URL.
        const QString auth = "Sentry sentry_version=7, sentry_client=c/1, sentry_key=" + kKey;
        QTest::newRow("https") << "https://" + kKey + "@o1.ingest.example/42"
                               << "https://o1.ingest.example/api/42/envelope/" << auth;
        QTest::newRow("port and secret") << "http://" + kKey + ":secret@127.0.0.1:9000/7"
                                         << "http://127.0.0.1:9000/api/7/envelope/" << auth;
        // The last path segment is the project and what precedes it stays in front of api:
        // relay/42/ gives relay/api/42/envelope/, with the closing slash ignored.
        QTest::newRow("path prefix") << "https://" + kKey + "@host.example/relay/42/"
                                     << "https://host.example/relay/api/42/envelope/" << auth;
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("not a URL") << "not a dsn"
                                   << ""
                                   << "";
        QTest::newRow("other scheme") << "ftp://" + kKey + "@host.example/42"
                                      << ""
                                      << "";
        QTest::newRow("no key") << "https://host.example/42"
                                << ""
                                << "";
        QTest::newRow("no project") << "https://" + kKey + "@host.example/"
                                    << ""
                                    << "";
        QTest::newRow("query") << "https://" + kKey + "@host.example/42?x=1"
                               << ""
                               << "";
    }
    void dsn()
    {
        QFETCH(QString, text);
        QFETCH(QString, envelopeUrl);
        QFETCH(QString, auth);
        const CrashReportDsn dsn = CrashReportDsn::parse(text);
        QCOMPARE(dsn.isValid(), !envelopeUrl.isEmpty());
        QCOMPARE(dsn.envelopeUrl(), envelopeUrl);
        if (dsn.isValid())
            QCOMPARE(dsn.authHeader(QStringLiteral("c/1")), auth);
    }

    void upload()
    {
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        QVERIFY(CrashReporter::isEnabled());
        CrashReporter::setUser({{"userId", 7}, {"userType", "TECHNICIAN"}});
        CrashReporter::setExtra(QStringLiteral("OS"), QJsonObject{{"productName", "Debian GNU/Linux 12"}});
        // The same key is set on the scope and, below, in the event itself. The event's own value
        // wins, while the scope's OS entry is still merged in beside it.
        CrashReporter::setExtra(QStringLiteral("shared"), QStringLiteral("scope"));
        CrashReporter::setTag(QStringLiteral("os"), QStringLiteral("debian"));
        QJsonObject event = CrashReporter::newMessageEvent(CrashReporter::Level::Info, "test", "hello");
        event.insert("extra", QJsonObject{{"shared", "own"}});
        const QString id = CrashReporter::captureEvent(event);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch());

        QTRY_COMPARE(service.envelopes().size(), 1);
        const OxvelTest::FakeEnvelope received = service.envelopes().first();
        QCOMPARE(received.request.method, QByteArray("POST"));
        QCOMPARE(received.request.target, kEnvelopePath);
        QCOMPARE(received.project, QStringLiteral("42"));
        QCOMPARE(received.contentType, QByteArray("application/x-sentry-envelope"));
        QCOMPARE(received.sentryAuth,
                 "Sentry sentry_version=7, sentry_client=oxvel.crashreport/1.0.0, sentry_key=" +
                     kKey.toLatin1());

        const auto envelope = OxvelTest::parseSentryEnvelope(received.body);
        QVERIFY(envelope.valid);
        QCOMPARE(envelope.header.value("event_id").toString(), id);
        QCOMPARE(envelope.header.value("dsn").toString(), options().dsn);
        QVERIFY(
            QDateTime::fromString(envelope.header.value("sent_at").toString(), Qt::ISODateWithMs).isValid());
        const QJsonObject &sent = envelope.event;
        QCOMPARE(sent.value("event_id").toString(), id);
        QVERIFY(QDateTime::fromString(sent.value("timestamp").toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(sent.value("platform").toString(), QStringLiteral("native"));
        QCOMPARE(sent.value("level").toString(), QStringLiteral("info"));
        QCOMPARE(sent.value("logger").toString(), QStringLiteral("test"));
        QCOMPARE(sent.value("message").toObject().value("formatted").toString(), QStringLiteral("hello"));
        QCOMPARE(sent.value("release").toString(), QStringLiteral("0.1.328"));
        QCOMPARE(sent.value("environment").toString(), QStringLiteral("eu.oxvel.example"));
        QCOMPARE(sent.value("user").toObject().value("userId").toInt(), 7);
        QCOMPARE(sent.value("tags").toObject().value("os").toString(), QStringLiteral("debian"));
        const QJsonObject extra = sent.value("extra").toObject();
        QCOMPARE(extra.value("OS").toObject().value("productName").toString(),
                 QStringLiteral("Debian GNU/Linux 12"));
        QCOMPARE(extra.value("shared").toString(), QStringLiteral("own"));
        QCOMPARE(sent.value("sdk").toObject().value("version").toString(), CrashReporter::version());

        // The file goes only once the client has handled the reply, which is later than the
        // receiver's record of the request, hence a second wait.
        QTRY_VERIFY(queued().isEmpty());
    }

    void retriedAfterServerError()
    {
        FakeReply failure = FakeReply::json(500, "{}");
        failure.failOnce = true;
        service.script("POST", kEnvelopePath, failure);
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        QVERIFY(!CrashReporter::captureEvent(CrashReporter::newEvent()).isEmpty());

        QTRY_COMPARE(service.requests(kEnvelopePath).size(), 2);
        QTRY_VERIFY(queued().isEmpty());
        const auto attempts = service.requests(kEnvelopePath);
        // Equal bytes mean that a retry sends the same envelope again, sent_at included, rather
        // than building a new one with a later time.
        QCOMPARE(attempts.at(1).body, attempts.at(0).body);
    }

    void keptWhileDownAndSentAfterRestart()
    {
        FakeReply down;
        down.dropConnection = true;
        service.script("POST", kEnvelopePath, down);
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        const QString first = CrashReporter::captureEvent(CrashReporter::newEvent());
        const QString second = CrashReporter::captureEvent(CrashReporter::newEvent());
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        // Several failed tries: both files stay queued.
        QTRY_VERIFY(service.requests(kEnvelopePath).size() >= 3);
        QCOMPARE(queued().size(), 2);
        CrashReporter::shutdown();
        QCOMPARE(queued().size(), 2);

        // A later run sends what the earlier one left, oldest first.
        service.clearScripts();
        service.clearEnvelopes(); // the receiver also records the attempts it dropped
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        QTRY_VERIFY(queued().isEmpty());
        QCOMPARE(sentIds(), QStringList({first, second}));
    }

    // Files go out in the order their events were captured: also events of one millisecond, and
    // events captured after the clock was set back since an earlier run queued its file.
    void sentInCaptureOrderAfterClockSetBack()
    {
        // Nothing is accepted and the next try is an hour away, so the files remain for the rename
        // and the order check.
        service.script("POST", kEnvelopePath, FakeReply::json(503, "{}"));
        CrashReporter::Options slow = options();
        slow.retryDelay = std::chrono::hours(1);
        QCOMPARE(CrashReporter::start(slow), int(CrashReporter::Started));
        const QString earlier = CrashReporter::captureEvent(CrashReporter::newEvent());
        QVERIFY(!earlier.isEmpty());
        CrashReporter::shutdown();

        // That run's clock was an hour ahead of the next one's.
        QCOMPARE(queued().size(), 1);
        const QString name = queued().first();
        // The part before the first dash is a time in milliseconds. Adding 3600000 turns
        // 1700000000000 into 1700003600000, which the padding to 16 digits below writes as
        // 0001700003600000.
        const qint64 ahead = name.section(QLatin1Char('-'), 0, 0).toLongLong() + 3600 * 1000;
        // Without the zeros, name order and number order could differ. All that follows the first
        // dash is kept as it was.
        const QString planted = QStringLiteral("%1-%2")
                                    .arg(ahead, 16, 10, QLatin1Char('0'))
                                    .arg(name.section(QLatin1Char('-'), 1));
        QVERIFY(QDir(slow.databasePath).rename(name, planted));

        QCOMPARE(CrashReporter::start(slow), int(CrashReporter::Started));
        // The planted file must stay first although its name holds a later time than the clock
        // gives now. The five captures follow so quickly that some may share a millisecond, so the
        // time alone cannot order them.
        QStringList captured{earlier};
        for (int i = 0; i < 5; ++i)
            captured.append(CrashReporter::captureEvent(CrashReporter::newEvent()));
        CrashReporter::shutdown();
        // Compared on disk first: this checks the order of the file names by itself, before any
        // upload has had a chance to succeed.
        QCOMPARE(queuedIds(), captured);

        service.clearScripts();
        service.clearEnvelopes();
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        QTRY_VERIFY(queued().isEmpty());
        QCOMPARE(sentIds(), captured);
    }

    void rejectedEnvelopeIsDropped()
    {
        // Unlike a 500, a 400 is final: the file is removed though it was not accepted. The script
        // would answer further tries too, so the single request counted below means none was made.
        service.script("POST", kEnvelopePath, FakeReply::json(400, R"({"detail":"bad envelope"})"));
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        CrashReporter::captureEvent(CrashReporter::newEvent());
        QTRY_VERIFY(queued().isEmpty());
        QCOMPARE(service.requests(kEnvelopePath).size(), 1);
    }

    void shutdownDuringUpload()
    {
        FakeReply hold;
        hold.holdOpen = true;
        service.script("POST", kEnvelopePath, hold);
        QCOMPARE(CrashReporter::start(options()), int(CrashReporter::Started));
        CrashReporter::captureEvent(CrashReporter::newEvent());
        QTRY_COMPARE(service.requests(kEnvelopePath).size(), 1);

        QElapsedTimer clock;
        clock.start();
        CrashReporter::shutdown();
        QVERIFY2(clock.elapsed() < 3000, "shut-down waited for the held upload");
        QVERIFY(!CrashReporter::isEnabled());
        // No reply came, so the client cannot know whether the envelope was accepted and keeps the
        // file for the next run.
        QCOMPARE(queued().size(), 1);
        service.releaseHeld();
    }

    // Envelopes carry the user's identity and context: under the default umask the queue
    // folder and its files are the user's alone, also when an earlier run left the folder open.
    void queueIsPrivate_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("new folder") << false;
        QTest::newRow("open folder of an earlier run") << true;
    }
    void queueIsPrivate()
    {
        QFETCH(bool, folderExists);
        service.script("POST", kEnvelopePath, FakeReply::json(503, "{}"));
        CrashReporter::Options slow = options();
        slow.retryDelay = std::chrono::hours(1);
        // The mask belongs to the whole process, so it is put back after the capture. Under 022 a
        // plain mkdir with 0777 gives 0755 and a file created with 0666 gives 0644; the 0700 and
        // 0600 checked below therefore have to come from the client.
        const mode_t savedMask = ::umask(022);
        if (folderExists) {
            QVERIFY(QDir().mkpath(slow.databasePath));
            QCOMPARE(::chmod(QFile::encodeName(slow.databasePath).constData(), 0755), 0);
        }
        QCOMPARE(CrashReporter::start(slow), int(CrashReporter::Started));
        QVERIFY(!CrashReporter::captureEvent(CrashReporter::newEvent()).isEmpty());
        ::umask(savedMask);

        struct stat folder = {};
        struct stat file = {};
        // No wait is needed: the file is on disk when captureEvent() returns.
        QCOMPARE(queued().size(), 1);
        QCOMPARE(::stat(QFile::encodeName(slow.databasePath).constData(), &folder), 0);
        const QString envelope = QDir(slow.databasePath).filePath(queued().first());
        QCOMPARE(::stat(QFile::encodeName(envelope).constData(), &file), 0);
        // The mask drops the file type and keeps the permissions with the setuid, setgid and
        // sticky bits, so those must be clear too.
        QCOMPARE(int(folder.st_mode & 07777), 0700);
        QCOMPARE(int(file.st_mode & 07777), 0600);
    }

    void offWithoutDsn()
    {
        CrashReporter::Options off = options();
        off.dsn.clear();
        // A missing DSN is a choice and not an error: start() reports Started, but the client
        // stays off and creates nothing.
        QCOMPARE(CrashReporter::start(off), int(CrashReporter::Started));
        QVERIFY(!CrashReporter::isEnabled());
        CrashReporter::setExtra(QStringLiteral("url"), QStringLiteral("x"));
        QVERIFY(CrashReporter::captureEvent(CrashReporter::newEvent()).isEmpty());
        QVERIFY(!QFileInfo::exists(off.databasePath));
        QVERIFY(CrashReporter::queuePath().isEmpty());
    }

    void invalidDsn()
    {
        CrashReporter::Options bad = options();
        // This address has no key before the host. Unlike an empty DSN it gives an error code, yet
        // leaves the same state: disabled, and no folder made.
        bad.dsn = QStringLiteral("https://ingest.example/42");
        QCOMPARE(CrashReporter::start(bad), int(CrashReporter::InvalidDsn));
        QVERIFY(!CrashReporter::isEnabled());
        QVERIFY(CrashReporter::captureEvent(CrashReporter::newEvent()).isEmpty());
        QVERIFY(!QFileInfo::exists(bad.databasePath));
    }

    void restartClearsScope()
    {
        service.script("POST", kEnvelopePath, FakeReply::json(503, "{}"));
        CrashReporter::Options slow = options();
        slow.retryDelay = std::chrono::hours(1);
        QCOMPARE(CrashReporter::start(slow), int(CrashReporter::Started));
        CrashReporter::setTag(QStringLiteral("os"), QStringLiteral("debian"));
        // Starts again with no shut-down in between; the tag set before must not carry over to the
        // new run.
        QCOMPARE(CrashReporter::start(slow), int(CrashReporter::Started));
        CrashReporter::captureEvent(CrashReporter::newEvent());
        QCOMPARE(queued().size(), 1);
        QFile file(QDir(slow.databasePath).filePath(queued().first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!OxvelTest::parseSentryEnvelope(file.readAll()).event.contains("tags"));
    }
};

QTEST_GUILESS_MAIN(TestCrashReporter)
#include "tst_crashreporter.moc"
