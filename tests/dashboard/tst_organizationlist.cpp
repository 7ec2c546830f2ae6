/*
 * Drives an OrganizationList against a fake HTTP service and checks its items and the rows that
 * OrganizationListModel shows for them. A test creates the list first and grants tokens second,
 * because the grant is what makes the list send its request. It then waits for dataLoaded, for a
 * logged request or for a log line before it compares. The service and the log capture are shared
 * by the tests: init empties the scripts and the request log, so request counts start at zero,
 * while a test that counts log lines clears the capture itself.
 */
#include "dashboardtestutil.h"
#include "organizationlist.h"
#include "organizationlistmodel.h"

#include "fakeservice.h"
#include "oxusersession.h"
#include "testsupport/logcapture.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QtTest>

#include <optional>

using OxvelTest::FakeReply;

namespace {

QJsonArray organizations(std::initializer_list<QPair<int, const char *>> entries)
{
    QJsonArray array;
    for (const auto &entry : entries)
        array.append(QJsonObject{{"id", entry.first}, {"name", entry.second}});
    return array;
}

QStringList names(const QAbstractItemModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i, 0).data(OrganizationListModel::NameRole).toString());
    return out;
}

} // namespace

// The organization list against the fake service, seen through its QML model.
class TestOrganizationList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void sortedBehindAll();
    void emptyAndFailedReplies();
    void unreadableRepliesKeepTheList_data();
    void unreadableRepliesKeepTheList();
    void grantWhileRequesting();
    void reloadWithoutClientAwaitsNothing();
    void modelRolesAndList();

private:
    // Optional so that capturing begins in initTestCase and ends in cleanupTestCase, not with the
    // construction and destruction of the test object.
    std::optional<OxvelTest::LogCapture> capture;
    OxvelTest::FakeService service;
};

void TestOrganizationList::initTestCase()
{
    capture.emplace();
    QVERIFY(DashboardTest::startService(service));
}

void TestOrganizationList::cleanupTestCase()
{
    capture.reset();
}

void TestOrganizationList::init()
{
    service.clearScripts();
    service.clearRequests();
    // The ids differ from the sorted positions, so a row that shows the right id proves that id
    // and name moved together. With "All" in front, these four make five rows.
    service.data().organizations = organizations({{4, "beta"}, {7, "Alpha"}, {9, "alpha"}, {11, "Zulu"}});
}

void TestOrganizationList::sortedBehindAll()
{
    OrganizationList list;
    OrganizationListModel model;
    // Attached before setList, so the tester also watches the change from no list to a list and
    // reports a broken model rule as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setList(&list);
    QCOMPARE(names(model), QStringList{"All"});
    QCOMPARE(model.index(0, 0).data(OrganizationListModel::IdRole).toInt(), 0);

    QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
    const auto tokens = DashboardTest::grantTokens(service);
    QTRY_COMPARE(loaded.count(), 1);
    // The main window re-assigns its model on dataLoaded; so does this test.
    model.setList(nullptr);
    QCOMPARE(model.rowCount(), 0);
    model.setList(&list);
    // The order is case-sensitive: "Z" (90) comes before "a" (97), so "Zulu" stands before
    // "alpha". That puts id 11 in row 2.
    QCOMPARE(names(model), (QStringList{"All", "Alpha", "Zulu", "alpha", "beta"}));
    QCOMPARE(model.index(2, 0).data(OrganizationListModel::IdRole).toInt(), 11);

    const auto requests = service.requests("/v2/organizations");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).method, QByteArray("GET"));
    QVERIFY(requests.at(0).query.isEmpty());
    QCOMPARE(requests.at(0).header("Authorization"), ("Bearer " + tokens.accessToken).toUtf8());
}

void TestOrganizationList::emptyAndFailedReplies()
{
    OrganizationList list;
    QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
    QSignalSpy message(&list, &OrganizationList::errorMessageChanged);
    service.data().organizations = QJsonArray();
    DashboardTest::grantTokens(service);
    // An empty array is a successful load: dataLoaded is emitted and "All" is the one item left.
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(list.items().size(), 1);
    QCOMPARE(list.items().at(0).name, QStringLiteral("All"));

    // A failure keeps the items and the message, and awaits nothing any more: the next grant
    // asks again.
    service.script("GET", "/v2/organizations", FakeReply::json(500, R"({"errorMessage": "Broken"})"));
    list.reload();
    QTRY_COMPARE(service.requests("/v2/organizations").size(), 2);
    // The script may go only after the second request has arrived. Removed earlier, the reload
    // could get the regular answer and count as a load.
    service.clearScripts();
    service.data().organizations = organizations({{3, "Gamma"}});
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(loaded.count(), 2);
    // One request each for the first grant, the failed reload and the second grant.
    QCOMPARE(service.requests("/v2/organizations").size(), 3);
    QCOMPARE(list.items().size(), 2);
    QCOMPARE(list.items().at(1).id, 3);
    QCOMPARE(message.count(), 0);
    QCOMPARE(list.errorMessage(), QString());
}

