/*
 * Runs an UpdateCheck against a fake service: the version request, the download of the offered
 * package, the comparison of its digest and the opening of the file on the desktop. The tests that
 * download keep the order the check needs: check() first, then the completed signal, then
 * download(), which works on what the answer described. The client's two signals are wired to the
 * check in init(), while the desktop and the message boxes are recorders that the tests read
 * afterwards. A check lasts until windowClosed(), also after its answer has arrived.
 */
#include "OXAppVersionComponent.h"
#include "OXSystemApi.h"
#include "actionstestutil.h"
#include "fakeservice.h"
#include "oxusersession.h"
#include "updatecheck.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using OxvelTest::FakeReply;
using OxvelTest::FakeService;

namespace {

// Both the served file and the expected digest are made from these 32 KiB, so the matching row
// holds whatever the content is.
const QByteArray package = OxvelTest::sampleContent(32 * 1024);

} // namespace

using ActionsTest::sha256;

// The update check on its own, with a system client of the test's making: the version
// request, the download, the digest check and the removal of a rejected package.
class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(service.start()); }

    void init()
    {
        service.clearScripts();
        ActionsTest::signIn(service);
        service.clearRequests();
        // The releases are part of the shared service and outlive a test, so one row's version
        // would otherwise be offered to the next.
        service.data().components = QJsonObject{};
        boxes.boxes.clear();
        desktop.clear();
        client.reset(OXUserSession::GetInstance()->newApiClient<Oxvel::OXSystemApi>());
        check = std::make_unique<UpdateCheck>([this] { return client.get(); });
        connect(client.get(), &Oxvel::OXSystemApi::getAppLatestVersionSignal, check.get(),
                &UpdateCheck::versionReceived);
        connect(client.get(), &Oxvel::OXSystemApi::getAppLatestVersionSignalEFull, check.get(),
                [this](Oxvel::OXHttpRequestWorker *, QNetworkReply::NetworkError, QString &text) {
                    check->versionFailed(text);
                });
        completed = std::make_unique<QSignalSpy>(check.get(), &UpdateCheck::checkUpdatesCompleted);
        closed = std::make_unique<QSignalSpy>(check.get(), &UpdateCheck::forceCheckUpdatesSpinnerClose);
    }

    void cleanup()
    {
        completed.reset();
        closed.reset();
        check.reset();
        client.reset();
    }

    // The version comes before the answer that reads it; only the build's own (in any letter
    // case) is no update.
    void versions_data()
    {
        QTest::addColumn<QJsonObject>("components");
        QTest::addColumn<bool>("hasUpdates");
        QTest::addColumn<QString>("version");
        const auto component = [](const QJsonObject &resources) {
            return QJsonObject{{"OXVEL_DESKTOP_MAC", QJsonObject{{"resources", resources}}}};
        };
        // The build counts as 0.1.328 here: 0.1.400 differs and is offered, the same number is
        // not, and an answer without a version offers nothing and shows an empty one.
        QTest::newRow("newer") << component({{"version", "0.1.400"}}) << true << "0.1.400";
        QTest::newRow("the build's own") << component({{"version", "0.1.328"}}) << false << "0.1.328";
        QTest::newRow("no version") << component({{"url", "x"}}) << false << "";
        QTest::newRow("no component") << QJsonObject{} << false << "";
    }
    void versions()
    {
        QFETCH(QJsonObject, components);
        QFETCH(bool, hasUpdates);
        QFETCH(QString, version);
        service.data().components = components;
        // newAppVersion fills shown and the completed signal copies it, so versionAtAnswer holds
        // the row's version only if the version was announced first. The starting text differs
        // from each row's version, which tells a copy of an empty version from no copy at all.
        QString versionAtAnswer = QStringLiteral("unset");
        QString shown;
        connect(check.get(), &UpdateCheck::newAppVersion, this, [&](const QString &v) { shown = v; });
        connect(check.get(), &UpdateCheck::checkUpdatesCompleted, this, [&] { versionAtAnswer = shown; });
        QSignalSpy window(check.get(), &UpdateCheck::showCheckUpdatesSpinner);
        check->check();
        // One check at a time: a second only brings the window forward.
        check->check();
        QVERIFY(completed->wait());
        QCOMPARE(completed->first().at(0).toBool(), hasUpdates);
        // Without a component the test leaves open what version, if any, was announced.
        if (!components.isEmpty())
            QCOMPARE(versionAtAnswer, version);
        // Two calls of check() raise the window twice but send one request.
        QCOMPARE(window.count(), 2);
        QCOMPARE(service.requests("/v2/components").size(), 1);
        QVERIFY(check->isChecking());
        // A grant asks again while the window is open, not after it closed.
        check->repeatAfterGrant();
        QTRY_COMPARE(service.requests("/v2/components").size(), 2);
        check->windowClosed();
        check->repeatAfterGrant();
        QCOMPARE(service.requests("/v2/components").size(), 2);
    }

    void failureClosesTheWindow()
    {
        service.script("GET", "/v2/components", FakeReply::json(500, R"({"errorMessage": "Down"})"));
        check->check();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(closed->count(), 1);
        QVERIFY(completed->isEmpty());
    }

    // Only the package the service described is opened; anything else is removed.
    void digest_data()
    {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("error");
        QTest::newRow("matches") << sha256(package) << QString();
        // The digest is compared as text, so the right digest in capitals counts as a mismatch.
        QTest::newRow("upper case") << sha256(package).toUpper()
                                    << QStringLiteral("Incorrect file was downloaded. Please try again.");
        QTest::newRow("none") << QString()
                              << QStringLiteral(
                                     "The downloaded file could not be verified. Please try again later.");
    }
    void digest()
    {
        QFETCH(QString, digest);
        QFETCH(QString, error);
        // A name of its own per row: a kept package does not meet the next row's.
        const QString name =
            QStringLiteral("Oxvel-%1.pkg")
                .arg(
                    QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        service.addFile("/files/" + name.toUtf8(), OxvelTest::FakeFile{package});
        QJsonObject resources{{"version", "9.0.0"}, {"url", service.baseUrl() + "/files/" + name}};
        // The row without a digest leaves the key out of the answer instead of sending an empty
        // text.
        if (!digest.isEmpty())
            resources.insert("sha256", digest);
        service.data().components = QJsonObject{{"OXVEL_DESKTOP_MAC", QJsonObject{{"resources", resources}}}};
        QSignalSpy downloaded(check.get(), &UpdateCheck::downloadingNewAppVersionCompleted);
        QSignalSpy progress(check.get(), &UpdateCheck::downloadProgress);
        // While the box is up, the user can open what is in Downloads: a rejected package must
        // not be there under its name.
        QStringList shownWithTheBox;
        MessageBox::setHandler([&](const MessageBox::Request &request) {
            shownWithTheBox = QDir(ActionsTest::downloadsFolder()).entryList(QDir::Files);
            boxes.boxes.append(request);
            return QMessageBox::Ok;
        });
        // The handler above refers to locals of this function. The guard is declared after them
        // and so runs before they go, also when a failed comparison returns early.
        const auto restore = qScopeGuard([this] { boxes.install(); });
        check->check();
        QVERIFY(completed->wait());
        check->download();
        const QString path = ActionsTest::downloadsFolder() + "/" + name;
        if (error.isEmpty()) {
            QTRY_COMPARE(desktop.openedUrls().size(), 1);
            QCOMPARE(desktop.openedUrls().first(), QUrl::fromLocalFile(path));
            QCOMPARE(downloaded.count(), 1);
            QVERIFY(!progress.isEmpty());
            QVERIFY(boxes.boxes.isEmpty());
        } else {
            QTRY_COMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().text, error);
            // Looks at the folder as it was when the box came up; the later check of the path
            // alone would also pass if the package were removed only after the box was answered.
            QVERIFY2(!shownWithTheBox.contains(name), qPrintable(shownWithTheBox.join(", ")));
            QCOMPARE(closed->count(), 1);
            QVERIFY(downloaded.isEmpty());
            QVERIFY(!QFile::exists(path));
            QVERIFY(desktop.openedUrls().isEmpty());
        }
        check->windowClosed();
    }

    void missingUrl()
    {
        service.data().components =
            QJsonObject{{"OXVEL_DESKTOP_MAC", QJsonObject{{"resources", QJsonObject{{"version", "9"}}}}}};
        QSignalSpy downloading(check.get(), &UpdateCheck::downloadingNewAppVersion);
        check->check();
        QVERIFY(completed->wait());
        check->download();
        // No waiting here: the box has to come up inside download(), and no downloading signal may
        // be sent.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Error occurred. Please try again later."));
        QVERIFY(downloading.isEmpty());
    }

    void withoutAClient()
    {
        // The getter now yields null; check() has to close the window before it returns and send
        // no request.
        client.reset();
        check->check();
        QCOMPARE(closed->count(), 1);
        QVERIFY(service.requests("/v2/components").isEmpty());
    }

private:
    FakeService service;
    ActionsTest::Desktop desktop;
    ActionsTest::MessageBoxes boxes;
    std::unique_ptr<Oxvel::OXSystemApi> client;
    std::unique_ptr<UpdateCheck> check;
    std::unique_ptr<QSignalSpy> completed;
    std::unique_ptr<QSignalSpy> closed;
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
