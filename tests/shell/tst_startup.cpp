#include <QtTest>

#include "testsupport/appprocess.h"
#include "testsupport/ipcleftovers.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 10000;

using OxvelTest::AppProcess;
using OxvelTest::removeIpcLeftovers;

// How many processes are attached to the guard's segment; -1 when there is none.
int segmentAttachments(const QString &folder)
{
    const QStringList keys = QDir(folder).entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files);
    if (keys.size() != 1)
        return -1;
    const key_t key = ::ftok(QFile::encodeName(QDir(folder).filePath(keys.first())).constData(), 'Q');
    const int shm = ::shmget(key, 0, 0);
    shmid_ds status{};
    if (shm == -1 || ::shmctl(shm, IPC_STAT, &status) == -1)
        return -1;
    return int(status.shm_nattch);
}

} // namespace

// Runs the real program. Each launch here shares one temporary folder for the guard's key files
// and its own data and configuration folders, so no other suite's instance interferes.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void buildQueries_data();
    void buildQueries();
    void singleInstance();
    void secondLaunchReopens();
    void mainQmlFails();
    void otherUsersInstance();

private:
    std::unique_ptr<AppProcess> launch(const QStringList &arguments,
                                       const QProcessEnvironment &extra = QProcessEnvironment());

    QTemporaryDir root;
    QProcessEnvironment environment;
};

void TestStartup::initTestCase()
{
    QVERIFY(root.isValid());
    for (const char *folder : {"tmp", "data", "config"})
        QVERIFY(QDir(root.path()).mkpath(QLatin1String(folder)));
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
}

void TestStartup::cleanupTestCase()
{
    removeIpcLeftovers(root.filePath(QStringLiteral("tmp")));
}

std::unique_ptr<AppProcess> TestStartup::launch(const QStringList &arguments,
                                                const QProcessEnvironment &extra)
{
    auto process = std::make_unique<AppProcess>();
    QProcessEnvironment launchEnvironment = environment;
    launchEnvironment.insert(extra);
    process->setProcessEnvironment(launchEnvironment);
    process->start(OxvelTest::binaryPath(QStringLiteral("src/oxvel-desktop")), arguments);
    return process;
}

void TestStartup::buildQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("version") << "-app-version" << QByteArray("0.1.328\n");
    QTest::newRow("hash") << "-git-hash" << QByteArray("aad1b84\n");
    QTest::newRow("branch") << "-git-branch" << QByteArray("develop\n");
    QTest::newRow("timestamp") << "-app-buildts" << QByteArray("unknown\n");
}

void TestStartup::buildQueries()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, answer);
    const std::unique_ptr<AppProcess> process = launch({query});
    QVERIFY(process->waitForFinished(kExitTimeoutMs));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QCOMPARE(process->readAllStandardOutput(), answer);
    QCOMPARE(process->errors(), QByteArray());
}

