#include "OXHelpers.h"
#include "credentiallistmodel.h"
#include "debugmessageoutput.h"
#include "devicefiltermodel.h"
#include "devicelistmodel.h"
#include "environmentmodel.h"
#include "login.h"
#include "messagebox.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"
#include "oxplatformdetails.h"
#include "oxrootapplication.h"
#include "oxusersettings.h"
#include "oxvelconfig.h"
#include "qorCrashReport.h"
#include "rdpwindow.h"
#include "reopen/reopenchannel.h"
#include "runguard.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QStringList>
#include <QSysInfo>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

// The value a build query asks for, when the first argument is one of them (exact case).
const char *buildQueryAnswer(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return nullptr;
    const QString &query = arguments.at(1);
    if (query == QLatin1String("-app-version"))
        return OxvelConfig::kAppVersion;
    if (query == QLatin1String("-git-hash"))
        return OxvelConfig::kGitHash;
    if (query == QLatin1String("-git-branch"))
        return OxvelConfig::kGitBranch;
    if (query == QLatin1String("-app-buildts"))
        return OxvelConfig::kBuildTimestamp;
    return nullptr;
}

QStringList commandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Drawn before anything seeds the generator, so every launch of a build computes the same key.
QString randomKeyString()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_");
    QString key;
    for (int i = 0; i < 20; ++i) {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        key.append(alphabet.at(qrand() % alphabet.size()));
        QT_WARNING_POP
    }
    return key;
}

// The guard's names live in a folder all users share (/tmp), so the key carries the user id:
// one user's running instance must not stop another user's launch.
QString instanceKey()
{
    return randomKeyString() + QLatin1Char('.') + QString::number(::getuid());
}

// Tells the user about a crash; runs in the crash-log helper, after the log was written or not.
void crashCallback(const QString &logPath, bool written)
{
    const QString name = QCoreApplication::applicationName();
    const QString text =
        written ? QStringLiteral("Sorry, %1 has crashed. A log file was written to:\n\n%2")
                : QStringLiteral("Sorry, %1 has crashed and we could not write a log file to:\n\n%2");
    MessageBox::critical(QCoreApplication::translate("main", "%1 Crashed").arg(name),
                         text.arg(name, logPath));
}

void logStartBanner()
{
    qDebug() << "\n--------------------------\n          START          \n--------------------------\n";
}

void logDeviceFacts()
{
    qDebug() << "Device" << QSysInfo::prettyProductName() << QSysInfo::productType()
             << QSysInfo::productVersion() << QSysInfo::currentCpuArchitecture()
             << QSysInfo::buildCpuArchitecture() << QSysInfo::kernelType() << QSysInfo::kernelVersion();
    qDebug() << "App version" << OxvelConfig::kAppVersion;
}

