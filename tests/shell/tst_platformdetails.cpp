/*
 * Checks what the shared platform object reports in a build for neither Windows nor macOS, and
 * that asking it for the Windows theme leaves files alone. The second test plants a file where a
 * mistaken settings lookup would find it, then checks the answer, the folder and the file's bytes.
 */
#include <QtTest>

#include "oxplatformdetails.h"

#include <QDir>
#include <QTemporaryDir>

class TestPlatformDetails : public QObject
{
    Q_OBJECT
private slots:
    void buildConstants()
    {
        OXPlatformDetails *platform = OXPlatformDetails::GetInstance();
        QCOMPARE(OXPlatformDetails::GetInstance(), platform);
        QVERIFY(!platform->isMac());
        QVERIFY(!platform->isWindows());
        QCOMPARE(platform->windowsVersion(), qint16(0));
    }

    // Off Windows Qt's native settings are INI files, so the registry path would name a file
    // in the working folder. One that says "dark" must not be read, and none may be made.
    void themeQueryTouchesNoFile()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Backslashes are ordinary characters in a Unix file name, so this names one file directly
        // in the folder.
        const QString registryPath = QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");
        const QByteArray dark("[General]\nSystemUsesLightTheme=0\n");
        {
            QFile planted(folder.filePath(registryPath));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write(dark);
        }
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const bool light = OXPlatformDetails::GetInstance()->isWindowsLightTheme();
        // Restored before the result is checked, since a failed QVERIFY returns at once and would
        // leave the process in a folder about to be deleted.
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(light);

        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{registryPath});
        QFile planted(folder.filePath(registryPath));
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), dark);
        // This needs a run whose configuration folder starts out empty.
        QCOMPARE(QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPlatformDetails)
#include "tst_platformdetails.moc"