void TestStartup::singleInstance()
{
    const QByteArray banner("          START          ");
    const std::unique_ptr<AppProcess> first = launch({});
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().contains(banner), kStartTimeoutMs);

    // The start-up steps log in this order: the banner, the application object restoring the
    // environment, the facts, and, from the event loop, the main QML.
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().contains("QML is loaded"), kStartTimeoutMs);
    const QByteArray &log = first->errors();
    const QByteArray steps[] = {banner,
                                "Debug: Restored environment \"",
                                "Debug: Device \"",
                                "Debug: App version 0.1.328 (",
                                "Debug: System locale: \"",
                                "Debug: QML is loaded ("};
    int previous = -1;
    for (const QByteArray &step : steps) {
        const int at = log.indexOf(step);
        QVERIFY2(at > previous, step.constData());
        previous = at;
    }

    // The same lines go to the day's log file in the application data folder; one of the two
    // may be a line or so ahead of the other.
    QFile logFile(root.filePath(QStringLiteral("data/Oxvel Desktop/%1 Oxvel Desktop.log")
                                    .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QByteArray fileLog = logFile.readAll();
    QVERIFY(fileLog.contains(banner));
    // The crash-reporting client's own debug lines go to standard error only.
    QByteArray handlerLog;
    for (const QByteArray &line : log.split('\n')) {
        if (!line.startsWith("[crashreport]"))
            handlerLog += line + '\n';
    }
    handlerLog.chop(1);
    QVERIFY(fileLog.startsWith(handlerLog) || handlerLog.startsWith(fileLog));

    // A second launch ends at once with 0 and says nothing. A build query in another letter case
    // or after another argument is no query, so such a launch is a second instance too.
    const QList<QStringList> secondLaunches = {
        {}, {QStringLiteral("-App-Version")}, {QStringLiteral("-x"), QStringLiteral("-git-hash")}};
    for (const QStringList &arguments : secondLaunches) {
        const std::unique_ptr<AppProcess> second = launch(arguments);
        QVERIFY(second->waitForFinished(kExitTimeoutMs));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(second->readAllStandardOutput(), QByteArray());
        QCOMPARE(second->errors(), QByteArray());
    }

    // Build queries are answered before the guard is asked.
    const std::unique_ptr<AppProcess> query = launch({QStringLiteral("-app-version")});
    QVERIFY(query->waitForFinished(kExitTimeoutMs));
    QCOMPARE(query->exitCode(), 0);
    QCOMPARE(query->readAllStandardOutput(), QByteArray("0.1.328\n"));

    // A killed instance leaves its segment behind; the next launch must still run.
    first->kill();
    QVERIFY(first->waitForFinished(kExitTimeoutMs));
    // The system may take a moment after the death to drop the dead process's hold on the
    // segment; from then on nobody holds it, and the very next launch must run.
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QTRY_COMPARE_WITH_TIMEOUT(segmentAttachments(tmp), 0, kExitTimeoutMs);
    const std::unique_ptr<AppProcess> next = launch({});
    QTRY_VERIFY_WITH_TIMEOUT(next->errors().contains(banner) || next->state() == QProcess::NotRunning,
                             kStartTimeoutMs);
    QVERIFY(next->errors().contains(banner));
    QCOMPARE(next->state(), QProcess::Running);
    next->kill();
    QVERIFY(next->waitForFinished(kExitTimeoutMs));
}

// Without a tray host a new launch is the only way back to an instance whose windows are
// closed: it asks that instance to reopen and ends, also when the instance does not answer.
void TestStartup::secondLaunchReopens()
{
    const std::unique_ptr<AppProcess> first = launch({});
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().contains("QML is loaded"), kStartTimeoutMs);
    QVERIFY(first->errors().contains("Tray is unavailable"));

    const std::unique_ptr<AppProcess> second = launch({});
    QVERIFY(second->waitForFinished(kExitTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    QCOMPARE(second->errors(), QByteArray());
    // The running instance opens the sign-in window (no session yet).
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().contains("Reopen requested by another launch"), kExitTimeoutMs);
    const int asked = first->errors().indexOf("Reopen requested by another launch");
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().indexOf("Debug: Open App", asked) > asked, kExitTimeoutMs);

    // An instance that answers nothing (stopped) does not hold the new launch.
    QCOMPARE(::kill(pid_t(first->processId()), SIGSTOP), 0);
    const auto resume = qScopeGuard([&first] { ::kill(pid_t(first->processId()), SIGCONT); });
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<AppProcess> third = launch({});
    QVERIFY(third->waitForFinished(kExitTimeoutMs));
    qDebug() << "the launch beside a stopped instance ended after" << clock.elapsed() << "ms";
    QCOMPARE(third->exitStatus(), QProcess::NormalExit);
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(third->errors(), QByteArray());
}

