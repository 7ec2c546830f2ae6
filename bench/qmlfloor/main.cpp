// The floor of the start-up figure: the least a Qt Quick program does before its QML is
// loaded. A QApplication (the application's own kind) and a QQmlApplicationEngine that loads
// one window importing the same QML modules, reporting "QML is loaded" the way the
// application does: from the event loop, once the root object exists.
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl) {
                std::fputs("Main.qml unable to load\n", stderr);
                QCoreApplication::exit(-1);
                return;
            }
            std::fputs("QML is loaded\n", stderr);
            std::fflush(stderr);
        },
        Qt::QueuedConnection);
    engine.load(mainUrl);
    return app.exec();
}
