// oxvel-fake-service: the fake service as a program, for the demo and end-to-end runs.
//   oxvel-fake-service [--demo] [--port N] [--port-file FILE] [--devices ORGS,PER] [--open]
#include "fakeservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

// Option values are checked before the service listens, and the port file is written only after it
// does. Bad option values return 2, failing to listen or to write the port file returns 1, and
// otherwise the event loop's result is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("oxvel-fake-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The fake Oxvel service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Demo mode: sign-in page on authorize, demo data."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0: a free one)."), QStringLiteral("N"),
                                  QStringLiteral("0"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("Write the port to this file once listening."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption devices(
        QStringLiteral("devices"),
        QStringLiteral("Serve ORGS organizations of PER generated devices each instead of the demo data."),
        QStringLiteral("ORGS,PER"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Answer REST calls without checking the Bearer token."));
    parser.addOptions({demo, port, portFile, devices, open});
    // On --help or an unknown option this call ends the process itself, so the code below sees
    // only options that parsed.
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    // Text such as "abc" or "-1" clears ok, while 65536 parses and is stopped by the range check.
    // That check keeps the later cast to quint16 from wrapping 65536 to 0.
    const uint wanted = parser.value(port).toUInt(&ok);
    if (!ok || wanted > 65535) {
        err << "oxvel-fake-service: --port needs a number from 0 to 65535\n";
        return 2;
    }

    OxvelTest::FakeService service;
    service.setDemoMode(parser.isSet(demo));
    service.setRequireAuth(!parser.isSet(open));
    if (parser.isSet(devices)) {
        const QStringList counts = parser.value(devices).split(QLatin1Char(','));
        // value() gives an empty string past the end of the list, and toInt() gives 0 for text
        // that is no number. So "3" and "3,x" both fail the positive test, and "3,4,5" fails the
        // size test.
        const int organizations = counts.value(0).toInt();
        const int perOrganization = counts.value(1).toInt();
        if (counts.size() != 2 || organizations <= 0 || perOrganization <= 0) {
            err << "oxvel-fake-service: --devices needs two positive numbers, ORGS,PER\n";
            return 2;
        }
        service.setData(OxvelTest::FakeData::generated(organizations, perOrganization));
    }
    if (!service.start(static_cast<quint16>(wanted))) {
        err << "oxvel-fake-service: cannot listen on 127.0.0.1:" << wanted << "\n";
        return 1;
    }
    // Qt::endl flushes, so a program reading this output through a pipe gets the line at once.
    QTextStream(stdout) << "oxvel-fake-service: listening on " << service.baseUrl() << Qt::endl;
    // One line per request: method and path only, since queries and bodies carry codes and tokens.
    QObject::connect(&service, &OxvelTest::FakeService::requestReceived, [](const OxvelTest::FakeRequest &r) {
        QTextStream(stdout) << "oxvel-fake-service: " << r.method << ' ' << r.path << Qt::endl;
    });

    if (parser.isSet(portFile)) {
        // Written atomically, so a watcher never reads a partial number.
        QSaveFile file(parser.value(portFile));
        // The target file is replaced only by commit(), so a failed open or write leaves an
        // earlier port file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(service.port()) + '\n') < 0 ||
            !file.commit()) {
            err << "oxvel-fake-service: cannot write " << parser.value(portFile) << "\n";
            return 1;
        }
    }
    return app.exec();
}
