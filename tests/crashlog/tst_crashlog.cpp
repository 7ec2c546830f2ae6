#include <QtTest>

#include "addresssymbolizer.h"
#include "qorCrashReport.h"
#include "testsupport/testenv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

const QString kTarget = QStringLiteral("tests/crashlog/crashtarget");
// The crashing process ends within the helper's wait; the margin covers a loaded machine.
constexpr int kExitLimitMs = int(qorCrashReport::kHelperWaitSeconds) * 1000 + 10000;

QString targetPath()
{
    return OxvelTest::binaryPath(kTarget);
}

void writeTool(const QString &path, const QByteArray &script)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    OxvelTest::writeFile(path, "#!/bin/sh\n" + script);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

// The writer in a program of its own: each row crashes a fresh process and reads what it left.
class TestCrashLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalTexts_data();
    void signalTexts();
    void symbolTexts_data();
    void symbolTexts();
    void crashes_data();
    void crashes();

private:
    QTemporaryDir root;
};

void TestCrashLog::initTestCase()
{
    QVERIFY(root.isValid());
    QVERIFY(QFileInfo(targetPath()).isExecutable());
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("tools/none")));
    // Never ends; the helper must stop waiting for it.
    writeTool(root.filePath(QStringLiteral("tools/hanging/addr2line")), "exec sleep 600\n");
    // The folder of the program itself, for a start by name from PATH.
    QVERIFY(QFile::link(QFileInfo(targetPath()).path(), root.filePath(QStringLiteral("tools/by-name"))));
    // Sends the crashing process (the helper's parent) a second signal while its handler
    // waits, once, and only when the parent is still that program.
    writeTool(root.filePath(QStringLiteral("tools/aborting/addr2line")),
              "read -r _ _ _ parent _ < /proc/$PPID/stat\n"
              "if [ \"$(readlink /proc/$parent/exe)\" = \"" +
                  QFile::encodeName(QFileInfo(targetPath()).canonicalFilePath()) +
                  "\" ] && mkdir \"$0.sent\" 2>/dev/null; then kill -ABRT \"$parent\"; fi\n"
                  "exit 1\n");
}

void TestCrashLog::signalTexts_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, int signal, int code, const char *text) {
        QTest::newRow(name) << signal << code << QString::fromLatin1(text);
    };
    row("segv", SIGSEGV, SEGV_MAPERR, "Caught SIGSEGV: Segmentation Fault");
    row("fpe intdiv", SIGFPE, FPE_INTDIV, "Caught SIGFPE: (integer divide by zero)");
    row("fpe fltinv", SIGFPE, FPE_FLTINV, "Caught SIGFPE: (floating-point invalid operation)");
    row("fpe sent", SIGFPE, SI_USER, "Caught SIGFPE: Arithmetic Exception");
    row("fpe raised", SIGFPE, SI_TKILL, "Caught SIGFPE: Arithmetic Exception");
    row("ill illtrp", SIGILL, ILL_ILLTRP, "Caught SIGILL: (illegal trap)");
    row("ill badstk", SIGILL, ILL_BADSTK, "Caught SIGILL: (internal stack error)");
    row("ill sent", SIGILL, SI_USER, "Caught SIGILL: Illegal Instruction");
    row("int", SIGINT, 0, "Caught SIGINT: Interactive attention signal, (usually ctrl+c)");
    row("term", SIGTERM, 0, "Caught SIGTERM: a termination request was sent to the program");
    row("abrt", SIGABRT, SI_TKILL, "Caught SIGABRT: usually caused by an abort() or assert()");
    row("other", SIGBUS, 0, "Unrecognized Signal");
}

// Chosen by the signal and, for SIGFPE and SIGILL, by the system's own code names.
void TestCrashLog::signalTexts()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(qorCrashReport::signalText(signal, code), text);
}

void TestCrashLog::symbolTexts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("function and line") << "crash() at /src/a.cpp:12"
                                       << "crash() at /src/a.cpp:12";
    QTest::newRow("discriminator") << "f(int) at /src/a.cpp:9 (discriminator 2)"
                                   << "f(int) at /src/a.cpp:9 (discriminator 2)";
    QTest::newRow("unknown") << "?? ??:0" << QString();
    QTest::newRow("unknown, bare") << "??:0" << QString();
    // A name without a line is the nearest exported symbol, often another function's.
    QTest::newRow("no line") << "QWidget::show() at ??:?" << QString();
    QTest::newRow("bare address") << "0x00000000000012ab" << QString();
    QTest::newRow("empty") << "" << QString();
}

// What addr2line answers becomes a symbol only when it names a function and its line.
void TestCrashLog::symbolTexts()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QCOMPARE(AddressSymbolizer::symbolText(line), text);
}

