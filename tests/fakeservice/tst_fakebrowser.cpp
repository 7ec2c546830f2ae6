/*
 * Tests two replacements for the user's browser: FakeBrowser, which takes over QDesktopServices
 * inside the process, and an xdg-open program found through PATH. One FakeService issues the
 * authorization code and a second one plays the app's listener, so a run goes from the authorize
 * URL over the redirect to the listener's request log. Both tests run with and without the demo
 * sign-in page and switch demo mode off at the end, because the services are shared.
 */
#include "fakebrowser.h"
#include "fakeservice.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace OxvelTest;

// The browser stand-ins: what they record and that an authorization reaches the loopback
// listener with the code, as the user's browser would deliver it.
class TestFakeBrowser : public QObject
{
    Q_OBJECT

    FakeService m_service;
    // Plays the app's loopback listener.
    FakeService m_listener;

    // Every value percent-encoded in full, as the app sends it: QUrlQuery would leave a "+"
    // as it is, which the service reads as a blank.
    QUrl authorizeUrl(const QString &state) const
    {
        const QList<QPair<QString, QString>> items{
            {QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), m_service.clientIds().first()},
            {QStringLiteral("redirect_uri"), m_listener.baseUrl() + QStringLiteral("/")},
            {QStringLiteral("scope"), QStringLiteral("monitoring offline_access")},
            {QStringLiteral("state"), state},
            {QStringLiteral("code_challenge"), QStringLiteral("challenge-text")},
            {QStringLiteral("code_challenge_method"), QStringLiteral("plain")}};
        QByteArray query;
        for (const auto &item : items)
            query += (query.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(item.first) + '=' +
                     QUrl::toPercentEncoding(item.second);
        // The query is already encoded and is taken over byte for byte. A state of "s+1/=" travels
        // as "s%2B1%2F%3D".
        return QUrl::fromEncoded(m_service.oauthUrl().toUtf8() + "/authorize?" + query, QUrl::StrictMode);
    }

    // The code and state that reached the listener.
    QPair<QString, QString> delivered() const
    {
        // There must be a request already, since last() needs a non-empty list. Callers therefore
        // wait for the page or for the end of the process first.
        const FakeRequest r = m_listener.requests("/").last();
        return {r.queryItem(QStringLiteral("code")), r.queryItem(QStringLiteral("state"))};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        QVERIFY(m_listener.start());
        // Scripted once for the whole run; init clears the recorded requests and leaves the
        // scripts alone.
        m_listener.script("GET", "/",
                          FakeReply{200, "<html>Signed in</html>", {{"Content-Type", "text/html"}}});
    }

    void init() { m_listener.clearRequests(); }

    void inProcessBrowser_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("redirect at once") << false;
        QTest::newRow("demo sign-in page") << true;
    }
    void inProcessBrowser()
    {
        QFETCH(bool, demo);
        m_service.setDemoMode(demo);
        FakeBrowser browser;
        // From here on QDesktopServices::openUrl ends in this object and starts no real browser.
        browser.install();
        QSignalSpy loaded(&browser, &FakeBrowser::pageLoaded);
        const QUrl url = authorizeUrl(QStringLiteral("s+1/="));
        QVERIFY(QDesktopServices::openUrl(url));
        QTRY_COMPARE(loaded.count(), 1);
        // The status of the page reached at the end, not the 302 of a redirect on the way.
        QCOMPARE(loaded.first().at(1).toInt(), 200);
        QCOMPARE(browser.openedUrls(), QList<QUrl>{url});
        QCOMPARE(delivered(), qMakePair(m_service.authorizations().last().code, QStringLiteral("s+1/=")));
        // Delivering the code does not use it up; it stays pending until a token request redeems
        // it.
        QVERIFY(m_service.pendingCodes().contains(delivered().first));

        // Other URLs are only recorded.
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/device.rdp"));
        QVERIFY(QDesktopServices::openUrl(file));
        QCOMPARE(browser.openedUrls().last(), file);
        // Still the one request of the authorization, so opening the file URL sent nothing to the
        // listener.
        QCOMPARE(m_listener.requests().size(), 1);
        m_service.setDemoMode(false);
    }

    void xdgOpenStandIn_data() { inProcessBrowser_data(); }
    void xdgOpenStandIn()
    {
        QFETCH(bool, demo);
        m_service.setDemoMode(demo);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("browser.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OXVEL_BROWSER_LOG"), log);
        env.insert(QStringLiteral("PATH"),
                   fakeBrowserDir() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        QProcess xdgOpen;
        xdgOpen.setProcessEnvironment(env);
        // In the arguments below, "sh" fills $0, so "$@" passes on exactly the two URLs.
        const QUrl url = authorizeUrl(QStringLiteral("x+y"));
        // Started by name through the shell, as Qt does, so the PATH entry is what is found.
        xdgOpen.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exec xdg-open \"$@\""), QStringLiteral("sh"),
                       url.toString(QUrl::FullyEncoded), QStringLiteral("teamviewer10://x")});
        QVERIFY(xdgOpen.waitForStarted());
        // Polled rather than waited for with waitForFinished, which would block the event loop
        // that the two services in this process depend on.
        QTRY_COMPARE(xdgOpen.state(), QProcess::NotRunning);
        QCOMPARE(xdgOpen.exitCode(), 0);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One line for each URL, in the order given and still encoded. The second has a custom
        // scheme and is recorded like the first.
        QCOMPARE(file.readAll(), url.toString(QUrl::FullyEncoded).toUtf8() + "\nteamviewer10://x\n");
        QCOMPARE(delivered(), qMakePair(m_service.authorizations().last().code, QStringLiteral("x+y")));
        m_service.setDemoMode(false);
    }
};

QTEST_MAIN(TestFakeBrowser)
#include "tst_fakebrowser.moc"
