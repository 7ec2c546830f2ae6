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

    // Off Windows the theme query must not read or make a file named after the registry path.
    void themeQueryTouchesNoFile()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const bool light = OXPlatformDetails::GetInstance()->isWindowsLightTheme();
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(light);
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPlatformDetails)
#include "tst_platformdetails.moc"