void TestCrashLog::crashes_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("tools");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("signalLine");
    // The test program's own function that the frames must show.
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("symbolised");

    const QString segv = QStringLiteral("Caught SIGSEGV: Segmentation Fault");
    QTest::newRow("null write") << "null-write"
                                << "system" << true << segv << "crashByNullWrite()" << true;
    QTest::newRow("integer division") << "division"
                                      << "system" << true << "Caught SIGFPE: (integer divide by zero)"
                                      << "crashByDivision()" << true;
    QTest::newRow("abort") << "abort"
                           << "system" << true << "Caught SIGABRT: usually caused by an abort() or assert()"
                           << "crashByAbort()" << true;
    QTest::newRow("stack exhausted") << "recursion"
                                     << "system" << true << segv << "recurseForever(int)" << true;
    QTest::newRow("sent SIGFPE") << "sent-fpe"
                                 << "system" << true << "Caught SIGFPE: Arithmetic Exception"
                                 << "crashBySentFpe()" << true;
    QTest::newRow("signal during handling") << "null-write"
                                            << "aborting" << true << segv << "crashByNullWrite()" << false;
    QTest::newRow("unwritable folder") << "null-write"
                                       << "system" << false << segv << "crashByNullWrite()" << true;
    QTest::newRow("no addr2line") << "null-write"
                                  << "none" << true << segv << "crashByNullWrite()" << false;
    QTest::newRow("symboliser never ends") << "null-write"
                                           << "hanging" << true << segv << "crashByNullWrite()" << false;
    // The first argument is then a bare name that no folder holds.
    QTest::newRow("started by name from PATH") << "null-write"
                                               << "by-name" << true << segv << "crashByNullWrite()" << true;
}

void TestCrashLog::crashes()
{
    QFETCH(QString, trigger);
    QFETCH(QString, tools);
    QFETCH(bool, writable);
    QFETCH(QString, signalLine);
    QFETCH(QString, function);
    QFETCH(bool, symbolised);

    QTemporaryDir run(root.filePath(QStringLiteral("run-XXXXXX")));
    QVERIFY(run.isValid());
    // A folder below a plain file cannot be made, not even by root.
    if (!writable)
        OxvelTest::writeFile(run.filePath(QStringLiteral("plain")), "x");
    const QString folder = run.filePath(writable ? QStringLiteral("logs") : QStringLiteral("plain/logs"));
    const QString output = run.filePath(QStringLiteral("output"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString toolFolder = root.filePath(QStringLiteral("tools/") + tools);
    if (tools == QLatin1String("none"))
        environment.insert(QStringLiteral("PATH"), toolFolder);
    else if (tools != QLatin1String("system"))
        environment.insert(QStringLiteral("PATH"), toolFolder + QLatin1Char(':') + environment.value("PATH"));

    QProcess target;
    target.setProcessEnvironment(environment);
    // The helper prints there too, after the crashing process has ended.
    target.setStandardOutputFile(output);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const bool byName = tools == QLatin1String("by-name");
    if (byName)
        target.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec crashtarget \"$@\""), QStringLiteral("sh"),
                      trigger, folder});
    else
        target.start(targetPath(), {trigger, folder});
    QVERIFY(target.waitForFinished(kExitLimitMs));
    const QByteArray errors = target.readAllStandardError();
    QCOMPARE(target.exitStatus(), QProcess::NormalExit);
    QVERIFY2(target.exitCode() == 1, errors.constData());

    // The helper's callback comes once the file is written (or not).
    QTRY_VERIFY_WITH_TIMEOUT(OxvelTest::readFile(output).contains('\n'), kExitLimitMs);
    const QDateTime finished = QDateTime::currentDateTime();
    const QRegularExpression callback(QStringLiteral("^callback written=(\\d) path=(.*)\\n$"));
    const QRegularExpressionMatch told = callback.match(QString::fromLocal8Bit(OxvelTest::readFile(output)));
    QVERIFY2(told.hasMatch(), OxvelTest::readFile(output).constData());
    QCOMPARE(told.captured(1), writable ? QStringLiteral("1") : QStringLiteral("0"));
    const QFileInfo log(told.captured(2));
    QCOMPARE(log.path(), folder);
    const QRegularExpression name(QStringLiteral("^(\\d{8}-\\d{6}) Crash Target Crash\\.log$"));
    const QRegularExpressionMatch named = name.match(log.fileName());
    QVERIFY2(named.hasMatch(), qPrintable(log.fileName()));
    const QDateTime written = QDateTime::fromString(named.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    QVERIFY(written >= started && written <= finished);

    if (!writable) {
        QVERIFY(!log.exists());
        return;
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{log.fileName()});
    const QStringList lines = QString::fromUtf8(OxvelTest::readFile(log.filePath())).split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 6);
    QCOMPARE(lines.mid(0, 5),
             (QStringList{QStringLiteral("Crash Target v2.7.1"),
                          QLocale::system().toString(written, QStringLiteral("dd MMM yyyy @ HH:mm:ss")),
                          QString(), signalLine, QString()}));
    QCOMPARE(lines.last(), QString());

    // A frame of the program's own function: by name and source line when addr2line answered,
    // else as the system describes it (module and offset), never an error text.
    const QString frames = lines.mid(5).join(QLatin1Char('\n'));
    // The module as the system names it: the program's first argument.
    const QString module = QRegularExpression::escape(byName ? QStringLiteral("crashtarget") : targetPath());
    const QRegularExpression ownFrame(
        symbolised
            ? QStringLiteral("^%1 \\[0x[0-9a-f]+\\] .*%2 at \\S*/tests/crashlog/crashtarget\\.cpp:\\d+")
                  .arg(module, QRegularExpression::escape(function))
            : QStringLiteral("^%1\\(\\+0x[0-9a-f]+\\) \\[0x[0-9a-f]+\\]$").arg(module),
        QRegularExpression::MultilineOption);
    QVERIFY2(ownFrame.match(frames).hasMatch(), qPrintable(frames));
    if (!symbolised)
        QVERIFY2(!frames.contains(QLatin1String(" at ")), qPrintable(frames));
}

QTEST_GUILESS_MAIN(TestCrashLog)
#include "tst_crashlog.moc"
