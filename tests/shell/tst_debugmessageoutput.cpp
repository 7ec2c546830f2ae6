/*
 * Checks debugMessageOutput() by comparing what it writes to standard error with what it leaves in
 * the day's log file. Some tests call it directly with a made-up context, others install it and
 * log through qDebug() and its relatives. StderrCapture diverts the error stream into a scratch
 * file, and fixedNow, read through fixedClock(), sets the stamp and the file's date where a test
 * needs them fixed. The log folder is steered into a temporary directory by XDG_DATA_HOME. init()
 * empties that place before each test and cleanup() takes the fixed clock away, so tests do not
 * see each other's logs or time.
 */
#include <QtTest>

#include "debugmessageoutput.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sends this process's standard error into a file while it lives.
class StderrCapture
{
public:
    // Works on the file descriptor rather than on the stdio stream, so output is caught however it
    // is written to standard error.
    explicit StderrCapture(const QString &path)
        : file(path)
    {
        // Text still buffered belongs to the old target and has to leave before the descriptor
        // changes.
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        // The tests all capture into the same path, so O_TRUNC is what keeps an earlier test's
        // output from being read again.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Covers a test that returns early from a failed check before it has called text().
    ~StderrCapture() { restore(); }

    // Ends the capture as well as reading it: the stream is put back first, so later output is no
    // longer caught. An unreadable file gives an empty array.
    QByteArray text()
    {
        restore();
        QFile captured(file);
        return captured.open(QIODevice::ReadOnly) ? captured.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // A negative value means the stream is already back, which lets the destructor run after
        // text() without closing anything twice.
        if (saved < 0)
            return;
        // Without this flush, captured text still in the buffer would come out on the real
        // standard error after the switch.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }

    QString file;
    int saved = -1;
};

// Installs the handler for the life of the object, so messages take Qt's own road to it.
class HandlerInstalled
{
public:
    HandlerInstalled()
        : previous(qInstallMessageHandler(debugMessageOutput))
    {
    }
    // Brings back the handler that was active before, so messages after the enclosing block no
    // longer reach the log under test.
    ~HandlerInstalled() { qInstallMessageHandler(previous); }

private:
    QtMessageHandler previous;
};

// Appears twice in a log's path, as the folder and at the end of the file name. initTestCase()
// also makes it the application name.
const QString kAppName = QStringLiteral("Oxvel Desktop");

// The handler's clock in these tests.
QDateTime fixedNow;
// Reads the global on each call, so a test can move time between two messages just by assigning
// fixedNow.
QDateTime fixedClock()
{
    return fixedNow;
}

// Returns false if the time could not be set, so that callers can check it.
bool setModified(const QString &path, const QDateTime &when)
{
    if (QFileInfo(path).isDir()) {
        // QFile cannot open a folder; its time is set the plain way.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(when.toSecsSinceEpoch()), 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
    // setFileTime() works only on an open file, and ReadWrite opens it without cutting its
    // content.
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestDebugMessageOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lineFormat_data();
    void lineFormat();
    void messagesOfQt();
    void midnight();
    void purge();
    void unwritableFolder();
    void longMessage();
    void privateFiles_data();
    void privateFiles();

private:
    QString logFolder() const { return dataHome.filePath(kAppName); }
    QString logOf(const QDate &day) const;
    QString todaysLog() const { return logOf(QDate::currentDate()); }
    // The default is evaluated on each call and means today by the system clock. Tests that fix
    // the clock must pass their own date.
    QByteArray logText(const QDate &day = QDate::currentDate()) const;

    QTemporaryDir dataHome;
    // Holds the captured error output, away from the log folder that init() deletes and the
    // handler purges.
    QTemporaryDir scratch;
};

void TestDebugMessageOutput::initTestCase()
{
    QVERIFY(dataHome.isValid());
    QVERIFY(scratch.isValid());
    QCoreApplication::setApplicationName(kAppName);
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
}

void TestDebugMessageOutput::init()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    // Each test starts without a log folder, so the handler has to make it unless the test does so
    // itself.
    QDir(logFolder()).removeRecursively();
}

void TestDebugMessageOutput::cleanup()
{
    // Runs after failed tests too, so a fixed clock cannot leak into tests that look for today's
    // file.
    setLogClock(nullptr);
}

QString TestDebugMessageOutput::logOf(const QDate &day) const
{
    // For 15 December 2026 the file name is "20261215 Oxvel Desktop.log".
    return QStringLiteral("%1/%2 %3.log")
        .arg(logFolder(), day.toString(QStringLiteral("yyyyMMdd")), kAppName);
}

QByteArray TestDebugMessageOutput::logText(const QDate &day) const
{
    QFile file(logOf(day));
    // A missing file and an empty one both read as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestDebugMessageOutput::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected");

    // Must match the time that lineFormat() puts into fixedNow.
    const QByteArray stamp = "2026-12-15 07:00:00.123";
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("src/dashboard.cpp") << 142 << "Token is alive"
                           << stamp + " Debug: Token is alive (src/dashboard.cpp:142)\n";
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("a.cpp") << 7 << "note"
                          << stamp + " Info: note (a.cpp:7)\n";
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("a.cpp") << 8 << "careful"
                             << stamp + " Warning: careful (a.cpp:8)\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("a.cpp") << 9 << "Tray is unavailable"
                              << stamp + " Critical: Tray is unavailable (a.cpp:9)\n";
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("a.cpp") << 10 << "gone"
                           << stamp + " Fatal: gone (a.cpp:10)\n";
    // With no source file the name is empty and the line is 0, which leaves "(:0)".
    QTest::newRow("no position") << int(QtWarningMsg) << QByteArray() << 0 << "from Qt"
                                 << stamp + " Warning: from Qt (:0)\n";
    // Line ends inside a message are kept as they are, so the position lands on a line of its own
    // after the last one.
    QTest::newRow("line ends") << int(QtDebugMsg) << QByteArray("main.cpp") << 72 << "\n---\n START \n---\n"
                               << stamp + " Debug: \n---\n START \n---\n (main.cpp:72)\n";
    // The expected bytes are in the local encoding, so this row follows the locale of the run.
    QTest::newRow("non-ASCII") << int(QtDebugMsg) << QByteArray("a.cpp") << 1 << QString::fromUtf8("Zürich")
                               << stamp + QString::fromUtf8(" Debug: Zürich (a.cpp:1)\n").toLocal8Bit();
}

// The same line on standard error and in the day's file: the local time to the millisecond,
// the level word, the text and the source position.
void TestDebugMessageOutput::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);

