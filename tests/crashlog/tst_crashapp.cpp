#include <QtTest>

#include "keychainmanager.h"
#include "testsupport/appprocess.h"
#include "testsupport/keyring.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <csignal>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 30000;
const QString kTokenKey = QStringLiteral("Oxvel Desktop Token");
const QString kRefreshTokenKey = QStringLiteral("Oxvel Desktop Refresh Token");

QString crashLogFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Oxvel Desktop/Oxvel Desktop Crash Logs");
}

// The real program, started in the suite's own profile, keyring and X server.
std::unique_ptr<OxvelTest::AppProcess> launch()
{
    auto process = std::make_unique<OxvelTest::AppProcess>();
    process->start(OxvelTest::binaryPath(QStringLiteral("src/oxvel-desktop")), QStringList());
    return process;
}

// The process id of the top-level window with that title, or 0 when there is none.
qint64 windowOwner(const QString &title)
{
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree.waitForFinished(10000))
        return 0;
    const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"%1\":").arg(QRegularExpression::escape(title)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch window = line.match(QString::fromLocal8Bit(tree.readAllStandardOutput()));
    if (!window.hasMatch())
        return 0;
    QProcess property;
    property.start(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), window.captured(1), QStringLiteral("_NET_WM_PID")});
    if (!property.waitForFinished(10000))
        return 0;
    const QRegularExpressionMatch pid = QRegularExpression(QStringLiteral("= (\\d+)"))
                                            .match(QString::fromLatin1(property.readAllStandardOutput()));
    return pid.hasMatch() ? pid.captured(1).toLongLong() : 0;
}

} // namespace

// The writer as the application installs it: a crash leaves the log and the box; the desktop's
// termination request and Ctrl+C quit the normal way.
class TestCrashApp : public QObject
{
    Q_OBJECT
private slots:
    void crashWritesLogAndShowsBox();
    void terminationQuitsInOrder_data();
    void terminationQuitsInOrder();
};

void TestCrashApp::crashWritesLogAndShowsBox()
{
    const std::unique_ptr<OxvelTest::AppProcess> app = launch();
    QTRY_VERIFY_WITH_TIMEOUT(app->errors().contains("QML is loaded"), kStartTimeoutMs);
    const QDateTime crashed = QDateTime::currentDateTime().addSecs(-1);
    // A fault is signalled to the thread that made it. kill() lets the system hand the signal
    // to any of the program's threads (seen under load: the log held another thread's frames),
    // so it goes to the main thread itself, whose thread id is the process id.
    const pid_t pid = pid_t(app->processId());
    QCOMPARE(::tgkill(pid, pid, SIGSEGV), 0);
    QVERIFY(app->waitForFinished(kExitTimeoutMs));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 1);

    const QDir folder(crashLogFolder());
    QTRY_COMPARE_WITH_TIMEOUT(folder.entryList(QDir::Files).size(), 1, kExitTimeoutMs);
    const QString name = folder.entryList(QDir::Files).first();
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("^(\\d{8}-\\d{6}) Oxvel Desktop Crash\\.log$")).match(name);
    QVERIFY2(named.hasMatch(), qPrintable(name));
    const QDateTime written = QDateTime::fromString(named.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    QVERIFY(written >= crashed && written <= QDateTime::currentDateTime());

    // The box comes from the helper, which outlives the crashed process. Its window appears
    // once the helper has written the file.
    qint64 helper = 0;
    QTRY_VERIFY_WITH_TIMEOUT((helper = windowOwner(QStringLiteral("Oxvel Desktop Crashed"))) != 0,
                             kExitTimeoutMs);
    QVERIFY(helper != app->processId());
    QVERIFY(OxvelTest::readFile(QStringLiteral("/proc/%1/cmdline").arg(helper)).contains("-write-crash-log"));
    ::kill(pid_t(helper), SIGTERM);

    const QStringList lines =
        QString::fromUtf8(OxvelTest::readFile(folder.filePath(name))).split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 6);
    QCOMPARE(lines.mid(0, 5),
             (QStringList{QStringLiteral("Oxvel Desktop v0.1.328"),
                          QLocale::system().toString(written, QStringLiteral("dd MMM yyyy @ HH:mm:ss")),
                          QString(), QStringLiteral("Caught SIGSEGV: Segmentation Fault"), QString()}));
    // The event loop ran in main when the signal came: the program's own frame is named with
    // its source line.
    const QString frames = lines.mid(5).join(QLatin1Char('\n'));
    const QRegularExpression mainFrame(
        QStringLiteral("^%1 \\[0x[0-9a-f]+\\] main at \\S*/src/main\\.cpp:\\d+$")
            .arg(QRegularExpression::escape(OxvelTest::binaryPath(QStringLiteral("src/oxvel-desktop")))),
        QRegularExpression::MultilineOption);
    QVERIFY2(mainFrame.match(frames).hasMatch(), qPrintable(frames));
}

void TestCrashApp::terminationQuitsInOrder_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The exit path runs: the sign-out forgets the tokens in the keychain, the run ends with 0 and
// no crash log is written.
void TestCrashApp::terminationQuitsInOrder()
{
    QFETCH(int, signal);
    QDir(crashLogFolder()).removeRecursively();
    const QString service = KeychainManager::SERVICE_NAME;
    KeychainManager::GetInstance()->setValue(kTokenKey, QStringLiteral("left-access"));
    KeychainManager::GetInstance()->setValue(kRefreshTokenKey, QStringLiteral("left-refresh"));
    QVERIFY(OxvelTest::keyringItem(service, kTokenKey).found);
    QVERIFY(OxvelTest::keyringItem(service, kRefreshTokenKey).found);

    const std::unique_ptr<OxvelTest::AppProcess> app = launch();
    QTRY_VERIFY_WITH_TIMEOUT(app->errors().contains("QML is loaded"), kStartTimeoutMs);
    QCOMPARE(::kill(pid_t(app->processId()), signal), 0);
    QVERIFY(app->waitForFinished(kExitTimeoutMs));
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QVERIFY2(app->exitCode() == 0, app->errors().constData());
    QVERIFY(app->errors().contains("Quit requested by a termination signal"));
    QVERIFY(app->errors().contains("End clear session"));

    QVERIFY(!OxvelTest::keyringItem(service, kTokenKey).found);
    QVERIFY(!OxvelTest::keyringItem(service, kRefreshTokenKey).found);
    QVERIFY(!QFileInfo::exists(crashLogFolder()));
}

QTEST_GUILESS_MAIN(TestCrashApp)
#include "tst_crashapp.moc"