// A main QML that cannot be created is logged once, starts no dashboard and ends the event loop
// with -1, which a parent sees as 255.
void TestStartup::mainQmlFails()
{
    // Import folders of the environment are searched before Qt's own: a QtQuick module there
    // whose plugin is missing makes the main QML's first import fail.
    const QString module = root.filePath(QStringLiteral("qml/QtQuick.2"));
    QVERIFY(QDir().mkpath(module));
    QFile qmldir(QDir(module).filePath(QStringLiteral("qmldir")));
    QVERIFY(qmldir.open(QIODevice::WriteOnly));
    qmldir.write("module QtQuick\nplugin oxvelmissing\n");
    qmldir.close();

    QProcessEnvironment imports;
    imports.insert(QStringLiteral("QML2_IMPORT_PATH"), root.filePath(QStringLiteral("qml")));
    const std::unique_ptr<AppProcess> process = launch({}, imports);
    QVERIFY(process->waitForFinished(kStartTimeoutMs));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 255);
    const QByteArray &log = process->errors();
    QCOMPARE(log.count(" Critical: Main.qml unable to load ("), 1);
    QVERIFY(!log.contains("QML is loaded"));
}

// The guard's names live in the temporary folder, which all users share: one user's running
// instance must not refuse another user's launch, while it still refuses its own user's.
void TestStartup::otherUsersInstance()
{
    if (::geteuid() != 0)
        QSKIP("starting the program as another user needs root");
    constexpr uid_t kNobody = 65534;

    // A world-writable sticky folder like /tmp, and the other user's own profile folders.
    QTemporaryDir shared(QDir::rootPath() + QStringLiteral("tmp/oxvel-shared-XXXXXX"));
    QVERIFY(shared.isValid());
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    // Runs after the processes below are gone (their destructors kill them).
    const auto removeLeftovers = qScopeGuard([&shared] { removeIpcLeftovers(shared.path()); });
    QProcessEnvironment sharedTmp;
    sharedTmp.insert(QStringLiteral("TMPDIR"), shared.path());
    QProcessEnvironment otherUser = sharedTmp;
    for (const char *folder :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = shared.filePath(QLatin1String(folder));
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        otherUser.insert(QLatin1String(folder), path);
    }
    otherUser.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    otherUser.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    const QByteArray banner("          START          ");
    const std::unique_ptr<AppProcess> first = launch({}, sharedTmp);
    QTRY_VERIFY_WITH_TIMEOUT(first->errors().contains(banner), kStartTimeoutMs);

    // The same user is refused there, so the guard does live in the shared folder.
    const std::unique_ptr<AppProcess> sameUser = launch({}, sharedTmp);
    QVERIFY(sameUser->waitForFinished(kExitTimeoutMs));
    QCOMPARE(sameUser->exitCode(), 0);
    QCOMPARE(sameUser->errors(), QByteArray());

    // The other user gets past the guard: the banner comes only after it. The build folder may
    // lie where that user cannot reach (a home folder), so it starts a copy in the shared one.
    const QString otherProgram = shared.filePath(QStringLiteral("oxvel-desktop"));
    QVERIFY(QFile::copy(OxvelTest::binaryPath(QStringLiteral("src/oxvel-desktop")), otherProgram));
    QVERIFY(QFile::setPermissions(otherProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadOther | QFile::ExeOther));
    AppProcess other;
    QProcessEnvironment otherEnvironment = environment;
    otherEnvironment.insert(otherUser);
    other.setProcessEnvironment(otherEnvironment);
    other.setWorkingDirectory(shared.path());
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                 QStringLiteral("--clear-groups"), QStringLiteral("--"), otherProgram});
    QTRY_VERIFY_WITH_TIMEOUT(other.errors().contains(banner) || other.state() == QProcess::NotRunning,
                             kStartTimeoutMs);
    const QByteArray why = "exit " + QByteArray::number(other.exitCode()) + ", status " +
                           QByteArray::number(int(other.exitStatus())) + ", error " +
                           QByteArray::number(int(other.error())) + ": " + other.errors();
    QVERIFY2(other.errors().contains(banner), why.constData());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