void installTranslation(QTranslator &translator, QApplication &app)
{
    if (translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")))
        app.installTranslator(&translator);
    else
        qWarning() << "Unable to load translation";
}

void setWindowsAppIcon(QApplication &app)
{
    OXPlatformDetails *platform = OXPlatformDetails::GetInstance();
    if (!platform->isWindows())
        return;
    app.setWindowIcon(QIcon(platform->isWindowsLightTheme()
                                ? QStringLiteral(":/images/windows_dark_app_icon.png")
                                : QStringLiteral(":/images/windows_white_app_icon.png")));
}

constexpr const char *kQmlModule = "com.oxvelworks.oxveldesktop";

// The sign-in view model and the types of the sign-in window.
void publishLogin(QQmlApplicationEngine &engine, Login &login)
{
    engine.rootContext()->setContextProperty(QStringLiteral("loginObject"), &login);
    qmlRegisterType<Login>(kQmlModule, 1, 0, "Login");
    qmlRegisterType<EnvironmentModel>(kQmlModule, 1, 0, "EnvironmentModel");
}

// The list models of the main window's device list and of the Remote Desktop credentials.
void registerDeviceListTypes()
{
    qmlRegisterType<DeviceFilterModel>(kQmlModule, 1, 0, "DeviceFilterModel");
    qmlRegisterType<DeviceListModel>(kQmlModule, 1, 0, "DeviceListModel");
    qmlRegisterType<CredentialListModel>(kQmlModule, 1, 0, "CredentialListModel");
}

// The organization list belongs to the dashboard; QML only reaches the one it publishes.
void registerOrganizationListTypes()
{
    qmlRegisterUncreatableType<OrganizationList>(
        kQmlModule, 1, 0, "OrganizationList",
        QStringLiteral("OrganizationList should not be created in QML"));
    qmlRegisterType<OrganizationListModel>(kQmlModule, 1, 0, "OrganizationListModel");
}

// What the QML reaches of the process-wide objects. The rest of what the QML sees is published
// around it in main, in the order given there.
void publishSettingsAndPlatform(QQmlApplicationEngine &engine)
{
    QQmlContext *context = engine.rootContext();
    context->setContextProperty(QStringLiteral("userSettings"), OXUserSettings::GetInstance());
    context->setContextProperty(QStringLiteral("IS_MAC"), OXPlatformDetails::GetInstance()->isMac());
    context->setContextProperty(QStringLiteral("IS_WIN"), OXPlatformDetails::GetInstance()->isWindows());
}

// Runs from the event loop once the engine has created (or failed to create) the main QML.
void connectRootObjectHandler(QQmlApplicationEngine &engine, OXRootApplication &app, const QUrl &mainUrl)
{
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [&app, mainUrl](QObject *object, const QUrl &url) {
            if (!object && url == mainUrl) {
                qCritical() << "Main.qml unable to load";
                QCoreApplication::exit(-1);
                return;
            }
            qDebug() << "QML is loaded";
            app.dashboard()->isStarted = true;
            app.dashboard()->start();
        },
        Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    Oxvel::tuneAllocatorForRecords();
    const QStringList arguments = commandLine(argc, argv);
    if (const char *answer = buildQueryAnswer(arguments)) {
        std::fputs(answer, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    if (qorCrashReport::isHelperInvocation(arguments))
        return qorCrashReport::runHelper(argc, argv, crashCallback);

    const QString key = instanceKey();
    RunGuard guard(key);
    if (!guard.tryToRun()) {
        // With no tray host and every window closed, a new launch is the only way back.
        ReopenChannel::askToReopen(key);
        return 0;
    }

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setApplicationName(QCoreApplication::translate("main", "Oxvel Desktop"));

    qInstallMessageHandler(debugMessageOutput);
    logStartBanner();

    // Builds the dashboard, the first user of the session and the settings, and restores the
    // selected environment.
    OXRootApplication app(argc, argv);
    app.setApplicationVersion(QString::fromLatin1(OxvelConfig::kAppVersion));

    qorCrashReport::setSignalHandler(QString(), crashCallback);

    logDeviceFacts();

    QTranslator translator;
    qDebug() << "System locale:" << QLocale::system().name();
    installTranslation(translator, app);

    QApplication::setQuitOnLastWindowClosed(false);
    setWindowsAppIcon(app);

    // What the QML sees is published in this order.
    QQmlApplicationEngine engine;
    Login login;
    publishLogin(engine, login);
    engine.rootContext()->setContextProperty(QStringLiteral("dashboard"), app.dashboard());
    registerDeviceListTypes();
    RdpWindow rdpWindow;
    engine.rootContext()->setContextProperty(QStringLiteral("rdpWindowObject"), &rdpWindow);
    publishSettingsAndPlatform(engine);
    app.initTray();
    engine.rootContext()->setContextProperty(QStringLiteral("organizationList"),
                                             app.dashboard()->organizationList());
    registerOrganizationListTypes();

    const QUrl mainUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode);
    connectRootObjectHandler(engine, app, mainUrl);
    engine.load(mainUrl);

    ReopenChannel reopenChannel(key);
    QObject::connect(&reopenChannel, &ReopenChannel::reopenRequested, &app, &OXRootApplication::reopen);
    reopenChannel.listen();

    return app.exec();
}
