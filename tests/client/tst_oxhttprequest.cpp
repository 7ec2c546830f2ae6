/*
 * Runs OXHttpRequestWorker against a scripted HTTP service on the local machine, then compares the
 * request that arrived and what the reply left in the worker. run() is the common path: it
 * executes one input, waits for the finished signal and leaves the number of emissions in
 * finishedSignals for the test to check. Crash reports go to the same service, which refuses them,
 * so newEvents() can read them from the queue folder. The service must start before the reporter,
 * whose address contains the service's port. The time-out and the response ceiling are static
 * settings of the worker, so a test that changes one must see that it is put back.
 */
#include <QtTest>

#include "OXHttpRequest.h"
#include "fakeservice.h"
#include "platform/crashreport/crashreporter.h"
#include "testsupport/sentryenvelope.h"

#include <memory>

using Oxvel::OXHttpRequestInput;
using Oxvel::OXHttpRequestWorker;
using OxvelTest::FakeReply;
using OxvelTest::FakeRequest;

namespace {

// Fills the user part of the DSN built in initTestCase(), where Sentry's format expects the public
// key.
const char *const kKey = "0123456789abcdef0123456789abcdef";

// Splits each entry at its first '=' only, so "q=é&=+~" gives the key q and the value "é&=+~". The
// map sorts by key, and for a repeated key the last value stays.
QMap<QString, QString> pairs(const QStringList &list)
{
    QMap<QString, QString> map;
    for (const QString &entry : list)
        map.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    return map;
}

} // namespace

// The request worker against the fake service: what goes on the wire, and what a reply leaves.
class TestOXHttpRequest : public QObject
{
    Q_OBJECT

    OxvelTest::FakeService service;
    // Deleted together with the test object, which is after cleanupTestCase() has shut down the
    // reporter that writes here.
    QTemporaryDir crashDatabase;
    // Names of the envelope files that newEvents() has already gone through, so that each is
    // returned at most once.
    QStringList seenEnvelopes;
    // Set by each run(): the number of finished signals, or -1 when the first one carried a
    // different worker. A test expecting 1 thus catches a missing, a repeated and a wrong signal.
    int finishedSignals = 0;

