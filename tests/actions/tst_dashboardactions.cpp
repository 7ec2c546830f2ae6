/*
 * Runs a Dashboard against a local fake HTTP service and checks what an action leaves behind:
 * requests received, signals, message boxes, keyring items, opened URLs and files on disk. Before
 * each test init() signs in, builds a new Dashboard and hands it the login. A test then scripts
 * the service's replies, attaches its spies and starts the action, in that order, since most
 * actions finish later from the event loop. The session and keychain singletons, the fake service
 * and the recorders outlive a single test, so init() resets what the tests count. The component
 * data is not reset there, so update tests set their own.
 */
#include "OXHttpRequest.h"
#include "actionstestutil.h"
#include "dashboard.h"
#include "devicelistmodel.h"
#include "fakeservice.h"
#include "keychainmanager.h"
#include "managementoptions.h"
#include "oxusersession.h"
#include "testsupport/keyring.h"
#include "testsupport/logcapture.h"
#include "testsupport/realmessagebox.h"
#include "testsupport/testenv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using OxvelTest::FakeReply;
using OxvelTest::FakeService;

namespace {

// Revocation path of the environment init() signs in to. signOutOfAnotherEnvironment() expects no
// request here.
const QByteArray revokePath = "/oauth/revoke";
// 65536 bytes, well above the 1000 after which stalledPackageDownloadFails() halts the transfer,
// so that stall falls inside the body.
const QByteArray package = OxvelTest::sampleContent(64 * 1024);

} // namespace

using ActionsTest::sha256;

// The dashboard's actions against the fake service: the sign-out with its revocations and its
// failure box, the update check with its verified download, and the remote-access options.
class TestDashboardActions : public QObject
{
    Q_OBJECT

private slots:
    // The service has to listen before the first init(), which signs in through it.
    void initTestCase()
    {
        QVERIFY(service.start());
        // The lambda reads the member at each call, so raising clock moves the session's time
        // without setting it again. It captures this, so it may be called only while the test
        // object lives.
        OXUserSession::GetInstance()->setClock([this] { return clock; });
    }

    void init()
    {
        // One minute in milliseconds. The third test therefore signs in 180000 ms after the
        // starting value, and session time stands still while a test runs.
        clock += 60 * 1000;
        service.clearScripts();
        // Signing in comes before clearRequests(), so the grant's own traffic is not counted by a
        // test, and before the Dashboard is built, so that one starts with a session in place.
        tokens = ActionsTest::signIn(service);
        service.clearRequests();
        boxes.boxes.clear();
        // Ok is the answer for tests that expect a plain error box. A test whose box offers a
        // choice sets its own answer before the action.
        boxes.answer = QMessageBox::Ok;
        desktop.clear();
        dashboard = std::make_unique<Dashboard>(nullptr);
        // Requests started here can still be under way when the test body begins, which is why
        // tests count requests by path and not in total.
        dashboard->onLoginCompleted();
    }

    // Destroys the dashboard before the next init() signs in, so an old instance cannot react to
    // the new grant.
    void cleanup() { dashboard.reset(); }