    fixedNow = QDateTime(QDate(2026, 12, 15), QTime(7, 0, 0, 123));
    setLogClock(fixedClock);
    // An empty name is passed as a null pointer, which is how Qt reports a message without a
    // source position.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line, "function",
                                     "default");
    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    // Calling the handler directly lets the fatal row run, because qFatal() itself would end the
    // process after the handler returned.
    debugMessageOutput(static_cast<QtMsgType>(type), context, message);
    const QByteArray written = capture.text();

    QCOMPARE(written, expected);
    QCOMPARE(logText(fixedNow.date()), expected);
}

// Through Qt's own message functions the position is where the message was raised.
void TestDebugMessageOutput::messagesOfQt()
{
    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    int line = 0;
    {
        HandlerInstalled handler;
        // Nothing, not even a comment, may be put between this line and qInfo(), because the
        // expected position is counted as the very next line.
        line = __LINE__ + 1;
        qInfo() << "App version"
                << "0.1.328";
    }
    const QByteArray written = capture.text();
    QCOMPARE(logText(), written);
    // Only the end is compared, as the stamp comes from the real clock.
    QVERIFY2(written.endsWith(QStringLiteral(" Info: App version 0.1.328 (%1:%2)\n")
                                  .arg(QString::fromLocal8Bit(__FILE__))
                                  .arg(line)
                                  .toLocal8Bit()),
             written.constData());
}

