/*
 * Drives a live RdpWindow against a fake HTTP service and checks what comes out at its edges: the
 * requests the service recorded, the URLs handed to the desktop, the message boxes, and the
 * pending-action and busy state. A test scripts the service's replies first, then starts an
 * action, then waits in the event loop, because answers arrive asynchronously. Service, desktop,
 * boxes and clock are shared by the tests and put back by init(). The user session is a singleton,
 * so tests call it or emit its signals directly to imitate token grants, sign-outs and failed
 * refreshes.
 */
#include "OXHttpRequest.h"
#include "actionstestutil.h"
#include "credentiallistmodel.h"
#include "fakeservice.h"
#include "oxusersession.h"
#include "rdpwindow.h"
#include "testsupport/logcapture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using OxvelTest::FakeReply;
using OxvelTest::FakeService;

using Action = void (RdpWindow::*)(int);
// Lets the member pointer travel through QVariant, which addColumn<Action> and QFETCH rely on. The
// macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Action)

namespace {

// Several expectations spell this number out, such as "/terminal/101" and
// "/v2/device/101/dashboard-url", so a change here has to be made there too.
const int device = 101;

// Builds the path under which a reply is scripted and its requests are looked up again:
// sessionPath("RDP_FILE") gives "/v2/device/101/session/RDP_FILE".
QByteArray sessionPath(const char *type)
{
    return QByteArray("/v2/device/") + QByteArray::number(device) + "/session/" + type;
}

// Builds the answer of the scripting options request. Roles are plain strings while credentials
// are objects with a numeric id, and that difference returns in the connect body: a role is sent
// as a quoted string, a credential as a bare number.
QJsonObject credentialOptions(const QStringList &roles, const QList<QPair<int, QString>> &credentials)
{
    QJsonArray credentialList;
    for (const auto &c : credentials)
        credentialList.append(QJsonObject{{"id", c.first}, {"name", c.second}, {"type", "WINDOWS"}});
    return QJsonObject{{"categories", QJsonArray{}},
                       {"scripts", QJsonArray{}},
                       {"credentials", QJsonObject{{"roles", QJsonArray::fromStringList(roles)},
                                                   {"credentials", credentialList}}}};
}

// Log texts that mark a session reply as dealt with, whatever its outcome. Tests count them to
// know that a late answer has really come before they check that it changed nothing. They must
// match the launcher's log wording, or those waits run into their time-out.
const QStringList sessionReplyHandled{QStringLiteral("Device session url received"),
                                      QStringLiteral("Device session error"),
                                      QStringLiteral("Reply of a replaced client dropped")};

// Reads the rows through atIndex(), the access by row number, and includes the leading "None" row
// in the result.
QStringList displayNames(const CredentialListModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->atIndex(row).displayName;
    return names;
}

} // namespace