    // The refresh token first, then the access token, each exactly as granted.
    void signOutRevokesBothInOrder()
    {
        const QString keyring = KeychainManager::GetInstance()->serviceName();
        // Proves that both items are in the keyring beforehand. Without this the "not found"
        // checks at the end would also pass if the tokens had never been stored.
        QCOMPARE(OxvelTest::keyringItem(keyring, OXUserSession::TOKEN_KEY).text, tokens.accessToken);
        QCOMPARE(OxvelTest::keyringItem(keyring, OXUserSession::REFRESH_TOKEN_KEY).text, tokens.refreshToken);
        // A QSignalSpy records from its construction on, so both are created before signOut().
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy busy(dashboard.get(), &Dashboard::isSigningOutChanged);
        dashboard->signOut();
        // signOut() returns while the revocations are still running, and the busy state is already
        // set by then.
        QVERIFY(dashboard->isSigningOut());
        QVERIFY(login.wait());
        const auto revocations = service.revocations();
        QCOMPARE(revocations.size(), 2);
        QCOMPARE(revocations.at(0).tokenTypeHint, QStringLiteral("refresh_token"));
        QCOMPARE(revocations.at(0).token, tokens.refreshToken);
        // The service recognised the token as one it had granted, so the revocation did not merely
        // carry a well-formed string.
        QVERIFY(revocations.at(0).known);
        QCOMPARE(revocations.at(1).tokenTypeHint, QStringLiteral("access_token"));
        QCOMPARE(revocations.at(1).token, tokens.accessToken);
        QCOMPARE(revocations.at(1).clientId, OXUserSession::GetInstance()->getClientId());
        // A revocation identifies itself by the token and client id in its form, so the bearer
        // header must be absent from both requests.
        for (const auto &request : service.requests(revokePath))
            QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(OXUserSession::GetInstance()->getToken().isEmpty());
        QVERIFY(OXUserSession::GetInstance()->getRefreshToken().isEmpty());
        QVERIFY(!dashboard->isSigningOut());
        QCOMPARE(busy.last().at(0).toBool(), false);
        // Gone from the desktop's keyring too, as another program would read it.
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::TOKEN_KEY).found);
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::REFRESH_TOKEN_KEY).found);
    }

    // Another environment than production revokes under /ws/oauth, with its own client id.
    void signOutOfAnotherEnvironment()
    {
        // The dashboard from init() belongs to the production sign-in and has to go before the
        // session changes environment. Passing false to signIn() selects the other one, as the
        // client id check below confirms.
        dashboard.reset();
        tokens = ActionsTest::signIn(service, false);
        service.clearRequests();
        dashboard = std::make_unique<Dashboard>(nullptr);
        dashboard->onLoginCompleted();
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOut();
        QVERIFY(login.wait());
        const auto requests = service.requests("/ws/oauth/revoke");
        QCOMPARE(requests.size(), 2);
        // An empty list here shows that neither of the two revocations went to the production
        // path.
        QVERIFY(service.requests(revokePath).isEmpty());
        QCOMPARE(requests.at(0).formItem("token_type_hint"), QStringLiteral("refresh_token"));
        QCOMPARE(requests.at(0).formItem("token"), tokens.refreshToken);
        QCOMPARE(requests.at(1).formItem("token"), tokens.accessToken);
        const auto revocations = service.revocations();
        // Counts from the end, so the check covers this sign-out's pair whatever was recorded
        // earlier. With two entries it reads indexes 0 and 1.
        QVERIFY(revocations.at(revocations.size() - 2).known && revocations.last().known);
        QCOMPARE(revocations.last().clientId, OXUserSession::GetInstance()->getClientId());
        // Guards the test itself: with the production client id the comparison above would prove
        // nothing about another environment.
        QVERIFY(OXUserSession::GetInstance()->getClientId() != OXUserSession::CLIENT_ID_PROD);
        const QString keyring = KeychainManager::GetInstance()->serviceName();
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::TOKEN_KEY).found);
        QVERIFY(!OxvelTest::keyringItem(keyring, OXUserSession::REFRESH_TOKEN_KEY).found);
    }

    // The application's own failure box, answered through its own buttons.
    void realFailureBox_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("signedOut");
        // Total requests at the revocation path, the failed one included. Cancel and the local
        // sign-out stop after that one. Retry gives 3: the refused refresh token, the same token
        // again, then the access token.
        QTest::addColumn<int>("revocations");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false << 1;
        QTest::newRow("Retry") << int(QMessageBox::Retry) << true << 3;
        // Yes stands for the button with its own caption. The test finds that button by role, not
        // as a standard button.
        QTest::newRow("Sign out locally") << int(QMessageBox::Yes) << true << 1;
    }
    void realFailureBox()
    {
        QFETCH(int, button);
        QFETCH(bool, signedOut);
        QFETCH(int, revocations);
        // A real QMessageBox is a widget and needs a QApplication. A plain core or GUI application
        // object would not do.
        QVERIFY(qobject_cast<QApplication *>(QCoreApplication::instance()));
        FakeReply unavailable{503};
        // Limits the 503 to a single request. After it the service answers by itself, which lets
        // the Retry row succeed.
        unavailable.failOnce = true;
        service.script("POST", revokePath, unavailable);
        // Takes the recording handler away, so the application builds its real box.
        // boxes.install() below puts the handler back.
        MessageBox::setHandler({});
        QString text;
        QStringList buttons;
        // Text and captions are read before the click, because the click ends the box. The lambda
        // writes to locals by reference, so they are declared ahead of it.
        OxvelTest::RealMessageBox real([&](QMessageBox *box) {
            text = box->text();
            // Cancel and Retry are looked up directly. For Yes the pointer starts as null and the
            // loop fills it with the button that has YesRole.
            QAbstractButton *pressed = button == QMessageBox::Yes
                                           ? nullptr
                                           : box->button(static_cast<QMessageBox::StandardButton>(button));
            for (QAbstractButton *candidate : box->buttons()) {
                // Drops the mnemonic marker, so that a caption such as "&Retry" compares equal to
                // "Retry".
                buttons << candidate->text().remove(QLatin1Char('&'));
                if (button == QMessageBox::Yes && box->buttonRole(candidate) == QMessageBox::YesRole)
                    pressed = candidate;
            }
            QVERIFY(pressed != nullptr);
            pressed->click();
        });
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOut();
        // The box opens only after the 503 has come back, hence the polling instead of a direct
        // check.
        QTRY_VERIFY(real.seen());
        if (signedOut)
            QTRY_COMPARE(login.count(), 1);
        // Restored ahead of the comparisons: a failing QCOMPARE returns from the function, and
        // later tests rely on the handler being in place.
        boxes.install();
        QCOMPARE(text, QStringLiteral("Error occurred. Please try again."));
        // Sorting makes the comparison independent of the order in which the box lists its
        // buttons.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"Cancel", "Retry", "Sign out locally"}));
        QCOMPARE(service.requests(revokePath).size(), revocations);
        QCOMPARE(OXUserSession::GetInstance()->getToken().isEmpty(), signedOut);
        QCOMPARE(OXUserSession::GetInstance()->getRefreshToken().isEmpty(), signedOut);
        QVERIFY(!dashboard->isSigningOut());
        if (!signedOut)
            QVERIFY(login.isEmpty());
    }

    void signOutWithoutTokens()
    {
        // With both tokens gone there is nothing to revoke, so signOut() completes within the
        // call. That is why the counts below are compared without waiting: one showLogin and two
        // busy changes, on and off.
        OXUserSession::GetInstance()->clearRefreshToken();
        OXUserSession::GetInstance()->clearToken();
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy busy(dashboard.get(), &Dashboard::isSigningOutChanged);
        dashboard->signOut();
        QCOMPARE(login.size(), 1);
        QCOMPARE(busy.size(), 2);
        QVERIFY(service.requests(revokePath).isEmpty());
    }

    // A failed revocation asks the user: Cancel stays signed in, Retry revokes what is left,
    // "Sign out locally" forgets both tokens without revoking.
    void failureBox_data()
    {
        QTest::addColumn<FakeReply>("failure");
        QTest::addColumn<bool>("failSecondStep");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("signedOut");
        // The token_type_hint of each revocation in order of arrival, failed attempts included.
        QTest::addColumn<QStringList>("revokedHints");
        const FakeReply unavailable{503, "busy"};
        const FakeReply redirect{302, {}, {{"Location", "http://127.0.0.1:9/"}}};
        QTest::newRow("first step, Cancel")
            << unavailable << false << int(QMessageBox::Cancel) << false << QStringList{"refresh_token"};
        QTest::newRow("first step, Sign out locally")
            << unavailable << false << int(QMessageBox::Yes) << true << QStringList{"refresh_token"};
        // The refresh token is revoked, the access token meets the 503, and Retry sends the access
        // token again. The hints show that a step already done is not repeated.
        QTest::newRow("second step, Retry") << unavailable << true << int(QMessageBox::Retry) << true
                                            << QStringList{"refresh_token", "access_token", "access_token"};
        // A 302 counts as a failure like the 503: the box appears, and the access token is not
        // tried after it.
        QTest::newRow("a redirect is no revocation")
            << redirect << false << int(QMessageBox::Cancel) << false << QStringList{"refresh_token"};
    }
    void failureBox()
    {
        QFETCH(FakeReply, failure);
        QFETCH(bool, failSecondStep);
        QFETCH(int, answer);
        QFETCH(bool, signedOut);
        QFETCH(QStringList, revokedHints);
        failure.failOnce = true;
        if (failSecondStep) {
            // The first answer is the service's own; the scripted failure serves the second.
            FakeReply own(0);
            // Uses this entry up after one request, so the next revocation meets the failure
            // queued behind it. Replies scripted for one path are served in the order they were
            // added, so this call has to stay first.
            own.failOnce = true;
            service.script("POST", revokePath, own);
        }
        service.script("POST", revokePath, failure);
        // Set before signOut(), because the recording handler returns this value as soon as the
        // box is requested.
        boxes.answer = static_cast<QMessageBox::StandardButton>(answer);
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOut();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        const MessageBox::Request box = boxes.boxes.first();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(box.title.isEmpty());
        QCOMPARE(box.text, QStringLiteral("Error occurred. Please try again."));
        // The request names just the two standard buttons. The third choice travels separately as
        // yesButtonText and comes back as Yes.
        QCOMPARE(box.buttons, QMessageBox::Cancel | QMessageBox::Retry);
        QCOMPARE(box.yesButtonText, QStringLiteral("Sign out locally"));
        if (signedOut)
            QTRY_COMPARE(login.size(), 1);
        QCOMPARE(OXUserSession::GetInstance()->getToken().isEmpty(), signedOut);
        QVERIFY(!dashboard->isSigningOut());
        QStringList hints;
        for (const auto &request : service.requests(revokePath))
            hints << request.formItem("token_type_hint");
        QCOMPARE(hints, revokedHints);
        if (!signedOut) {
            // Cancel leaves the session as it was, so the same refresh token is still there for
            // another attempt.
            QCOMPARE(OXUserSession::GetInstance()->getRefreshToken(), tokens.refreshToken);
            QVERIFY(login.isEmpty());
        }
    }

    // The inactivity and exit sign-outs have nobody to ask: the tokens go locally, no box.
    void unattendedSignOutFailsLocally()
    {
        // failOnce is not set, so the failure is not used up by the first request. clearScripts()
        // in the next init() removes it.
        service.script("POST", revokePath, FakeReply{503});
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        dashboard->signOutUnattended();
        QVERIFY(login.wait());
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(OXUserSession::GetInstance()->getToken().isEmpty());
        QVERIFY(OXUserSession::GetInstance()->getRefreshToken().isEmpty());
        QVERIFY(!dashboard->isSigningOut());
    }

    // Any version text other than the build's own (in any letter case) is an update.
    void versionComparison_data()
    {
        // The rows show a test for equality, not for order: 0.1.100 is offered although it is
        // lower than the build's 0.1.328, and a leading "v" already makes the text different. A
        // missing version is not an update.
        QTest::addColumn<QJsonObject>("resources");
        QTest::addColumn<bool>("hasUpdates");
        QTest::newRow("newer") << QJsonObject{{"version", "0.1.400"}} << true;
        QTest::newRow("older") << QJsonObject{{"version", "0.1.100"}} << true;
        QTest::newRow("the same") << QJsonObject{{"version", "0.1.328"}} << false;
        QTest::newRow("with a prefix") << QJsonObject{{"version", "v0.1.328"}} << true;
        QTest::newRow("no version") << QJsonObject{{"url", "x"}} << false;
    }
    void versionComparison()
    {
        QFETCH(QJsonObject, resources);
        QFETCH(bool, hasUpdates);
        // insert() replaces the entry under this key, so nothing of the previous row's description
        // remains. The key is the same code the dashboard sends in its query.
        service.data().components.insert("OXVEL_DESKTOP_MAC", QJsonObject{{"resources", resources}});
        QSignalSpy completed(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        QSignalSpy spinner(dashboard.get(), &Dashboard::showCheckUpdatesSpinner);
        dashboard->checkForUpdates();
        QVERIFY(completed.wait());
        QCOMPARE(completed.first().at(0).toBool(), hasUpdates);
        // The service's text is kept unchanged, even when it equals the build's version. It is
        // empty when no version was given.
        QCOMPARE(dashboard->newAppVersion(), resources.value("version").toString());
        // A second check while the window is open only brings it forward.
        dashboard->checkForUpdates();
        // Two spinner signals against one request: the second call raised the window but did not
        // ask the service again.
        QCOMPARE(spinner.size(), 2);
        QCOMPARE(service.requests("/v2/components").size(), 1);
        QCOMPARE(service.requests("/v2/components").first().queryItem("codes"),
                 QStringLiteral("OXVEL_DESKTOP_MAC"));
    }

    void emptyAnswerIsNoUpdate()
    {
        // The answer then has no entry for the requested code at all, unlike the "no version" row,
        // where the entry exists but lacks the field.
        service.data().components = QJsonObject{};
        QSignalSpy completed(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        dashboard->checkForUpdates();
        QVERIFY(completed.wait());
        QCOMPARE(completed.first().at(0).toBool(), false);
    }

    // Only the package the service described is opened; anything else is removed.
    void digest_data()
    {
        // Digests are compared exactly, letter case included, so the right hash in capitals is
        // rejected like a wrong one. A missing digest is refused with a text of its own.
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("error");
        QTest::newRow("matches") << sha256(package) << true << QString();
        QTest::newRow("upper case") << sha256(package).toUpper() << false
                                    << QStringLiteral("Incorrect file was downloaded. Please try again.");
        QTest::newRow("another file")
            << sha256("other") << false << QStringLiteral("Incorrect file was downloaded. Please try again.");
        QTest::newRow("no digest")
            << QString() << false
            << QStringLiteral("The downloaded file could not be verified. Please try again later.");
    }
    void digest()
    {
        QFETCH(QString, digest);
        QFETCH(bool, opened);
        QFETCH(QString, error);
        service.addFile("/files/OxvelDesktop-9.pkg", OxvelTest::FakeFile{package});
        // A signed package URL: its query never reaches the log.
        OxvelTest::LogCapture log;
        // The query is not part of the saved name: the file is expected as OxvelDesktop-9.pkg in
        // the downloads folder.
        QJsonObject resources{{"version", "9.0.0"},
                              {"url", service.baseUrl() + "/files/OxvelDesktop-9.pkg?X-Signature=s3cr3t"}};
        // For the "no digest" row the key is left out entirely, not sent as an empty string.
        if (!digest.isEmpty())
            resources.insert("sha256", digest);
        service.data().components.insert("OXVEL_DESKTOP_MAC", QJsonObject{{"resources", resources}});
        QSignalSpy checked(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        QSignalSpy completed(dashboard.get(), &Dashboard::downloadingNewAppVersionCompleted);
        QSignalSpy closed(dashboard.get(), &Dashboard::forceCheckUpdatesSpinnerClose);
        // Each row starts without the package: an accepted one of an earlier row stays where it
        // is (a rejected package never takes its name).
        const QString path = ActionsTest::downloadsFolder() + "/OxvelDesktop-9.pkg";
        QFile::remove(path);
        dashboard->checkForUpdates();
        QVERIFY(checked.wait());
        dashboard->downloadUpdate();
        if (opened) {
            // Opening the package is the last visible step, so once the URL is recorded the
            // completion signal can be compared without waiting.
            QTRY_COMPARE(desktop.openedUrls().size(), 1);
            QCOMPARE(desktop.openedUrls().first(), QUrl::fromLocalFile(path));
            QCOMPARE(completed.size(), 1);
            QVERIFY(boxes.boxes.isEmpty());
        } else {
            // On rejection the box is what to wait for. By then the window has been told to close
            // once, and no file is left under the package's name.
            QTRY_COMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
            QCOMPARE(boxes.boxes.first().text, error);
            QVERIFY(completed.isEmpty());
            QCOMPARE(closed.size(), 1);
            QVERIFY(!QFile::exists(path));
            QVERIFY(desktop.openedUrls().isEmpty());
        }
        QCOMPARE(log.countContaining({QStringLiteral("s3cr3t")}), 0);
        dashboard->checkForUpdatesSpinnerClosed();
    }

    // The user's own file of the package's name survives a rejected package: the download took
    // a fresh name, and only that file is removed.
    void rejectedUpdateKeepsTheUsersFile()
    {
        // Written before the download starts, so the name is already taken when the package
        // arrives.
        const QString users = ActionsTest::downloadsFolder() + "/OxvelDesktop-10.pkg";
        OxvelTest::writeFile(users, "the user's own package");
        offerUpdate("/files/OxvelDesktop-10.pkg", sha256("another package"));
        service.addFile("/files/OxvelDesktop-10.pkg", OxvelTest::FakeFile{package});
        dashboard->downloadUpdate();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("Incorrect file was downloaded. Please try again."));
        QCOMPARE(OxvelTest::readFile(users), QByteArray("the user's own package"));
        // The name the download falls back to when the first is in use. Its absence shows that the
        // rejected copy was removed, while the check above shows the user's file untouched.
        QVERIFY(!QFile::exists(ActionsTest::downloadsFolder() + "/OxvelDesktop-10 (1).pkg"));
        dashboard->checkForUpdatesSpinnerClosed();
    }

    // A package download that stalls ends with a box, and the window closes.
    void stalledPackageDownloadFails()
    {
        // Status 0 leaves the answer to the service, so the real file is sent but halts after 1000
        // of its 65536 bytes.
        FakeReply stall(0);
        stall.stallAfterBytes = 1000;
        service.script("GET", "/files/OxvelDesktop-11.pkg", stall);
        service.addFile("/files/OxvelDesktop-11.pkg", OxvelTest::FakeFile{package});
        offerUpdate("/files/OxvelDesktop-11.pkg", sha256(package));
        QSignalSpy closed(dashboard.get(), &Dashboard::forceCheckUpdatesSpinnerClose);
        // Shortened after offerUpdate(), so the update check still runs under the normal limit.
        // The value is static and applies beyond this dashboard, so it is put back before the
        // comparisons, which could return early.
        Oxvel::OXHttpRequestWorker::setTransferTimeout(300);
        dashboard->downloadUpdate();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        Oxvel::OXHttpRequestWorker::setTransferTimeout(
            Oxvel::OXHttpRequestWorker::DEFAULT_TRANSFER_TIMEOUT_MS);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The download timed out. Please try again."));
        QCOMPARE(closed.size(), 1);
        QVERIFY(desktop.openedUrls().isEmpty());
        dashboard->checkForUpdatesSpinnerClosed();
        service.releaseHeld();
    }

    void missingUrlShowsTheBox()
    {
        // The version alone is enough for an update to be offered. The missing URL shows up in
        // downloadUpdate(), which reports it within the call and never announces a download.
        service.data().components.insert("OXVEL_DESKTOP_MAC",
                                         QJsonObject{{"resources", QJsonObject{{"version", "9"}}}});
        QSignalSpy checked(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        QSignalSpy downloading(dashboard.get(), &Dashboard::downloadingNewAppVersion);
        dashboard->checkForUpdates();
        QVERIFY(checked.wait());
        dashboard->downloadUpdate();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Error occurred. Please try again later."));
        QVERIFY(downloading.isEmpty());
    }

    // Closing the window stops the download, also after a repeated check meanwhile.
    void cancelStopsTheDownload()
    {
        // The reply is kept open, so the download is certain to be unfinished when the window
        // closes.
        FakeReply held;
        held.holdOpen = true;
        service.script("GET", "/files/held.pkg", held);
        service.data().components.insert(
            "OXVEL_DESKTOP_MAC",
            QJsonObject{{"resources", QJsonObject{{"version", "9"},
                                                  {"url", service.baseUrl() + "/files/held.pkg"},
                                                  {"sha256", sha256(package)}}}});
        QSignalSpy checked(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        dashboard->checkForUpdates();
        QVERIFY(checked.wait());
        dashboard->downloadUpdate();
        // Waits until the service has the request. Closing earlier could end the download before
        // it had begun, and the test would show nothing.
        QTRY_COMPARE(service.requests("/files/held.pkg").size(), 1);
        // A token grant repeats the check while the package downloads.
        dashboard->onLoginCompleted();
        QTRY_COMPARE(service.requests("/v2/components").size(), 2);
        dashboard->checkForUpdatesSpinnerClosed();
        // The next check's Download Now starts over and opens the package once.
        service.clearScripts();
        service.addFile("/files/held.pkg", OxvelTest::FakeFile{package});
        dashboard->checkForUpdates();
        // Three completed checks: the first one, the one repeated by the grant, and this one.
        QTRY_COMPARE(checked.size(), 3);
        dashboard->downloadUpdate();
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        // (The network layer may have retried the held request once when its connection closed.)
        QVERIFY(service.requests("/files/held.pkg").size() >= 2);
        QVERIFY(boxes.boxes.isEmpty());
    }

    // Spellings of oxvel_connect become "oxvelconnect" in whatever case they come, and a repeated
    // value keeps its first position. In "both spellings once" the third item turns into the first
    // and is dropped, leaving two. Other values keep their case, so "RDP" is not folded into
    // "rdp".
    void optionsNormalised_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("normalised");
        QTest::newRow("service spelling") << QStringList{"rdp", "oxvel_connect", "terminal"}
                                          << QStringList{"rdp", "oxvelconnect", "terminal"};
        QTest::newRow("capitals") << QStringList{"OXVEL_CONNECT", "Oxvel_Connect"}
                                  << QStringList{"oxvelconnect"};
        QTest::newRow("both spellings once") << QStringList{"oxvelconnect", "teamviewer", "oxvel_connect"}
                                             << QStringList{"oxvelconnect", "teamviewer"};
        QTest::newRow("repeated values once")
            << QStringList{"rdp", "rdp", "splashtop"} << QStringList{"rdp", "splashtop"};
        QTest::newRow("others unchanged")
            << QStringList{"system_terminal", "RDP"} << QStringList{"system_terminal", "RDP"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void optionsNormalised()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, normalised);
        QCOMPARE(ManagementOptions::normalized(options), normalised);
    }

    // The options go into the row of their device, wherever the current row has moved.
    void optionsGoIntoTheirOwnRow()
    {
        // A fresh grant: the cached list may show at once, the service's list follows.
        QSignalSpy published(dashboard.get(), &Dashboard::filterListChanged);
        dashboard->onLoginCompleted();
        // Counts what was emitted during the call itself. A higher count afterwards means that a
        // further list came through the event loop.
        const int shownAtOnce = published.size();
        QTRY_VERIFY(published.size() > shownAtOnce);
        // Every list the grant asked for has come: the model read below stays the shown one.
        QTRY_COMPARE(dashboard->awaitedRequest(), Dashboard::None);
        // A QPointer turns null if the model is deleted. The check after the reply thus shows that
        // the rows read below belong to the same model.
        const QPointer<DeviceListModel> model = dashboard->listModel();
        QVERIFY(model && model->rowCount() > 2);
        const int nodeId = model->data(model->index(1), DeviceListModel::NodeIdRole).toInt();
        service.data().remotingOptions.insert(nodeId, QJsonArray{"teamviewer", "oxvel_connect"});
        QSignalSpy updated(dashboard.get(), &Dashboard::managementActionsUpdated);
        // Index and id disagree on purpose: row 0 is current while the id belongs to row 1. An
        // update that followed the current row would land in row 0 and fail both comparisons
        // below.
        dashboard->setSelectedDeviceIndex(0);
        dashboard->setSelectedDeviceId(nodeId);
        // The second call comes while the first is still unanswered and must not send another
        // request, hence the count of 1 below.
        dashboard->requestDeviceManagementOptions();
        dashboard->requestDeviceManagementOptions();
        QVERIFY(updated.wait());
        QVERIFY(model);
        QCOMPARE(
            service.requests(QByteArray("/v2/device/") + QByteArray::number(nodeId) + "/remoting/options")
                .size(),
            1);
        QCOMPARE(model->data(model->index(1), DeviceListModel::ManagementOptionsRole).toStringList(),
                 (QStringList{"teamviewer", "oxvelconnect"}));
        // The row that was current has not received the other device's options.
        QVERIFY(model->data(model->index(0), DeviceListModel::ManagementOptionsRole).toStringList() !=
                (QStringList{"teamviewer", "oxvelconnect"}));
    }

    // A token grant replaces the clients; an expired sign-in that a replaced client reports
    // late (refused to the old token) does not end the session that was just refreshed.
    void lateExpiryOfAReplacedClient_data()
    {
        QTest::addColumn<bool>("updateCheck");
        QTest::newRow("remote options") << false;
        QTest::newRow("update check") << true;
    }
    void lateExpiryOfAReplacedClient()
    {
        QFETCH(bool, updateCheck);
        auto *session = OXUserSession::GetInstance();
        QSignalSpy granted(session, &OXUserSession::tokenReceived);
        // The grant comes first, so the request made below is sent by the client that
        // onLoginCompleted() then replaces.
        session->refreshToken();
        QVERIFY(granted.wait());
        // The same number is written into the options path below, so the two have to be changed
        // together.
        const int nodeId = 101;
        const QByteArray path =
            updateCheck ? QByteArray("/v2/components") : QByteArray("/v2/device/101/remoting/options");
        FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
        expired.failOnce = true;
        // Three seconds leave time to replace the client while its request is pending, and still
        // fit the five seconds a QTRY check waits by default. failOnce keeps the refusal away from
        // the repeated request.
        expired.delayMs = 3000;
        service.script("GET", path, expired);
        service.clearRequests();
        OxvelTest::LogCapture log;
        QSignalSpy login(dashboard.get(), &Dashboard::showLogin);
        QSignalSpy closed(dashboard.get(), &Dashboard::forceCheckUpdatesSpinnerClose);
        if (updateCheck) {
            dashboard->checkForUpdates();
        } else {
            dashboard->setSelectedDeviceId(nodeId);
            dashboard->requestDeviceManagementOptions();
        }
        // The request must have reached the service before the grant. Otherwise the new client
        // could be the one to receive the 401.
        QTRY_COMPARE(service.requests(path).size(), 1);
        dashboard->onLoginCompleted();
        // The old client's failure arrives and is dropped.
        QTRY_COMPARE(log.countContaining({QStringLiteral("Reply of a replaced client dropped")}), 1);
        QVERIFY(login.isEmpty());
        QVERIFY(closed.isEmpty());
        QVERIFY(!session->getToken().isEmpty());
        // The grant repeats an update check that was under way, so a second request follows from
        // the new client. The options row makes no claim about a repeat.
        if (updateCheck)
            QTRY_COMPARE(service.requests(path).size(), 2);
        dashboard->checkForUpdatesSpinnerClosed();
    }

private:
    // The service offers version 9 at this path of its own with this digest; the check is done.
    void offerUpdate(const QByteArray &path, const QString &digest)
    {
        // "9" differs from the build's version, which is all it takes to be offered. The check
        // reads just this description, so the file itself may be added to the service later, as
        // long as it is there before downloadUpdate().
        service.data().components.insert(
            "OXVEL_DESKTOP_MAC",
            QJsonObject{{"resources", QJsonObject{{"version", "9"},
                                                  {"url", service.baseUrl() + QString::fromUtf8(path)},
                                                  {"sha256", digest}}}});
        QSignalSpy checked(dashboard.get(), &Dashboard::checkUpdatesCompleted);
        dashboard->checkForUpdates();
        QVERIFY(checked.wait());
    }

    // Members are destroyed in reverse order, so a dashboard that is still alive goes before the
    // recorders and the service it talks to.
    FakeService service;
    // What the latest sign-in was granted. Tests compare revoked and stored tokens with these
    // values.
    OxvelTest::FakeTokens tokens;
    ActionsTest::Desktop desktop;
    ActionsTest::MessageBoxes boxes;
    std::unique_ptr<Dashboard> dashboard;
    // Session time in milliseconds since the epoch. It starts at the real time and is advanced
    // only by init().
    qint64 clock = QDateTime::currentMSecsSinceEpoch();
};

// With Qt Widgets in use this macro creates a QApplication, which realFailureBox() depends on. The
// .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDashboardActions)
#include "tst_dashboardactions.moc"
