#include <QtTest>

#include "dashboard.h"
#include "loginitem/xdgautostartloginitem.h"
#include "oxusersettings.h"

#include <QSystemTrayIcon>

// Open minimized on a desktop without a tray host (Xvfb has none): start-up still shows the
// sign-in window, or the running application could not be reached at all.
class TestOpenMinimized : public QObject
{
    Q_OBJECT
private slots:
    void withoutTrayHostShowsSignIn()
    {
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "needs a desktop without a tray host");
        // The login item of this program, hidden, before the settings first read it.
        XdgAutostartLoginItem item(QCoreApplication::applicationName(),
                                   QCoreApplication::applicationFilePath(),
                                   XdgAutostartLoginItem::userAutostartFolder());
        QVERIFY(item.add(true));

        Dashboard dashboard;
        QVERIFY(OXUserSettings::GetInstance()->isOpenMinimizedAtStart());
        QSignalSpy showLogin(&dashboard, &Dashboard::showLogin);
        QSignalSpy closeAll(&dashboard, &Dashboard::closeAll);
        dashboard.start();
        QCOMPARE(showLogin.count(), 1);
        QCOMPARE(closeAll.count(), 0);
    }
};

QTEST_MAIN(TestOpenMinimized)
#include "tst_openminimized.moc"