// The remote-session launcher against the fake service: every request it sends, what it opens,
// its credential list, its errors and its repetition after a token grant.
class TestRdpWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the tests; a failed check here keeps QtTest from running any of them.
    // The translation is installed first because the tests compare display texts. The clock lambda
    // reads the member at each call, so a later change of it is seen by the session without
    // setting the clock again.
    void initTestCase()
    {
        QVERIFY(translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")));
        QCoreApplication::installTranslator(&translator);
        QVERIFY(service.start());
        // The refresh guard measures 10 s between refreshes; each test moves the clock on.
        OXUserSession::GetInstance()->setClock([this] { return clock; });
    }

    // Runs before each test function and again before each data row, so rows do not see one
    // another's requests, URLs or boxes.
    void init()
    {
        // A step of 60 s clears the 10 s guard, so a refresh in the previous test does not block
        // one in this test. Within a test the clock stands still, so a second refresh there falls
        // inside the guard.
        clock += 60 * 1000;
        tokens = ActionsTest::signIn(service);
        // Cleared after the sign-in, so that request counts start at zero for the test's own
        // actions.
        service.clearScripts();
        service.clearRequests();
        service.data().scriptingOptions = credentialOptions({}, {});
        desktop.clear();
        boxes.boxes.clear();
    }

    // The Remote Desktop body keeps its layout; its texts are JSON string contents.
    void rdpBody_data()
    {
        // The columns are the inputs of credentialPiece() and rdpRequestBody(), with the exact
        // text expected from the two together.
        QTest::addColumn<int>("credId");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("autoProvision");
        QTest::addColumn<bool>("adminSession");
        QTest::addColumn<QString>("body");
        // A credential id other than 0 is written as a number, without quotes.
        QTest::newRow("credential")
            << 1234 << ""
            << "auto" << true << false
            << R"({"rdp": {"credentialId": 1234, "gatewayRegion": "auto", "autoProvision": true, "connectionSettings": {"administrative_session": false} }})";
        // With id 0 the role takes the place of the id, now as a quoted string under the same key.
        QTest::newRow("role")
            << 0 << "SR_RDP_ACCESS"
            << "eu-west-2" << false << true
            << R"({"rdp": {"credentialId": "SR_RDP_ACCESS", "gatewayRegion": "eu-west-2", "autoProvision": false, "connectionSettings": {"administrative_session": true} }})";
        // "null" is the role the model gives its "None" row. It must drop the whole credentialId
        // member; sending it as text would name a role called null.
        QTest::newRow("none row")
            << 0 << "null"
            << "auto" << true << false
            << R"({"rdp": {"gatewayRegion": "auto", "autoProvision": true, "connectionSettings": {"administrative_session": false} }})";
        QTest::newRow("NULL counts as none")
            << 0 << "NULL"
            << "auto" << true << false
            << R"({"rdp": {"gatewayRegion": "auto", "autoProvision": true, "connectionSettings": {"administrative_session": false} }})";
        // Id 0 with an empty role is also what the model returns for a row outside its list, and
        // it too leaves credentialId out.
        QTest::newRow("empty row")
            << 0 << ""
            << "auto" << false << false
            << R"({"rdp": {"gatewayRegion": "auto", "autoProvision": false, "connectionSettings": {"administrative_session": false} }})";
        // Unescaped, this role would close its string early and add a member "x" to the object.
        // Escaped, it remains one value: each quote gains a backslash, and the backslash in the
        // gateway a"b\c is doubled.
        QTest::newRow("quotes escaped")
            << 0 << "R\", \"x\": \"y"
            << "a\"b\\c" << true << false
            << "{\"rdp\": {\"credentialId\": \"R\\\", \\\"x\\\": \\\"y\", \"gatewayRegion\": "
               "\"a\\\"b\\\\c\", "
               "\"autoProvision\": true, \"connectionSettings\": {\"administrative_session\": false} }}";
        // JSON forbids a raw line break inside a string, so the one in the gateway has to appear
        // as a backslash followed by n.
        QTest::newRow("control character escaped")
            << 0 << ""
            << "a\nb" << true << false
            << "{\"rdp\": {\"gatewayRegion\": \"a\\nb\", \"autoProvision\": true, "
               "\"connectionSettings\": {\"administrative_session\": false} }}";
    }
    void rdpBody()
    {
        QFETCH(int, credId);
        QFETCH(QString, role);
        QFETCH(QString, gateway);
        QFETCH(bool, autoProvision);
        QFETCH(bool, adminSession);
        QFETCH(QString, body);
        // The credential piece is a fragment placed directly before gatewayRegion. It brings its
        // own trailing comma and space, as in "credentialId": 7, and is empty for no credential,
        // so the body stays well formed either way.
        const QString built = RdpWindow::rdpRequestBody(RdpWindow::credentialPiece(credId, role), gateway,
                                                        autoProvision, adminSession);
        // The text is compared as a whole because spacing and member order count. The parse after
        // it guards the expectation itself: fromJson() gives a null document for malformed JSON.
        QCOMPARE(built, body);
        QVERIFY(!QJsonDocument::fromJson(built.toUtf8()).isNull());
    }

    // Every action's request exactly: its path, its body, and what reaches the desktop.
    void sessionRequests_data()
    {
        // The opened column is a part of the URL to be found, not the whole of it, because the
        // rest may vary with the service's answer.
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("opened");
        QTest::newRow("TeamViewer") << &RdpWindow::openTeamViewer << sessionPath("TEAMVIEWER")
                                    << QByteArray("{}") << "teamviewer10://control";
        QTest::newRow("Splashtop") << &RdpWindow::openSplashtop << sessionPath("SPLASHTOP")
                                   << QByteArray("{}") << "st-business://com.splashtop.business";
        QTest::newRow("remote tool") << &RdpWindow::openOxvelConnect << sessionPath("OXVEL")
                                     << QByteArray(R"({"nc":{}})") << "oxvelconnect://connect";
        // The four terminal rows share one path and differ in shell and user alone. Their bodies
        // hold real line breaks and indentation and are compared byte for byte, so a reformatted
        // body fails.
        QTest::newRow("terminal") << &RdpWindow::openTerminal << sessionPath("TERMINAL_WEB")
                                  << QByteArray(
                                         "{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    \"user\": "
                                         "\"USER\"\n}\n}")
                                  << "/terminal/101";
        QTest::newRow("system terminal") << &RdpWindow::openSystemTerminal << sessionPath("TERMINAL_WEB")
                                         << QByteArray("{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    "
                                                       "\"user\": \"SYSTEM\"\n}\n}")
                                         << "/terminal/101";
        QTest::newRow("PowerShell") << &RdpWindow::openPowershell << sessionPath("TERMINAL_WEB")
                                    << QByteArray("{\"terminal\": {\n    \"shell\": \"POWERSHELL\",\n    "
                                                  "\"user\": \"USER\"\n}\n}")
                                    << "/terminal/101";
        QTest::newRow("system PowerShell")
            << &RdpWindow::openSystemPowershell << sessionPath("TERMINAL_WEB")
            << QByteArray("{\"terminal\": {\n    \"shell\": \"POWERSHELL\",\n    "
                          "\"user\": \"SYSTEM\"\n}\n}")
            << "/terminal/101";
        // The dashboard goes to its own path instead of a session path and carries no body;
        // sessionRequests() checks its redirect query item separately.
        QTest::newRow("web dashboard")
            << &RdpWindow::openInOxvel << QByteArray("/v2/device/101/dashboard-url") << QByteArray()
            << "/dashboard/device/101";
    }
    void sessionRequests()
    {
        QVERIFY(boxes.boxes.isEmpty());
        QFETCH(Action, action);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, opened);
        RdpWindow rdp;
        (rdp.*action)(device);
        // Waits for the answer to arrive and be opened. The checks below look back at the recorded
        // request, which by then has surely been sent.
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QVERIFY2(desktop.openedUrls().first().toString().contains(opened),
                 qPrintable(desktop.openedUrls().first().toString()));
        const auto requests = service.requests(path);
        // Exactly one request: a repeat without a token grant would show up here.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().body, body);
        QCOMPARE(requests.first().header("Authorization"), "Bearer " + tokens.accessToken.toUtf8());
        // Without following a redirect the launcher gets the address as data and can open it
        // itself; the other paths have no such query item.
        if (path.endsWith("dashboard-url"))
            QCOMPARE(requests.first().queryItem("redirect"), QStringLiteral("false"));
        // The pending action has to be forgotten once its URL is open, or a later token grant
        // would run it again.
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
    }

    // The roles under their display names behind "None", then the credentials; the default
    // access role is preselected.
    void credentials_data()
    {
        // The selected column is a row of the finished list, where "None" is row 0, the roles
        // follow in the order received and the credentials come last.
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");
        // The rows become None 0, Mac 1, RDP 2 and Admin 3, so the default access role is
        // preselected at 2.
        QTest::newRow("mac and default role, one credential")
            << QStringList{"SR_MAC_SCRIPT", "SR_RDP_ACCESS"}
            << QStringList{"None", "Preferred Mac Credential", "Default RDP access credential", "Admin (7)"}
            << 2;
        QTest::newRow("default role alone")
            << QStringList{"SR_RDP_ACCESS"}
            << QStringList{"None", "Default RDP access credential", "Admin (7)"} << 1;
        // With no default access role among the roles the selection stays on "None", although
        // another role is offered.
        QTest::newRow("no default role")
            << QStringList{"SR_LINUX_SCRIPT"}
            << QStringList{"None", "Preferred Linux Credential", "Admin (7)"} << 0;
        // The default role is recognised whatever its case, while the lookup of its display name
        // is exact. So the row shows the raw role and is still preselected.
        QTest::newRow("default role in other case, no catalogue entry")
            << QStringList{"sr_rdp_access"} << QStringList{"None", "sr_rdp_access", "Admin (7)"} << 1;
        // Duplicates are kept as rows of their own. Both row 1 and row 3 match the default role,
        // and the last match sets the selection.
        QTest::newRow("later default role wins")
            << QStringList{"SR_RDP_ACCESS", "CUSTOM_ROLE", "SR_RDP_ACCESS"}
            << QStringList{"None", "Default RDP access credential", "CUSTOM_ROLE",
                           "Default RDP access credential", "Admin (7)"}
            << 3;
    }
    void credentials()
    {
        QFETCH(QStringList, roles);
        QFETCH(QStringList, names);
        QFETCH(int, selected);
        service.data().scriptingOptions = credentialOptions(roles, {{7, QStringLiteral("Admin (7)")}});
        RdpWindow rdp;
        // The spy has to exist before the request, so that no change of selection is missed.
        QSignalSpy chosen(&rdp, &RdpWindow::selectedCredentialChanged);
        rdp.requestCredentials(device);
        // The event loop has not run since the request, so the list still consists of the "None"
        // row alone.
        QCOMPARE(rdp.credentialListModel()->rowCount(), 1);
        // The signal serves as the sign that the list is complete. It must come even when the
        // selection ends at 0, as in the row without a default role, or this wait fails.
        QVERIFY(chosen.wait());
        // Attached after the reply, so it checks the filled model that the launcher now exposes.
        QAbstractItemModelTester tester(rdp.credentialListModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(displayNames(rdp.credentialListModel()), names);
        QCOMPARE(rdp.selectedCredential(), selected);
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
        // The service is asked for its texts in the system's language, given as a locale name of
        // the form en_US.
        QCOMPARE(service.requests("/v2/device/101/scripting/options").first().queryItem("lang"),
                 QLocale::system().name());
    }

    // Tests the model without a launcher. It starts with its "None" row, and addData() appends, so
    // the two entries below become rows 1 and 2.
    void credentialModel()
    {
        CredentialListModel model;
        // Attached before the rows are added, so it also checks the signals that announce each
        // insertion.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        model.addData({QStringLiteral("SR_RDP_ACCESS"), 0, QStringLiteral("Default")});
        model.addData({QString(), 7, QStringLiteral("Admin")});
        // This text is what makes the "None" row vanish from the connect body; see the "none row"
        // case of rdpBody().
        QCOMPARE(model.data(model.index(0), CredentialListModel::RoleRole).toString(),
                 QStringLiteral("null"));
        QCOMPARE(model.data(model.index(2), CredentialListModel::CredIdRole).toInt(), 7);
        QCOMPARE(model.data(model.index(1), CredentialListModel::DisplayNameRole).toString(),
                 QStringLiteral("Default"));
        // Rows 0 to 2 exist, so -1 and 3 are the nearest values outside on either side.
        QVERIFY(!model.data(model.index(-1), CredentialListModel::RoleRole).isValid());
        QVERIFY(!model.data(model.index(3), CredentialListModel::RoleRole).isValid());
        // A role number the model does not serve gives an invalid QVariant, even on a valid row.
        QVERIFY(!model.data(model.index(0), Qt::UserRole + 4).isValid());
        QCOMPARE(model.roleNames().value(CredentialListModel::DisplayNameRole), QByteArray("displayName"));
        // Has to be announced before the call that logs it. QtTest also fails the test if the
        // message does not come, so this checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg, "Can't find credential with index = 9");
        // A row outside the list yields an empty item, not a failure; in the connect body it then
        // counts as no credential.
        const CredentialRowItem outside = model.atIndex(9);
        QVERIFY(outside.role.isEmpty() && outside.credId == 0 && outside.displayName.isEmpty());
    }

    // Connect with a chosen row: the request names it, the file is saved as ".rdp" and opened
    // by its path as a whole.
    void connectRdp_data()
    {
        // The row numbers refer to the list made in connectRdp(): None 0, SR_MAC_SCRIPT 1,
        // SR_RDP_ACCESS 2 and the credential with id 7 at 3.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("credentialPiece");
        QTest::newRow("credential row") << 3 << R"("credentialId": 7, )";
        QTest::newRow("role row") << 2 << R"("credentialId": "SR_RDP_ACCESS", )";
        QTest::newRow("none row") << 0 << "";
        QTest::newRow("outside the list") << 8 << "";
    }
    void connectRdp()
    {
        QFETCH(int, row);
        QFETCH(QString, credentialPiece);
        service.data().scriptingOptions =
            credentialOptions({"SR_MAC_SCRIPT", "SR_RDP_ACCESS"}, {{7, QStringLiteral("Admin")}});
        // The service names the file as it likes; it is still saved as a connection file.
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/rdp/101.rdp#x?y\"}"));
        RdpWindow rdp;
        QSignalSpy chosen(&rdp, &RdpWindow::selectedCredentialChanged);
        // connectRDP() takes no device. Here it uses the one given to requestCredentials(); tests
        // that need no list call setNodeId() instead.
        rdp.requestCredentials(device);
        QVERIFY(chosen.wait());
        // Created after the credentials have come, so it counts the changes made by connecting:
        // busy on, then busy off.
        QSignalSpy busy(&rdp, &RdpWindow::isRDPRequestingChanged);
        // Expected for this row alone, since an announced message that does not appear fails the
        // test.
        if (row == 8)
            QTest::ignoreMessage(QtWarningMsg, "Can't find credential with index = 8");
        // The two flags swap places on the way: connectRDP() takes the admin session before the
        // gateway and auto provision after it, whereas rdpRequestBody() takes auto provision
        // first. True and false here must therefore give administrative_session true and
        // autoProvision false.
        rdp.connectRDP(row, true, QStringLiteral("eu-west-2"), false);
        // Busy is set within the call itself, before any answer, so a dialog can block a second
        // click at once.
        QVERIFY(rdp.isRDPRequesting());
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QVERIFY(!rdp.isRDPRequesting());
        QCOMPARE(busy.size(), 2);
        QCOMPARE(
            QString::fromUtf8(service.requests(sessionPath("RDP_FILE")).first().body),
            R"({"rdp": {)" + credentialPiece +
                R"("gatewayRegion": "eu-west-2", "autoProvision": false, "connectionSettings": {"administrative_session": true} }})");
        const QUrl file = desktop.openedUrls().first();
        QCOMPARE(file, QUrl::fromLocalFile(ActionsTest::downloadsFolder() + "/101.rdp"));
        QVERIFY(QFile::exists(file.toLocalFile()));
    }

    // The %23 in the URL is an encoded #. Decoded, the name is run#me.sh, and since it does not
    // end in .rdp the suffix is appended, giving run#me.sh.rdp. The URL opened must encode the #
    // again, as fromLocalFile() does, or the path would be cut there.
    void connectionFileWithAnotherName()
    {
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/run%23me.sh\"}"));
        service.addFile("/files/run%23me.sh", OxvelTest::FakeFile{"full address:s:10.0.0.1"});
        RdpWindow rdp;
        rdp.setNodeId(device);
        rdp.connectRDP(0, false, QStringLiteral("auto"), true);
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QCOMPARE(desktop.openedUrls().first(),
                 QUrl::fromLocalFile(ActionsTest::downloadsFolder() + "/run#me.sh.rdp"));
    }

    // The session request succeeds and the download after it fails, because no file is registered
    // under that path. The error has to end the busy state and open nothing.
    void connectionFileFails()
    {
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/missing.rdp\"}"));
        RdpWindow rdp;
        rdp.setNodeId(device);
        rdp.connectRDP(0, false, QStringLiteral("auto"), true);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        // Only the ending is compared; the part before it is left open.
        QVERIFY(boxes.boxes.first().text.endsWith(QLatin1String("server replied: Not Found")));
        QVERIFY(!rdp.isRDPRequesting());
        QVERIFY(desktop.openedUrls().isEmpty());
    }

    // A connection file that stops arriving ends the request with a box and frees the launcher.
    void stalledConnectionFile()
    {
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/rdp/101.rdp\"}"));
        // The download begins, delivers 10 bytes and then goes silent, so the transfer time-out
        // has to end it, not an error from the service.
        FakeReply stall(0);
        stall.stallAfterBytes = 10;
        service.script("GET", "/files/rdp/101.rdp", stall);
        // Short, yet long enough for the session request, which runs under the same time-out.
        Oxvel::OXHttpRequestWorker::setTransferTimeout(1000);
        RdpWindow rdp;
        rdp.setNodeId(device);
        rdp.connectRDP(0, false, QStringLiteral("auto"), true);
        QVERIFY(rdp.isRDPRequesting());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The time-out is a static setting shared by the requests of all tests. Left at 1000 ms it
        // would cut off the answers that later tests delay by 2000 or 3000 ms.
        Oxvel::OXHttpRequestWorker::setTransferTimeout(
            Oxvel::OXHttpRequestWorker::DEFAULT_TRANSFER_TIMEOUT_MS);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The download timed out. Please try again."));
        QVERIFY(!rdp.isRDPRequesting());
        QVERIFY(desktop.openedUrls().isEmpty());
        service.releaseHeld();
    }

    // An expired sign-in refreshes the token and the same action runs again with the new one.
    void repeatsAfterARefresh_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("TeamViewer") << &RdpWindow::openTeamViewer << QByteArray("POST")
                                    << sessionPath("TEAMVIEWER");
        QTest::newRow("system PowerShell")
            << &RdpWindow::openSystemPowershell << QByteArray("POST") << sessionPath("TERMINAL_WEB");
        QTest::newRow("web dashboard")
            << &RdpWindow::openInOxvel << QByteArray("GET") << QByteArray("/v2/device/101/dashboard-url");
        // requestCredentials() has the same signature as the session actions and is repeated by
        // the same mechanism.
        QTest::newRow("credentials") << &RdpWindow::requestCredentials << QByteArray("GET")
                                     << QByteArray("/v2/device/101/scripting/options");
    }
    void repeatsAfterARefresh()
    {
        QFETCH(Action, action);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        // Refused once, then served normally: the first request gets the 401, the refresh follows,
        // and the repeat succeeds.
        FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
        expired.failOnce = true;
        service.script(method, path, expired);
        RdpWindow rdp;
        QSignalSpy granted(OXUserSession::GetInstance(), &OXUserSession::tokenReceived);
        (rdp.*action)(device);
        QVERIFY(granted.wait());
        QTRY_COMPARE(service.requests(path).size(), 2);
        const auto requests = service.requests(path);
        // The member tokens still holds what init() signed in with, so the first request must
        // carry that token and the second the one issued last, by the refresh.
        QCOMPARE(requests.at(0).header("Authorization"), "Bearer " + tokens.accessToken.toUtf8());
        QCOMPARE(requests.at(1).header("Authorization"),
                 "Bearer " + service.issuedTokens().last().accessToken.toUtf8());
        QCOMPARE(requests.at(0).body, requests.at(1).body);
        // The action stays pending through the 401, since that is what the grant repeats, and is
        // cleared after the second answer.
        QTRY_COMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
        // Credentials fill a list and open no URL, so there is nothing to wait for in that case.
        if (action != &RdpWindow::requestCredentials)
            QTRY_COMPARE(desktop.openedUrls().size(), 1);
    }

    // Uses the other error code, invalid_session_key, which with status 401 must lead to a refresh
    // as well. The repeat has to send the same row, gateway and flags, so connectRDP()'s arguments
    // must outlive the first attempt.
    void repeatedConnectIsBusyAgain()
    {
        FakeReply expired = FakeReply::json(401, R"({"error": "invalid_session_key"})");
        expired.failOnce = true;
        service.script("POST", sessionPath("RDP_FILE"), expired);
        RdpWindow rdp;
        QSignalSpy busy(&rdp, &RdpWindow::isRDPRequestingChanged);
        rdp.setNodeId(device);
        rdp.connectRDP(0, true, QStringLiteral("us-east-2"), true);
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        // Busy, not busy (the failure), busy again (the repeat), not busy (the file).
        QCOMPARE(busy.size(), 4);
        const auto requests = service.requests(sessionPath("RDP_FILE"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).body, requests.at(1).body);
    }

    // Another reply's refresh is still on its way: its grant repeats the action, and the
    // session is not ended.
    void expiredWhileRefreshRuns()
    {
        auto *session = OXUserSession::GetInstance();
        FakeReply slowGrant;
        slowGrant.status = 0;
        // The grant takes 1.5 s, long enough for the 401 of the TeamViewer request to arrive while
        // the refresh is still under way.
        slowGrant.delayMs = 1500;
        slowGrant.failOnce = true;
        service.script("POST", "/oauth/token", slowGrant);
        // Started before the action, so that the 401 finds a refresh running. The launcher then
        // has to wait for that grant; treating the refusal as final would ask for a sign-in.
        session->refreshToken();
        QVERIFY(session->isRefreshRunning());
        FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
        expired.failOnce = true;
        service.script("POST", sessionPath("TEAMVIEWER"), expired);
        RdpWindow rdp;
        QSignalSpy login(&rdp, &RdpWindow::showLogin);
        QSignalSpy granted(session, &OXUserSession::tokenReceived);
        rdp.openTeamViewer(device);
        // One grant is enough for both: the refresh already running also serves the refused
        // action.
        QTRY_VERIFY(granted.count() == 1);
        QTRY_COMPARE(service.requests(sessionPath("TEAMVIEWER")).size(), 2);
        QTRY_COMPARE(desktop.openedUrls().size(), 1);
        QCOMPARE(login.count(), 0);
        QVERIFY(!session->getToken().isEmpty());
    }

    // No refresh is allowed: both tokens go and the sign-in window is asked for.
    void expiredWithoutRefresh()
    {
        auto *session = OXUserSession::GetInstance();
        // The access token stays, so the request still goes out and is refused, but nothing is
        // left to refresh with. The scripted 401 is not limited to one use.
        session->clearRefreshToken();
        service.script("POST", sessionPath("SPLASHTOP"),
                       FakeReply::json(401, R"({"error": "not_authenticated"})"));
        RdpWindow rdp;
        QSignalSpy login(&rdp, &RdpWindow::showLogin);
        rdp.openSplashtop(device);
        QVERIFY(login.wait());
        QVERIFY(session->getToken().isEmpty());
        QVERIFY(session->getRefreshToken().isEmpty());
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
        QVERIFY(desktop.openedUrls().isEmpty());
    }

    // A status other than an expired sign-in goes straight to the box, with no refresh. The text
    // joins errorMessage and, on a new line, the incident id; the tags in the message are passed
    // on as sent.
    void otherErrorShowsTheBox()
    {
        service.script("POST", sessionPath("TEAMVIEWER"),
                       FakeReply::json(409, R"({"errorMessage": "TeamViewer is <b>not</b> installed",
                                                "incidentId": "abc"})"));
        RdpWindow rdp;
        rdp.openTeamViewer(device);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("TeamViewer is <b>not</b> installed\nIncident ID: abc"));
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
        QVERIFY(desktop.openedUrls().isEmpty());
    }

    // A successful status with an empty URL still counts as a failure and has its own box title.
    // The trailing space is part of the compared text.
    void emptyUrlShowsTheBox()
    {
        service.script("POST", sessionPath("SPLASHTOP"), FakeReply::json(200, R"({"url": ""})"));
        RdpWindow rdp;
        rdp.openSplashtop(device);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Unable to handle url"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Received URL is empty "));
    }

    // No application takes the URL: the box names it without the session credentials of its
    // query.
    void noApplicationForTheUrl()
    {
        service.script("POST", sessionPath("SPLASHTOP"),
                       FakeReply::json(200, "{\"url\": \"st-missing:"
                                            "//connect?device=101&session=s3cr3t\"}"));
        // Nothing on the search path can open a URL of a scheme without a handler.
        const QByteArray path = qgetenv("PATH");
        // The folder has to stay alive while PATH points to it, since QTemporaryDir removes it
        // when destroyed.
        QTemporaryDir emptyFolder;
        qputenv("PATH", QFile::encodeName(emptyFolder.path()));
        RdpWindow rdp;
        rdp.openSplashtop(device);
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The variable belongs to the whole process, so the old value is put back for the tests
        // that follow.
        qputenv("PATH", path);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Unable to handle url"));
        // The URL is cut at its question mark, so neither the device nor the session value may
        // appear in the text.
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("There is no application set to open the URL st-missing:"
                                "//connect"));
    }

    // A sign-out forgets the pending action: the next account's grant repeats nothing, and the
    // answer still owed to the previous account opens nothing either.
    void signOutForgetsThePendingAction()
    {
        // Answered late, after the next account has signed in.
        service.script("POST", sessionPath("TEAMVIEWER"),
                       FakeReply{200, "{\"url\": \"teamviewer10://late\"}", {}, 2000});
        // Capturing has to begin before the action, because the count below covers the replies of
        // both actions.
        OxvelTest::LogCapture log;
        RdpWindow rdp;
        rdp.openTeamViewer(device);
        // Waits until the request has reached the service, so the sign-out meets an answer that is
        // truly outstanding.
        QTRY_COMPARE(service.requests(sessionPath("TEAMVIEWER")).size(), 1);
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::TeamViewer));
        // Signed out at once (the keychain writes of a real one run the event loop first).
        emit OXUserSession::GetInstance()->tokenInvalidated();
        // Cleared within the signal itself, before the next sign-in can bring a grant that would
        // repeat the action.
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
        ActionsTest::signIn(service);
        emit OXUserSession::GetInstance()->tokenReceived(false);
        // Another action afterwards goes out alone, with the new account's token.
        rdp.openSplashtop(device);
        // Two replies are due, the late TeamViewer one and Splashtop's. Checking before both are
        // handled would pass even if the late one opened its URL a moment afterwards.
        QTRY_COMPARE(log.countContaining(sessionReplyHandled), 2);
        QCOMPARE(desktop.openedUrls().size(), 1);
        QCOMPARE(desktop.openedUrls().first().scheme(), QStringLiteral("st-business"));
        // Still the one request from before the sign-out, so the new account's grant repeated
        // nothing.
        QCOMPARE(service.requests(sessionPath("TEAMVIEWER")).size(), 1);
    }

    // A connection file still downloading at sign-out is never opened.
    void signOutStopsTheConnectionFile()
    {
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply::json(200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/rdp/late.rdp\"}"));
        // The file is held back for 2 s, which leaves time to sign out during the download.
        service.script("GET", "/files/rdp/late.rdp", FakeReply{200, "full address:s:10.0.0.1", {}, 2000});
        OxvelTest::LogCapture log;
        RdpWindow rdp;
        rdp.setNodeId(device);
        rdp.connectRDP(0, false, QStringLiteral("auto"), true);
        // The request for the file shows that the session answer has been handled and the second
        // stage, the download, has begun.
        QTRY_COMPARE(service.requests("/files/rdp/late.rdp").size(), 1);
        emit OXUserSession::GetInstance()->tokenInvalidated();
        QVERIFY(!rdp.isRDPRequesting());
        // Either text ends the wait, the aborted reply or a completed download. The two checks
        // below then tell which happened: nothing may have been opened or saved.
        QTRY_COMPARE(log.countContaining({QStringLiteral("Received response, but it's aborted"),
                                          QStringLiteral("RDP downloading is completed")}),
                     1);
        QVERIFY(desktop.openedUrls().isEmpty());
        QVERIFY(!QFile::exists(ActionsTest::downloadsFolder() + "/late.rdp"));
    }

    // A token grant repeats the action on a new client; the old client's late answer (here an
    // expired sign-in, refused to the old token) neither opens a second session nor ends the
    // session that was just refreshed.
    void lateAnswerOfTheOldClient()
    {
        auto *session = OXUserSession::GetInstance();
        QSignalSpy granted(session, &OXUserSession::tokenReceived);
        // A real refresh first puts the session inside the 10 s guard, as the clock does not move
        // during a test. If the old client's 401 were acted on, no further refresh would be
        // allowed and the session would end.
        session->refreshToken();
        QVERIFY(granted.wait());
        // The old client's request is refused, late; the repeat on the new one is served.
        FakeReply expired = FakeReply::json(401, R"({"error": "not_authenticated"})");
        expired.failOnce = true;
        // Long enough for the grant and the repeat to finish before the refusal arrives.
        expired.delayMs = 3000;
        service.script("POST", sessionPath("TEAMVIEWER"), expired);
        OxvelTest::LogCapture log;
        RdpWindow rdp;
        QSignalSpy login(&rdp, &RdpWindow::showLogin);
        rdp.openTeamViewer(device);
        QTRY_COMPARE(service.requests(sessionPath("TEAMVIEWER")).size(), 1);
        // Imitates a grant while TeamViewer is pending, which moves the launcher to a new client
        // and sends the action again.
        emit session->tokenReceived(true);
        // One reply opens the session and the other is dropped as the old client's. Both must be
        // in before the absence of a second URL or a sign-in request means anything.
        QTRY_COMPARE(log.countContaining(sessionReplyHandled), 2);
        QCOMPARE(desktop.openedUrls().size(), 1);
        QVERIFY(login.isEmpty());
        QVERIFY(!session->getToken().isEmpty());
        QCOMPARE(service.requests(sessionPath("TEAMVIEWER")).size(), 2);
    }

    // Connect's answer can no longer be taken: the dialog was opened again for another device
    // and a token grant moved the launcher to a new client that asks for the credentials, or
    // another session was asked for meanwhile. The dialog is not left busy.
    void lostConnectionAnswerEndsBusy_data()
    {
        QTest::addColumn<bool>("grant");
        // Number of replies to be dropped as belonging to a replaced client; used in the grant
        // case alone, since without a grant the client stays the same.
        QTest::addColumn<int>("dropped");
        QTest::newRow("dialog opened again, then a grant") << true << 2;
        QTest::newRow("another session asked for") << false << 0;
    }
    void lostConnectionAnswerEndsBusy()
    {
        QFETCH(bool, grant);
        QFETCH(int, dropped);
        // The answer is delayed by 1 s so that it is still on its way when the next action takes
        // over.
        service.script(
            "POST", sessionPath("RDP_FILE"),
            FakeReply{200, "{\"url\": \"" + service.baseUrl().toUtf8() + "/files/rdp/101.rdp\"}", {}, 1000});
        OxvelTest::LogCapture log;
        RdpWindow rdp;
        rdp.setNodeId(device);
        rdp.connectRDP(0, false, QStringLiteral("auto"), true);
        QTRY_COMPARE(service.requests(sessionPath("RDP_FILE")).size(), 1);
        if (grant) {
            // Replaces the pending connect action with a credentials request for device 102. The
            // grant then repeats that request, not the connection, which is why device 102 is
            // asked twice below.
            rdp.requestCredentials(102);
            emit OXUserSession::GetInstance()->tokenReceived(true);
        } else {
            rdp.openTeamViewer(device);
        }
        // Checked at once, without waiting: busy must end when the answer is given up, not when it
        // finally arrives.
        QVERIFY(!rdp.isRDPRequesting());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Error"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Error occurred. Please try again."));
        if (grant) {
            // Both answers of the old client (credentials and connection) come and are dropped.
            QTRY_COMPARE(log.countContaining({QStringLiteral("Reply of a replaced client dropped")}),
                         dropped);
            QVERIFY(desktop.openedUrls().isEmpty());
            QCOMPARE(service.requests("/v2/device/102/scripting/options").size(), 2);
        } else {
            // Both answers are taken as TeamViewer's; nothing downloads.
            QTRY_COMPARE(desktop.openedUrls().size(), 2);
            QVERIFY(!rdp.isRDPRequesting());
            QCOMPARE(boxes.boxes.size(), 1);
        }
    }

    // The credentials of the device chosen before come after those of the dialog's device: they
    // are dropped, and Connect sends the dialog's device's credential.
    void lateCredentialsOfAnotherDevice()
    {
        // The first device's answer takes 800 ms, so the dialog's device, asked second, is
        // answered first and the older list arrives on top of it.
        FakeReply late = FakeReply::json(
            200,
            QJsonDocument(credentialOptions({"SR_MAC_SCRIPT"}, {{5, QStringLiteral("Other (5)")}})).toJson());
        late.delayMs = 800;
        service.script("GET", "/v2/device/102/scripting/options", late);
        service.data().scriptingOptions =
            credentialOptions({"SR_RDP_ACCESS"}, {{7, QStringLiteral("Admin (7)")}});
        OxvelTest::LogCapture log;
        RdpWindow rdp;
        QSignalSpy models(&rdp, &RdpWindow::credentialListModelChanged);
        rdp.requestCredentials(102);
        rdp.requestCredentials(device);
        const QStringList dialogs{"None", "Default RDP access credential", "Admin (7)"};
        QTRY_COMPARE(displayNames(rdp.credentialListModel()), dialogs);
        // The second condition ends the wait if the model changes again instead of the list being
        // dropped. The comparison after it then reports the wrong names, rather than the wait
        // timing out.
        QTRY_VERIFY(log.countContaining({QStringLiteral("Credentials of device 102 dropped")}) == 1 ||
                    models.count() > 3);
        QCOMPARE(displayNames(rdp.credentialListModel()), dialogs);
        QCOMPARE(rdp.selectedCredential(), 1);
        // The test needs only the request body, so a 503 ends the connection without a download.
        service.script("POST", sessionPath("RDP_FILE"), FakeReply{503});
        rdp.connectRDP(2, false, QStringLiteral("auto"), true);
        QTRY_COMPARE(service.requests(sessionPath("RDP_FILE")).size(), 1);
        // Row 2 is the credential with id 7 of the dialog's device. The comma in the searched text
        // ends the number, so 70 or 71 would not match.
        QVERIFY(service.requests(sessionPath("RDP_FILE")).first().body.contains("\"credentialId\": 7,"));
        // Lets the failed request finish before the launcher is destroyed at the end of the test.
        QTRY_VERIFY(!rdp.isRDPRequesting());
    }

    // The dashboard reply is held open, so the action is still pending when the refresh error
    // comes. The box is checked without waiting because it is shown and answered inside the
    // onAuthError() call, and by its return the action must be forgotten.
    void authErrorBoxClearsAfterItCloses()
    {
        RdpWindow rdp;
        FakeReply held;
        held.holdOpen = true;
        service.script("GET", "/v2/device/101/dashboard-url", held);
        rdp.openInOxvel(device);
        emit OXUserSession::GetInstance()->onAuthError(QStringLiteral("The refresh failed"));
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Authentication error"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("The refresh failed"));
        QCOMPARE(rdp.pendingActionCode(), int(RdpWindow::None));
    }

private:
    FakeService service;
    // Tokens of the sign-in made by init(). A refresh does not update them; the newest come from
    // service.issuedTokens().
    OxvelTest::FakeTokens tokens;
    ActionsTest::Desktop desktop;
    // Every test answers the boxes, so an unexpected one cannot hang the suite.
    ActionsTest::MessageBoxes boxes;
    // Kept as a member because the application does not take ownership of an installed translator,
    // which must exist for as long as texts are looked up.
    QTranslator translator;
    // Milliseconds, starting at the real time and moved on by init() alone.
    qint64 clock = QDateTime::currentMSecsSinceEpoch();
};

// Creates the application object before the test object, then runs the slots. The moc include
// below is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestRdpWindow)
#include "tst_rdpwindow.moc"