// Messages on the two sides of midnight go to two daily files.
void TestDebugMessageOutput::midnight()
{
    const QDate day(2026, 12, 15);
    setLogClock(fixedClock);
    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    {
        HandlerInstalled handler;
        fixedNow = QDateTime(day, QTime(23, 59, 59, 999));
        qDebug() << "before";
        // One millisecond after the first message, but already the next date, so the handler has
        // to change files within one run.
        fixedNow = QDateTime(day.addDays(1), QTime(0, 0));
        qDebug() << "after";
    }
    // Called only to end the capture; the text is not needed.
    capture.text();
    QVERIFY(logText(day).startsWith("2026-12-15 23:59:59.999 Debug: before ("));
    // A single line end shows that the other day's message did not land here as well.
    QCOMPARE(logText(day).count('\n'), 1);
    QVERIFY(logText(day.addDays(1)).startsWith("2026-12-16 00:00:00.000 Debug: after ("));
    QCOMPARE(logText(day.addDays(1)).count('\n'), 1);
}

// Plain files at or before ten days go, whatever their name; folders, hidden files and newer
// files stay. The outcome of each deletion reaches standard error only.
void TestDebugMessageOutput::purge()
{
    QVERIFY(QDir().mkpath(logFolder()));
    fixedNow = QDateTime(QDate(2026, 12, 15), QTime(7, 0, 0, 123));
    setLogClock(fixedClock);
    // Exactly ten days back, 5 December 07:00:00.123, which must already count as old. The recent
    // time is 60 seconds later and must not.
    const QDateTime old = fixedNow.addDays(-10);
    const QDateTime recent = fixedNow.addDays(-10).addSecs(60);
    const struct
    {
        const char *name;
        QDateTime modified;
        bool isFolder;
        bool stays;
    } entries[] = {
        {"20261205 Oxvel Desktop.log", old, false, false},   {"notes", old, false, false},
        {"20261206 Oxvel Desktop.log", recent, false, true}, {".sentry.native", old, false, true},
        {"Oxvel Desktop Crash Logs", old, true, true},
    };
    for (const auto &entry : entries) {
        const QString path = QDir(logFolder()).filePath(QLatin1String(entry.name));
        if (entry.isFolder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        // The time is set last, because writing the content would move it to now. The QFile above
        // is closed by then, as its block has ended.
        QVERIFY(setModified(path, entry.modified));
    }

    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    {
        HandlerInstalled handler;
        // One ordinary message is enough to set off the purge.
        qDebug() << "START";
    }
    const QByteArray written = capture.text();

    for (const auto &entry : entries)
        QVERIFY2(QFileInfo::exists(QDir(logFolder()).filePath(QLatin1String(entry.name))) == entry.stays,
                 entry.name);
    // Two entries are due to go, so two lines saying true are expected. The second term counts one
    // at the very start of the output, which has no line end before it.
    QCOMPARE(written.count("\ntrue\n") + int(written.startsWith("true\n")), 2);
    QVERIFY(!written.contains("false"));
    QVERIFY(!logText(fixedNow.date()).contains("true"));
    QVERIFY(logText(fixedNow.date()).contains(" Debug: START ("));
}

// A log folder that cannot be made still leaves every line on standard error, followed by
// the bare warning, and the next message goes through as well.
void TestDebugMessageOutput::unwritableFolder()
{
    // A plain file under the folder's name makes creating the folder impossible.
    QFile blocker(logFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    {
        HandlerInstalled handler;
        qWarning() << "first";
        qCritical() << "second";
    }
    const QByteArray written = capture.text();
    const QByteArray failure = "Can't open log file: \"" + QFile::encodeName(todaysLog()) + "\"\n";
    const QList<QByteArray> lines = written.split('\n');
    // Two messages with a warning each make four lines, and the split after the last line end adds
    // an empty fifth.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).contains(" Warning: first ("));
    QCOMPARE(lines.at(1) + '\n', failure);
    QVERIFY(lines.at(2).contains(" Critical: second ("));
    QCOMPARE(lines.at(3) + '\n', failure);
    // Removed by hand, since init() deletes a folder and would leave a plain file standing.
    QFile::remove(logFolder());
}

// A message that carries a whole answer of the service keeps a few KB of it and its length,
// on standard error and in the file alike.
void TestDebugMessageOutput::longMessage()
{
    fixedNow = QDateTime(QDate(2026, 12, 15), QTime(7, 0, 0, 123));
    setLogClock(fixedClock);
    const QMessageLogContext context("a.cpp", 1, "function", "default");
    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    debugMessageOutput(QtWarningMsg, context, QString(1024 * 1024, QLatin1Char('x')));
    const QByteArray written = capture.text();

    // Of the 1024 * 1024 = 1048576 characters, 4096 are kept, followed by an ellipsis in the local
    // encoding and the full length.
    const QByteArray expected = "2026-12-15 07:00:00.123 Warning: " + QByteArray(4096, 'x') +
                                QString(QChar(0x2026)).toLocal8Bit() +
                                " (1048576 characters in all) (a.cpp:1)\n";
    QCOMPARE(written, expected);
    QCOMPARE(logText(fixedNow.date()), expected);
}

void TestDebugMessageOutput::privateFiles_data()
{
    QTest::addColumn<int>("folderBefore"); // -1: no folder yet
    QTest::addColumn<int>("fileBefore");   // -1: no file yet
    // The result is the earlier mode limited to 0700 for the folder and 0600 for the file: 0755
    // gives 0700, while 0555 gives 0500 and 0444 gives 0400.
    QTest::addColumn<int>("folderAfter");
    QTest::addColumn<int>("fileAfter");
    QTest::newRow("new folder and file") << -1 << -1 << 0700 << 0600;
    QTest::newRow("open folder and file of an earlier run") << 0755 << 0644 << 0700 << 0600;
    // Only narrowed: what the user took away stays away.
    QTest::newRow("read-only folder and file") << 0555 << 0444 << 0500 << 0400;
}

// The log holds request URLs and answers of the service: under the default umask its folder
// and its file are the user's alone.
void TestDebugMessageOutput::privateFiles()
{
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);
    QFETCH(int, folderAfter);
    QFETCH(int, fileAfter);
    // Fixes the umask so that the outcome does not depend on the caller's. Under 022 a file
    // created with mode 0666 would end up as 0644, readable by others.
    const mode_t savedMask = ::umask(022);
    if (folderBefore >= 0) {
        QVERIFY(QDir().mkpath(logFolder()));
        QFile file(todaysLog());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(todaysLog()).constData(), mode_t(fileBefore)), 0);
        // The folder is narrowed last, because the file could not be created in a folder without
        // write permission.
        QCOMPARE(::chmod(QFile::encodeName(logFolder()).constData(), mode_t(folderBefore)), 0);
    }
    StderrCapture capture(scratch.filePath(QStringLiteral("stderr")));
    {
        HandlerInstalled handler;
        qDebug() << "private";
    }
    capture.text();
    ::umask(savedMask);

    struct stat folder = {};
    struct stat file = {};
    QCOMPARE(::stat(QFile::encodeName(logFolder()).constData(), &folder), 0);
    QCOMPARE(::stat(QFile::encodeName(todaysLog()).constData(), &file), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits.
    QCOMPARE(int(folder.st_mode & 07777), folderAfter);
    QCOMPARE(int(file.st_mode & 07777), fileAfter);
    ::chmod(QFile::encodeName(logFolder()).constData(), 0700);
}

// A QCoreApplication is enough here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestDebugMessageOutput)
#include "tst_debugmessageoutput.moc"