void TestOrganizationList::unreadableRepliesKeepTheList_data()
{
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("error");
    const QString unreadable = QStringLiteral("The service sent an answer that could not be read");
    QTest::newRow("not JSON") << FakeReply(200, "<html>maintenance</html>") << unreadable;
    // Valid JSON, but an object where an array is expected, so parsing alone is not enough to
    // accept it.
    QTest::newRow("an object") << FakeReply::json(200, R"({"id": 3})") << unreadable;
    // The body is a valid empty array. A list that looked at the body alone would shrink to "All",
    // so this row shows that the status decides.
    QTest::newRow("redirect") << FakeReply(302, "[]", {{"Location", "/v2/organizations"}})
                              << QStringLiteral("The service answered with HTTP status 302");
}

// An answer that cannot be read is a failure: the organizations shown stay, not only "All".
void TestOrganizationList::unreadableRepliesKeepTheList()
{
    QFETCH(FakeReply, reply);
    QFETCH(QString, error);
    OrganizationList list;
    QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
    service.data().organizations = organizations({{3, "Gamma"}});
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(loaded.count(), 1);

    service.script("GET", "/v2/organizations", reply);
    capture->clear();
    list.reload();
    // A failed load does not emit dataLoaded, so the log line is what the test can wait for. The
    // capture was cleared just before, which makes the count of one belong to this reload.
    QTRY_VERIFY(capture->countContaining({QStringLiteral("Organizations response error:")}) == 1);
    QVERIFY(capture->countContaining({error}) > 0);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(list.items().size(), 2);
    QCOMPARE(list.items().at(1).name, QStringLiteral("Gamma"));
}

void TestOrganizationList::grantWhileRequesting()
{
    OrganizationList list;
    QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
    FakeReply held;
    // Status 0 stands for the service's own answer, holdOpen withholds it, and failOnce limits
    // this to the first request, so the one sent for the new token is answered normally.
    held.status = 0;
    held.holdOpen = true;
    held.failOnce = true;
    service.script("GET", "/v2/organizations", held);
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(service.requests("/v2/organizations").size(), 1);

    // The same token: the running request answers for this grant too.
    emit OXUserSession::GetInstance()->tokenReceived(true);
    // A new token: the stale request is replaced, so a reply that never comes cannot stop the
    // organizations loading.
    const auto tokens = DashboardTest::grantTokens(service, true);
    QTRY_COMPARE(loaded.count(), 1);
    auto requests = service.requests("/v2/organizations");
    // The repeated signal with the same token added no request; the new token added one.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).header("Authorization"), ("Bearer " + tokens.accessToken).toUtf8());
    QCOMPARE(list.items().size(), 5);

    // The stale request, answered at last (Qt sends it again on a new connection), is dropped.
    service.data().organizations = organizations({{1, "Stale"}});
    capture->clear();
    service.releaseHeld();
    QTRY_VERIFY(capture->contains("Reply of a replaced client dropped"));
    QCOMPARE(service.requests("/v2/organizations").size(), 3);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(list.items().size(), 5);
    // reload while a request runs sends a second one on the same client; each reply rebuilds.
    service.data().organizations = organizations({{2, "Fresh"}});
    list.reload();
    list.reload();
    // One earlier load and two reloads give three, and the three earlier requests become five. The
    // list still has two items, because a reply replaces the items and does not append to them.
    QTRY_COMPARE(loaded.count(), 3);
    QCOMPARE(service.requests("/v2/organizations").size(), 5);
    QCOMPARE(list.items().size(), 2);
    QCOMPARE(list.items().at(1).name, QStringLiteral("Fresh"));
}

void TestOrganizationList::reloadWithoutClientAwaitsNothing()
{
    OrganizationList list;
    QSignalSpy loaded(&list, &OrganizationList::dataLoaded);
    // Before any grant there is no client to send with. The call must not leave the list waiting
    // for a reply, or the grant that follows would send nothing.
    list.reload();
    DashboardTest::grantTokens(service);
    QTRY_COMPARE(loaded.count(), 1);
    QCOMPARE(service.requests("/v2/organizations").size(), 1);

    list.clear();
    // Compared without waiting: clear emits dataLoaded before it returns.
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(list.items().size(), 1);
}

void TestOrganizationList::modelRolesAndList()
{
    OrganizationList list;
    OrganizationListModel model;
    QCOMPARE(model.rowCount(), 0);
    // With no rows, index(0, 0) is an invalid index, and data has to answer it with an invalid
    // value.
    QVERIFY(!model.data(model.index(0, 0), OrganizationListModel::NameRole).isValid());
    model.setList(&list);
    const QModelIndex all = model.index(0, 0);
    // 256 is Qt::UserRole and the model's roles are 257 and 258, so 256 and 259 are the nearest
    // values outside them.
    QVERIFY(!all.data(256).isValid());
    QVERIFY(!all.data(259).isValid());
    // A flat list has no children, so a valid parent must give zero rows.
    QCOMPARE(model.rowCount(all), 0);
    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.size(), 2);
    QCOMPARE(roles.value(257), QByteArray("name"));
    QCOMPARE(roles.value(258), QByteArray("id"));
    QCOMPARE(model.list(), &list);
}

QTEST_GUILESS_MAIN(TestOrganizationList)
#include "tst_organizationlist.moc"