    // Executes the input and waits for the one finished signal.
    std::unique_ptr<OXHttpRequestWorker> run(OXHttpRequestInput &input)
    {
        auto worker = std::make_unique<OXHttpRequestWorker>();
        // Connected before execute(), so that no emission can be missed.
        QSignalSpy spy(worker.get(), &OXHttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        // Returns at the first signal or after 15 seconds. A request that never finishes leaves
        // the count at 0.
        spy.wait(15000);
        QCoreApplication::processEvents(); // a second emission would show up here
        finishedSignals = spy.count();
        if (!spy.isEmpty() && spy.first().first().value<OXHttpRequestWorker *>() != worker.get())
            finishedSignals = -1;
        // The worker goes to the caller, who reads the status, error and response from it after
        // the signal.
        return worker;
    }

    // Envelope files written since the last call (the upload route refuses them, so they stay).
    QList<OxvelTest::SentryEnvelope> newEvents()
    {
        QList<OxvelTest::SentryEnvelope> events;
        const QDir folder(crashDatabase.path());
        for (const QString &name :
             folder.entryList({QStringLiteral("*.envelope")}, QDir::Files, QDir::Name)) {
            if (seenEnvelopes.contains(name))
                continue;
            // Noted before the file is opened, so each name gets one attempt only.
            seenEnvelopes << name;
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                events << OxvelTest::parseSentryEnvelope(file.readAll());
        }
        return events;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(service.start());
        service.setRequireAuth(false);
        // Answers the echo paths whatever the method, with the body that wireFormat() expects to
        // find in the worker.
        service.script("*", "/echo*", FakeReply::json(200, R"({"ok":true})"));
        // Envelopes stay in the queue, where the test reads them.
        service.script("POST", "/api/42/envelope/", FakeReply::json(503, "{}"));
        QVERIFY(crashDatabase.isValid());
        CrashReporter::Options options;
        // The 42 is the project number, from which a Sentry client builds the upload path
        // /api/42/envelope/ scripted above; the two have to agree.
        options.dsn =
            QStringLiteral("http://%1@127.0.0.1:%2/42").arg(QLatin1String(kKey)).arg(service.port());
        options.databasePath = crashDatabase.path();
        options.release = QStringLiteral("0.1.328");
        options.retryDelay = std::chrono::hours(1);
        // If the reporter were not running, the rows that expect no event would pass for the wrong
        // reason.
        QCOMPARE(CrashReporter::start(options), int(CrashReporter::Started));
    }
    void cleanupTestCase() { CrashReporter::shutdown(); }
    // Runs before each row. Calling newEvents() and dropping its result marks the envelopes of
    // earlier rows as seen, so a test counts only its own.
    void init()
    {
        service.clearRequests();
        newEvents();
    }
    // Runs after each row even when a check has failed, so the short limit of timeOut() cannot
    // reach later tests.
    void cleanup()
    {
        OXHttpRequestWorker::setTransferTimeout(OXHttpRequestWorker::DEFAULT_TRANSFER_TIMEOUT_MS);
    }

    // Each row gives an input and the exact request it must become. Without a raw body, the vars
    // go into the query for GET and into the body for other methods.
    void wireFormat_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("vars");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("sentTarget");
        QTest::addColumn<QByteArray>("sentBody");
        QTest::addColumn<QByteArray>("contentType"); // empty: no Content-Type header
        QTest::addColumn<int>("layout");

        const QByteArray form = "application/x-www-form-urlencoded";
        const QByteArray json = "application/json";
        QTest::newRow("GET unchanged") << "GET"
                                       << "/echo/a" << QStringList() << QByteArray() << QByteArray("/echo/a")
                                       << QByteArray() << QByteArray() << int(Oxvel::Query);
        // The space is sent as %20, not as '+'.
        QTest::newRow("GET query") << "GET"
                                   << "/echo" << QStringList{"q=x y"} << QByteArray()
                                   << QByteArray("/echo?q=x%20y") << QByteArray() << QByteArray()
                                   << int(Oxvel::Query);
        // The address already has a query, so the variable is joined with '&' and not '?'. In the
        // value, '&', '=' and '+' are escaped so that they cannot be read as separators or a
        // space, while '~' stays as it is.
        QTest::newRow("GET query on a query") << "GET"
                                              << "/echo?a=1" << QStringList{QString::fromUtf8("q=é&=+~")}
                                              << QByteArray() << QByteArray("/echo?a=1&q=%C3%A9%26%3D%2B~")
                                              << QByteArray() << QByteArray() << int(Oxvel::Query);
        QTest::newRow("POST raw JSON") << "POST"
                                       << "/echo" << QStringList() << QByteArray("{}") << QByteArray("/echo")
                                       << QByteArray("{}") << json << int(Oxvel::UrlEncoded);
        // The vars are listed with b first, but pairs() sorts them before add_var() sees them;
        // multipartBody() is where fields are added out of order.
        QTest::newRow("POST form in key order")
            << "POST"
            << "/echo" << QStringList{"b=x y", "a=1"} << QByteArray() << QByteArray("/echo")
            << QByteArray("a=1&b=x%20y") << form << int(Oxvel::UrlEncoded);
        // A POST with nothing to send still names the form type, unlike a GET, which has no
        // Content-Type at all.
        QTest::newRow("POST empty") << "POST"
                                    << "/echo" << QStringList() << QByteArray() << QByteArray("/echo")
                                    << QByteArray() << form << int(Oxvel::UrlEncoded);
        // The raw body is sent and a=1 is dropped, yet the type stays that of a form because a
        // variable was given. JSON is named only when there are no vars.
        QTest::newRow("raw body replaces form")
            << "POST"
            << "/echo" << QStringList{"a=1"} << QByteArray(R"({"x":1})") << QByteArray("/echo")
            << QByteArray(R"({"x":1})") << form << int(Oxvel::UrlEncoded);
        QTest::newRow("PUT JSON") << "PUT"
                                  << "/echo" << QStringList() << QByteArray("[1]") << QByteArray("/echo")
                                  << QByteArray("[1]") << json << int(Oxvel::UrlEncoded);
        // The method is compared with its case, so "get" is not treated as GET: its variable goes
        // into the body, and the verb is sent in lower case as given.
        QTest::newRow("lower-case get is a custom verb")
            << "get"
            << "/echo" << QStringList{"a=1"} << QByteArray() << QByteArray("/echo") << QByteArray("a=1")
            << form << int(Oxvel::UrlEncoded);
        QTest::newRow("PATCH custom verb")
            << "PATCH"
            << "/echo" << QStringList() << QByteArray("{}") << QByteArray("/echo") << QByteArray("{}") << json
            << int(Oxvel::UrlEncoded);
    }
    void wireFormat()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QStringList, vars);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, sentTarget);
        QFETCH(QByteArray, sentBody);
        QFETCH(QByteArray, contentType);
        QFETCH(int, layout);

        OXHttpRequestInput input(service.baseUrl() + path, method);
        const QMap<QString, QString> values = pairs(vars);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            input.add_var(it.key(), it.value());
        // Set directly on the input; an empty body counts as none, so the vars decide what is
        // sent.
        input.body = body;
        const auto worker = run(input);
        QCOMPARE(finishedSignals, 1);
        QCOMPARE(worker->error_type, QNetworkReply::NoError);
        QCOMPARE(worker->http_status, 200);
        QCOMPARE(worker->response, QByteArray(R"({"ok":true})"));

        // Exactly one request may arrive, which rules out a silent repeat.
        QCOMPARE(service.requests().size(), 1);
        const FakeRequest sent = service.requests().first();
        QCOMPARE(sent.method, method.toLatin1());
        QCOMPARE(sent.target, sentTarget);
        QCOMPARE(sent.body, sentBody);
        // Checked apart from the value, so that a header sent empty is told from one not sent.
        QCOMPARE(sent.hasHeader("Content-Type"), !contentType.isEmpty());
        QCOMPARE(sent.header("Content-Type"), contentType);
        QCOMPARE(sent.header("User-Agent"), QByteArray("OpenAPI-Generator/1.0.0/cpp-qt5"));
        // Read after the run, because execute() works on the caller's input and leaves the chosen
        // layout there.
        QCOMPARE(int(input.layout), layout);
        // The input's url is rewritten as well and ends up with the encoded query, as
        // "/echo?q=x%20y" does for the var "q=x y".
        QCOMPARE(input.url, service.baseUrl() + QString::fromLatin1(sentTarget));
    }

    // The caller's User-Agent replaces the default one, but the caller's Content-Type gives way to
    // the JSON type of a raw body. headerValues() is compared with a list of one, so sending both
    // values would fail too.
    void headerPrecedence()
    {
        OXHttpRequestInput input(service.baseUrl() + "/echo", QStringLiteral("POST"));
        // Inserted as X-B, then X-A, so that the order check below means something: headers go out
        // sorted by name.
        input.headers.insert(QStringLiteral("X-B"), QStringLiteral("2"));
        input.headers.insert(QStringLiteral("X-A"), QStringLiteral("1"));
        input.headers.insert(QStringLiteral("User-Agent"), QStringLiteral("Custom/1"));
        input.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
        input.headers.insert(QStringLiteral("Authorization"), QString::fromUtf8("Bearer tök"));
        input.body = "{}";
        run(input);
        QCOMPARE(finishedSignals, 1);
        // value(0) gives an empty request when none arrived, so the test fails at a comparison and
        // does not crash.
        const FakeRequest sent = service.requests().value(0);
        QCOMPARE(sent.headerValues("User-Agent"), QList<QByteArray>{"Custom/1"});
        QCOMPARE(sent.headerValues("Content-Type"), QList<QByteArray>{"application/json"});
        QCOMPARE(sent.header("Authorization"), QString::fromUtf8("Bearer tök").toUtf8());
        QStringList order;
        // Lower case, because header names may arrive in any case.
        for (const auto &header : sent.headers)
            order << QString::fromLatin1(header.first).toLower();
        // indexOf() gives -1 for a missing name, so a lost x-a or x-b fails in these two checks;
        // authorization was already compared above.
        QVERIFY(order.indexOf("authorization") < order.indexOf("x-a"));
        QVERIFY(order.indexOf("x-a") < order.indexOf("x-b"));

        // A Content-Type of the caller stays where no rule gives one.
        OXHttpRequestInput get(service.baseUrl() + "/echo", QStringLiteral("GET"));
        get.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
        run(get);
        // The second request of this test, hence index 1: the list is cleared only in init().
        QCOMPARE(service.requests().value(1).header("Content-Type"), QByteArray("text/plain"));
    }

    void multipartBody()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The line break and the NUL inside show that contents are copied by length and not
        // handled as text; 16 counts the NUL. The second file holds a byte that is never valid in
        // UTF-8.
        const QByteArray first("hello\r\nworld\0bin", 16);
        const QByteArray second("\x01\x02\xff", 3);
        const QString firstPath = dir.filePath("a.txt");
        const QString secondPath = dir.filePath(QString::fromUtf8("ä.bin"));
        for (const auto &file : {qMakePair(firstPath, first), qMakePair(secondPath, second)}) {
            // Each file is closed at the end of its round, so its bytes are on disk before the
            // request reads it.
            QFile out(file.first);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.second);
        }

        OXHttpRequestInput input(service.baseUrl() + "/echo/upload", QStringLiteral("POST"));
        // title is added before a, but the expected body has a first: fields go out in key order,
        // files in the order of the list.
        input.add_var(QStringLiteral("title"), QString::fromUtf8("Zürich"));
        input.add_var(QStringLiteral("a"), QStringLiteral("1"));
        // Only the first two entries are sent. The others are left out without failing the
        // request: a path that does not exist, an entry with no field name, and a folder in place
        // of a file.
        input.files = {{QStringLiteral("upload"), firstPath, QString(), QStringLiteral("text/plain")},
                       {QStringLiteral("data"), secondPath, QString(), QString()},
                       {QStringLiteral("missing"), dir.filePath("none"), QStringLiteral("x"), QString()},
                       {QString(), firstPath, QStringLiteral("y"), QString()},
                       {QStringLiteral("folder"), dir.path(), QStringLiteral("z"), QString()}};
        run(input);
        QCOMPARE(finishedSignals, 1);
        QCOMPARE(int(input.layout), int(Oxvel::Multipart));
        // An entry without a file name gets the last part of its path, and the name is written
        // back into the input.
        QCOMPARE(input.files.at(0).file_name, QStringLiteral("a.txt"));
        QCOMPARE(input.files.at(1).file_name, QString::fromUtf8("ä.bin"));

        const FakeRequest sent = service.requests().value(0);
        const QByteArray contentType = sent.header("Content-Type");
        // The digits at the end of the boundary are not known beforehand, so the expected body is
        // built from the boundary captured here.
        const QRegularExpression form(QStringLiteral("^multipart/form-data; boundary=(__-{23}\\d+)$"));
        const auto match = form.match(QString::fromLatin1(contentType));
        QVERIFY2(match.hasMatch(), contentType.constData());
        // In the body a delimiter is the boundary with two more dashes in front; the one that
        // closes the body also has two after it.
        const QByteArray b = "--" + match.captured(1).toLatin1();

        // Every field carries text/plain, but a file has a Content-Type line only when its entry
        // names a type, so the second file goes without. Its name with the umlaut takes the
        // two-part form that attributeEncoding() checks.
        const QByteArray expected = b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"a\"\r\n"
                                    "Content-Type: text/plain\r\n\r\n"
                                    "1\r\n" +
                                    b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"title\"\r\n"
                                    "Content-Type: text/plain\r\n\r\n" +
                                    QString::fromUtf8("Zürich").toUtf8() + "\r\n" + b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
                                    "Content-Type: text/plain\r\n"
                                    "Content-Transfer-Encoding: binary\r\n\r\n" +
                                    first + "\r\n" + b + "\r\n" +
                                    "Content-Disposition: form-data; name=\"data\"; filename=\".bin\"; "
                                    "filename*=utf-8''%C3%A4%2Ebin\r\n"
                                    "Content-Transfer-Encoding: binary\r\n\r\n" +
                                    second + "\r\n" + b + "--";
        QCOMPARE(sent.body, expected);
    }

    void attributeEncoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "name"
                               << "report.txt"
                               << "name=\"report.txt\"";
        // A quote can be escaped inside the quoted form, so no second form is needed.
        QTest::newRow("quote escaped") << "filename"
                                       << "a\"b.txt"
                                       << "filename=\"a\\\"b.txt\"";
        // The umlaut is dropped from the plain form, and the extended form carries the full name
        // as percent-encoded UTF-8. There ä is C3 A4, and the dot is encoded as well, as %2E.
        QTest::newRow("umlaut") << "filename" << QString::fromUtf8("\xc3\xa4.txt")
                                << "filename=\".txt\"; filename*=utf-8''%C3%A4%2Etxt";
        QTest::newRow("tab only") << "filename"
                                  << "\t"
                                  << "filename=\"\"; filename*=utf-8''%09";
        // Path separators are removed from the plain form and survive only encoded, as %2F and
        // %5C.
        QTest::newRow("slash and backslash") << "filename"
                                             << "a/b\\c"
                                             << "filename=\"abc\"; filename*=utf-8''a%2Fb%5Cc";
        // An empty value also gets both forms, although nothing had to be dropped.
        QTest::newRow("empty") << "name"
                               << ""
                               << "name=\"\"; name*=utf-8''";
    }
    void attributeEncoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        // The worker is never executed: encoding needs no request.
        OXHttpRequestWorker worker;
        QCOMPARE(worker.http_attribute_encode(name, value), expected);
    }

    // Each row gives the service's answer, the error the worker must show, and whether the crash
    // reporter hears of it. Only the 5xx answers are reported; refusals, missing pages, redirects
    // and dropped connections are not.
    void errorValues_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("errorType");
        QTest::addColumn<bool>("reported");

        // The network library calls a redirect "no error"; only the status tells it apart.
        QTest::newRow("302") << 302 << false << int(QNetworkReply::NoError) << false;
        QTest::newRow("401") << 401 << false << int(QNetworkReply::AuthenticationRequiredError) << false;
        QTest::newRow("403") << 403 << false << int(QNetworkReply::ContentAccessDenied) << false;
        QTest::newRow("404") << 404 << false << int(QNetworkReply::ContentNotFoundError) << false;
        QTest::newRow("500") << 500 << false << int(QNetworkReply::InternalServerError) << true;
        QTest::newRow("503") << 503 << false << int(QNetworkReply::ServiceUnavailableError) << true;
        // No answer arrives, so the worker's HTTP status stays 0.
        QTest::newRow("connection dropped")
            << 0 << true << int(QNetworkReply::RemoteHostClosedError) << false;
    }
    void errorValues()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, errorType);
        QFETCH(bool, reported);

        const QByteArray body = R"({"errorMessage":"Nope","incidentId":"7f3a"})";
        FakeReply reply = FakeReply::json(status, body);
        reply.dropConnection = drop;
        // A redirect is delivered as it came, never followed.
        reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/echo/elsewhere")));
        // Every row scripts the same path again, so the newest script has to win.
        service.script("GET", "/fail", reply);
        // The query belongs to the address that the report must carry: the url extra is compared
        // with the whole input.url below.
        OXHttpRequestInput input(service.baseUrl() + "/fail?df=x", QStringLiteral("GET"));
        const auto worker = run(input);
        QCOMPARE(finishedSignals, 1);
        QVERIFY(service.requests("/echo/elsewhere").isEmpty());
        QCOMPARE(int(worker->error_type), errorType);
        QCOMPARE(worker->http_status, status);
        // This holds for the 302 row as well, whose error type alone would look like success.
        QVERIFY(!worker->error_str.isEmpty());
        // A failed request keeps the service's body, where the error message and incident id are
        // found. A dropped connection has none to compare.
        if (!drop)
            QCOMPARE(worker->response, body);

        // Read without waiting, so the report must already be on disk when run() returns.
        const auto events = newEvents();
        QCOMPARE(events.size(), reported ? 1 : 0);
        if (!reported)
            return;
        const auto &envelope = events.first();
        QVERIFY(envelope.valid);
        const QJsonObject exception = envelope.event.value("exception").toObject();
        // The number is Qt's error code, not the HTTP status: a 500 answer reads "Request failed:
        // 401", the value of InternalServerError.
        QCOMPARE(exception.value("type").toString(), QStringLiteral("Request failed: %1").arg(errorType));
        QCOMPARE(exception.value("value").toString(), worker->error_str);
        const QJsonObject extra = envelope.event.value("extra").toObject();
        QCOMPARE(extra.value("url").toString(), input.url);
        QCOMPARE(extra.value("response").toString(), QString::fromUtf8(body));
        QCOMPARE(envelope.event.value("release").toString(), QStringLiteral("0.1.328"));

        // The extras belong to that one event only.
        CrashReporter::captureEvent(CrashReporter::newEvent());
        const auto later = newEvents();
        // The first event's file was marked as seen above, so just the new one is counted.
        QCOMPARE(later.size(), 1);
        QVERIFY(!later.first().event.value("extra").toObject().contains("url"));
        QVERIFY(!later.first().event.value("extra").toObject().contains("response"));
    }

    // A server failure with a huge body sends a few KB of it and its size, not all of it.
    void reportedBodyIsBounded()
    {
        // 17 bytes before the run of e's and 2 after it make 1048595 bytes, and that is the number
        // the report must name.
        const QByteArray body = QByteArray("{\"errorMessage\":\"") + QByteArray(1024 * 1024, 'e') + "\"}";
        service.script("GET", "/fail-big", FakeReply::json(500, body));
        OXHttpRequestInput input(service.baseUrl() + "/fail-big", QStringLiteral("GET"));
        const auto worker = run(input);
        // Only the report is shortened; the worker still holds the whole body.
        QCOMPARE(worker->response, body);
        const auto events = newEvents();
        QCOMPARE(events.size(), 1);
        const QString reported = events.first().event.value("extra").toObject().value("response").toString();
        // The first 4096 bytes, an ellipsis and the full size. The body is plain ASCII, so cutting
        // by bytes cannot split a character.
        QCOMPARE(reported, QString::fromUtf8(body.left(4096)) + QChar(0x2026) +
                               QStringLiteral(" (%1 bytes in all)").arg(body.size()));
    }

    void timeOut()
    {
        FakeReply hold;
        // The service accepts the request but sends no answer, so only the worker's own limit can
        // end it.
        hold.holdOpen = true;
        service.script("GET", "/hold", hold);
        // 300 milliseconds, well below the 15 seconds run() waits, so the worker gives up before
        // the test does.
        OXHttpRequestWorker::setTransferTimeout(300);
        OXHttpRequestInput input(service.baseUrl() + "/hold", QStringLiteral("GET"));
        const auto worker = run(input);
        QCOMPARE(finishedSignals, 1);
        // Must be told apart from a cancelled request: Qt gives a reply ended by abort()
        // OperationCanceledError.
        QCOMPARE(worker->error_type, QNetworkReply::TimeoutError);
        QCOMPARE(worker->http_status, 0);
        QCOMPARE(worker->error_str, QStringLiteral("The request timed out"));
        QVERIFY(worker->response.isEmpty());
        QVERIFY(newEvents().isEmpty());
        // Lets go of the connection still held, so that it does not last into the next test.
        service.releaseHeld();
    }

    // An answer above the ceiling is refused, whether it declares its length or not; one of
    // exactly the ceiling's size is read, and kept in memory of its own size.
    void responseCeiling_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("refused");
        // The same figure that responseCeiling() sets as the limit; the two have to stay equal.
        const int ceiling = 1024 * 1024;
        // One byte over the limit, with the length known from the header before any of the body is
        // read.
        QTest::newRow("declared, above") << ceiling + 1 << false << true;
        // A chunked answer declares no length, so its excess can only be noticed while reading.
        QTest::newRow("chunked, above") << 3 * ceiling << true << true;
        QTest::newRow("declared, at the ceiling") << ceiling << false << false;
        QTest::newRow("chunked, at the ceiling") << ceiling << true << false;
    }
    void responseCeiling()
    {
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(bool, refused);
        FakeReply reply(200, QByteArray(size, 'x'));
        reply.chunked = chunked;
        service.script("GET", "/big", reply);
        OXHttpRequestWorker::setMaxResponseBytes(1024 * 1024);
        OXHttpRequestInput input(service.baseUrl() + "/big", QStringLiteral("GET"));
        const auto worker = run(input);
        // Put back before the first check, because a failing check leaves the function at once,
        // and cleanup() restores only the time-out.
        OXHttpRequestWorker::setMaxResponseBytes(OXHttpRequestWorker::defaultMaxResponseBytes());
        QCOMPARE(finishedSignals, 1);
        if (!refused) {
            QCOMPARE(worker->error_type, QNetworkReply::NoError);
            QCOMPARE(worker->response.size(), size);
            // The body is held while it is read: no room beyond its bytes.
            QCOMPARE(worker->response.capacity(), size);
            return;
        }
        QCOMPARE(worker->error_type, QNetworkReply::UnknownContentError);
        // The message names the limit in force, 1 MB here, not the size of the answer.
        QCOMPARE(worker->error_str,
                 QStringLiteral("The service sent an answer larger than 1 MB, which was not read"));
        // Whatever had arrived before the refusal is dropped, so no caller can take a part for the
        // whole. The refusal is not reported as a crash event either.
        QVERIFY(worker->response.isEmpty());
        QVERIFY(newEvents().isEmpty());
    }

    // 268435456 bytes. Slots run in the order they are declared, so this also shows that
    // responseCeiling() put the default back.
    void defaultResponseCeiling() { QCOMPARE(OXHttpRequestWorker::maxResponseBytes(), 256LL * 1024 * 1024); }

    // One minute in milliseconds, read after cleanup() has undone the change made by timeOut().
    void defaultTimeOut() { QCOMPARE(OXHttpRequestWorker::transferTimeout(), 60000); }
};

QTEST_GUILESS_MAIN(TestOXHttpRequest)
#include "tst_oxhttprequest.moc"
