#include <QtTest>

#include "runguard.h"

#include <QTemporaryDir>
#include <QUuid>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

QString newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The key file of the guard's segment in the temporary folder, while a guard holds it.
QString segmentKeyFile(const QString &folder)
{
    const QStringList files = QDir(folder).entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files);
    return files.size() == 1 ? QDir(folder).filePath(files.first()) : QString();
}

} // namespace

// The guard within one process: a second guard on the same key stands for a second launch.
class TestRunGuard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // The guard's key files go to the temporary folder; this suite gets one of its own.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        QCOMPARE(QDir::tempPath(), tmp.path());
    }

    void holdAndRelease()
    {
        const QString key = newKey();
        RunGuard first(key);
        QVERIFY(!first.isAnotherRunning());
        QVERIFY(first.tryToRun());
        // The holder never sees itself as another instance.
        QVERIFY(!first.isAnotherRunning());

        {
            RunGuard second(key);
            QVERIFY(second.isAnotherRunning());
            QVERIFY(!second.tryToRun());
            // Releasing a guard that holds nothing leaves the holder alone.
            second.release();
            second.release();
        }
        QVERIFY(RunGuard(key).isAnotherRunning());

        first.release();
        first.release();
        RunGuard after(key);
        QVERIFY(!after.isAnotherRunning());
        QVERIFY(after.tryToRun());
    }

    void keysAreIndependent()
    {
        RunGuard one(newKey());
        RunGuard other(newKey());
        QVERIFY(one.tryToRun());
        QVERIFY(!other.isAnotherRunning());
        QVERIFY(other.tryToRun());
    }

    // A segment that nobody holds any more, found under a key file made anew (its system name
    // is taken from the file), does not stop the launch.
    void segmentLeftUnderNewKeyFile()
    {
        const QString key = newKey();
        QString keyFile;
        {
            RunGuard earlier(key);
            QVERIFY(earlier.tryToRun());
            keyFile = segmentKeyFile(tmp.path());
            QVERIFY(!keyFile.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(keyFile));

        RunGuard guard(key);
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const key_t name = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
        QVERIFY(name != -1);
        const int stale = ::shmget(name, 8, 0600 | IPC_CREAT | IPC_EXCL);
        QVERIFY(stale != -1);

        const bool runs = guard.tryToRun();
        if (!runs)
            ::shmctl(stale, IPC_RMID, nullptr);
        QVERIFY(runs);
        QVERIFY(RunGuard(key).isAnotherRunning());
    }

private:
    QTemporaryDir tmp;
};

QTEST_GUILESS_MAIN(TestRunGuard)
#include "tst_runguard.moc"
