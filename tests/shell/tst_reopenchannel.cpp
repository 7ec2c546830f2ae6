#include <QtTest>

#include "reopen/reopenchannel.h"
#include "testsupport/logcapture.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

#include <future>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// Asks from another thread, as a second launch would from its own process, while this thread's
// event loop lets the channel answer (with room for a loaded machine: an answer ends the wait).
std::future<bool> askInBackground(const QString &key)
{
    return std::async(std::launch::async, [key] { return ReopenChannel::askToReopen(key, 20000); });
}

} // namespace

// The local socket through which a second launch asks the running instance to reopen.
class TestReopenChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(!qgetenv("XDG_RUNTIME_DIR").isEmpty(), "run through tests/support/run-isolated");
        capture.emplace();
    }

    void init() { capture->clear(); }

    void askedAndAnswered()
    {
        const QString key = newKey();
        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        QSignalSpy requested(&channel, &ReopenChannel::reopenRequested);
        // The instance goes on to reopen its windows once it has taken a request: its answer
        // must not wait for the event loop to turn again. So this thread runs events only until
        // the request is seen, one pass at a time, and then waits for the answer alone.
        QTimer wake;
        wake.start(10);
        for (int launch = 1; launch <= 2; ++launch) {
            std::future<bool> asked = askInBackground(key);
            const QDeadlineTimer deadline(20000);
            while (requested.count() < launch && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCOMPARE(requested.count(), launch);
            QVERIFY(asked.get());
        }
        QCOMPARE(capture->count(QStringLiteral("Reopen requested by another launch")), 2);
    }

    // The socket lies in the user's runtime folder under a name made from the instance key, and
    // only its owner may use it.
    void socketIsTheUsersAlone()
    {
        const QString key = newKey();
        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        const QFileInfo socket(channel.socketPath());
        QCOMPARE(socket.path(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
        QCOMPARE(channel.socketPath(), ReopenChannel::socketPathFor(key));
        QVERIFY(socket.fileName() != key);
        QVERIFY(!socket.fileName().contains(key));
        struct stat status
        {
        };
        QCOMPARE(::stat(QFile::encodeName(socket.filePath()).constData(), &status), 0);
        QVERIFY(S_ISSOCK(status.st_mode));
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 077, mode_t(0));
        // Another key is another instance.
        QVERIFY(ReopenChannel::socketPathFor(newKey()) != channel.socketPath());
    }

    // A launch never hangs: nobody listening, or an instance that takes the connection and
    // never answers (here: its thread is busy with the asking itself).
    void noAnswer()
    {
        const QString key = newKey();
        QVERIFY(!ReopenChannel::askToReopen(key, 200));

        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        QSignalSpy requested(&channel, &ReopenChannel::reopenRequested);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ReopenChannel::askToReopen(key, 300));
        qDebug() << "gave up after" << clock.elapsed() << "ms";
        // The request was taken in the meantime; it is answered, late, once the loop runs.
        QTRY_COMPARE(requested.count(), 1);
    }

    // A socket a crashed instance left in the folder does not stop the next one.
    void leftoverSocket()
    {
        const QString key = newKey();
        {
            QLocalServer crashed;
            crashed.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(crashed.listen(ReopenChannel::socketPathFor(key)));
            // Closing a server removes its file; a killed process does not, so copy it back.
            QVERIFY(QFileInfo::exists(ReopenChannel::socketPathFor(key)));
            const QByteArray path = QFile::encodeName(ReopenChannel::socketPathFor(key));
            const QByteArray kept = path + ".kept";
            QCOMPARE(::link(path.constData(), kept.constData()), 0);
            crashed.close();
            QCOMPARE(::rename(kept.constData(), path.constData()), 0);
        }
        QVERIFY(QFileInfo::exists(ReopenChannel::socketPathFor(key)));
        QVERIFY(!ReopenChannel::askToReopen(key, 200));
        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        QSignalSpy requested(&channel, &ReopenChannel::reopenRequested);
        std::future<bool> asked = askInBackground(key);
        QTRY_COMPARE(requested.count(), 1);
        QVERIFY(asked.get());
    }

    // Even with the folder and the socket opened to everyone, another user is refused.
    void otherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("connecting as another user needs root");
        constexpr uid_t kNobody = 65534;
        const QString key = newKey();
        ReopenChannel channel(key);
        QVERIFY(channel.listen());
        QSignalSpy requested(&channel, &ReopenChannel::reopenRequested);
        const QFileInfo runtime(QFileInfo(channel.socketPath()).path());
        const QByteArray parent = QFile::encodeName(runtime.path());
        const QByteArray folder = QFile::encodeName(runtime.filePath());
        const QByteArray socket = QFile::encodeName(channel.socketPath());
        struct stat parentStatus
        {
        };
        QCOMPARE(::stat(parent.constData(), &parentStatus), 0);
        QCOMPARE(::chmod(parent.constData(), 0711), 0);
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
        QCOMPARE(::chmod(socket.constData(), 0777), 0);
        const auto restore = qScopeGuard([&] {
            ::chmod(folder.constData(), 0700);
            ::chmod(parent.constData(), parentStatus.st_mode & 07777);
        });

        QProcess other;
        other.setWorkingDirectory(QDir::rootPath());
        other.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"),
                     // Debian's own: a user's interpreter may lie where nobody else can reach it.
                     QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                     QStringLiteral("import socket, sys\n"
                                    "s = socket.socket(socket.AF_UNIX)\n"
                                    "s.settimeout(10)\n"
                                    "s.connect(sys.argv[1])\n"
                                    "print('connected', flush=True)\n"
                                    "try:\n"
                                    "    s.sendall(b'reopen\\n')\n"
                                    "    answer = s.recv(16)\n"
                                    "except OSError:\n"
                                    "    answer = b''\n"
                                    "print('answer', repr(answer))\n"),
                     channel.socketPath()});
        QTRY_VERIFY_WITH_TIMEOUT(other.state() == QProcess::NotRunning, 15000);
        const QByteArray output = other.readAllStandardOutput();
        QVERIFY2(output.contains("connected"), output + other.readAllStandardError());
        QVERIFY2(output.contains("answer b''"), output.constData());
        QCOMPARE(requested.count(), 0);
        QCOMPARE(capture->count(QStringLiteral("Refused a reopen request from another user")), 1);
    }

private:
    std::optional<OxvelTest::LogCapture> capture;
};

QTEST_GUILESS_MAIN(TestReopenChannel)
#include "tst_reopenchannel.moc"
