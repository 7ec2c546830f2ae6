/*
 * Runs the keychainwriter helper as a child process with a D-Bus session address that leads
 * nowhere or to a socket that stays silent. The parent then checks that the helper ended by
 * itself, that it logged the expected failure, and that the secret appears neither in that log nor
 * in a file below the temporary home directory.
 */
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// A credential store that is missing or never answers must neither hang the caller nor make
// it fall back to a file in the clear.
class TestKeychainUnavailable : public QObject
{
    Q_OBJECT
private slots:
    void boundedAndNoPlaintext_data()
    {
        QTest::addColumn<bool>("silentBus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no bus") << false << "Storing keychain failed:";
        QTest::newRow("bus never answers") << true << "Keychain did not answer within 1000 ms";
    }
    void boundedAndNoPlaintext()
    {
        QFETCH(bool, silentBus);
        QFETCH(QString, expected);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString socket = home.filePath(QStringLiteral("bus"));
        const QString secret = QStringLiteral("S3cr3t-token-value+/=");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The home, configuration and data directories all lie inside the temporary directory, so
        // a file written to one of them is found by the scan at the end.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        // For the silent case the helper itself listens at this socket path; in the other case the
        // path "none" does not exist and connecting fails at once.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") +
                       (silentBus ? socket : home.filePath(QStringLiteral("none"))));
        QProcess writer;
        writer.setProcessEnvironment(env);
        // The wait limit of 1000 ms is the number in the second row's expected message, so the two
        // change together.
        QStringList args{QStringLiteral("1000"), secret};
        if (silentBus)
            args << socket;
        writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/keychainwriter"), args);
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        const QString log = QString::fromUtf8(writer.readAllStandardError());
        QVERIFY2(log.contains(expected), qPrintable(log));
        QVERIFY(!log.contains(secret));

        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret.toUtf8()), qPrintable(file.fileName()));
        }
    }
};

QTEST_GUILESS_MAIN(TestKeychainUnavailable)
#include "tst_keychainunavailable.moc"
