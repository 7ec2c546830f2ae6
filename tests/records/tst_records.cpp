// The record family: reading, writing and isSet, the device and search records with their
// extra keys, the terminal request's body, each kind of departure, and bad reply bodies.
#include "OXAppVersionComponent.h"
#include "OXDevice.h"
#include "OXDeviceCredentialOptions.h"
#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXDeviceSearchMatch.h"
#include "OXDeviceSearchResults.h"
#include "OXLink.h"
#include "OXLocation.h"
#include "OXModelFactory.h"
#include "OXNodeReferences.h"
#include "OXOrganization.h"
#include "OXTerminalSessionRequest.h"
#include "OXUser.h"
#include "badbodies.h"
#include "recordnames.h"
#include "testsupport/testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Oxvel;

namespace {

// QJsonObject iterates its keys in sorted order, so the text does not depend on the order in which
// a record inserts them. Expected strings compared with it must therefore list their keys sorted,
// at every level.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Text that does not parse, or whose top level is not an object, gives an empty object and no
// error. A slip in an expected literal thus turns it into {}, which still matches a record that
// writes nothing.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Ends the process when the file cannot be opened. QVERIFY is no option here, since it returns
// without a value and this function must return bytes; the _data functions also need the content
// before any row exists.
QByteArray fixture(const QString &name)
{
    QFile file(OxvelTest::dataPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

// Copies the strings out so that QCOMPARE compares contents and not addresses. Each pointer is
// dereferenced unchecked, so the list must hold no null entries.
QStringList texts(const QList<QString *> *list)
{
    QStringList out;
    for (const QString *text : *list) {
        out << *text;
    }
    return out;
}

// What a device's `fields` entry holds, as compact JSON; "null" for an entry without a record.
QString entry(const OXNodeWithDetailedReferences &node, const QString &key)
{
    // QMap::value() also returns null for a key that is not there, so "null" stands for both a
    // missing key and an entry without a record. Callers compare keys() first to tell the two
    // apart.
    const OXObject *held = node.getFields()->value(key);
    return held != nullptr ? compact(held->asJsonObject()) : QStringLiteral("null");
}

// Looks at the member order, which no accessor shows.
struct NodeLayout : OXNodeWithDetailedReferences
{
    // Deriving from the node gives access to its members. The addresses are compared with
    // std::less because a plain < on pointers to separate members need not give a defined order.
    // Both the last list and its flag must lie before `fields`, so moving either one behind it
    // fails the check.
    bool fieldsDeclaredLast() const
    {
        return std::less<const void *>()(&managementOptions, &fields) &&
               std::less<const void *>()(&m_managementOptions_isSet, &fields);
    }
};

} // namespace

// The private slots are the tests, run by QtTest in the order declared. The class has no fields
// and each test builds its own records, so no test relies on one that ran before it.
class TstRecords : public QObject
{
    Q_OBJECT

private slots:
    void absentKeysReadAsNull();
    void writesWhatWasSet();
    void nestedRecordsWriteWhenSet();
    void indentedAndCompactText();
    void deviceReply();
    // QtTest calls the slot with the _data suffix first and then runs the slot of the same name
    // once per row. The pairing is by name alone, so the two must be renamed together.
    void deviceExtraKeys_data();
    void deviceExtraKeys();
    void deviceCopyThroughText();
    void readersRecordMatchesADefaultOne_data();
    void readersRecordMatchesADefaultOne();
    void defaultNodeWritesItsNumbers();
    void searchReply();
    void terminalRequest();
    void terminalSetters();
    void credentialsKeepTheirClass();
    void listOfIdsAndMapOfTexts();
    void memberOrder();
    void textsAreUtf8();
    void badBodies_data();
    void badBodies();
    void wrongKinds();
};

void TstRecords::absentKeysReadAsNull()
{
    OXUser user;
    user.fromJsonObject(parse(R"({"id": 12, "userType": "TECHNICIAN", "firstName": "Ann", )"
                              R"("tags": ["a"], "deviceIds": [3, 5], "fields": {"k": "v"}})"));
    QCOMPARE(user.getId(), 12);
    QCOMPARE(*user.getUserType(), QStringLiteral("TECHNICIAN"));

    // A second read empties texts and numbers whose keys it lacks; lists and maps keep theirs.
    QString *const type = user.getUserType();
    // The pointer was taken before this read and is compared after it: the text is emptied in
    // place and not replaced, so a pointer from the getter stays usable across reads. A null value
    // acts like a missing key here.
    user.fromJsonObject(parse(R"({"lastName": "B", "userType": null})"));
    QCOMPARE(user.getId(), 0);
    QVERIFY(user.getUserType()->isEmpty());
    QCOMPARE(user.getUserType(), type);
    // The emptied texts userType and firstName are left out, while the list and map contents from
    // the first read remain. The map's plain text "v" is held as a generic record, which writes
    // its kind and value instead of the bare string.
    QCOMPARE(compact(user.asJsonObject()),
             QStringLiteral(R"({"deviceIds":[3,5],"fields":{"k":{"model_type":"string","value":"v"}},)"
                            R"("lastName":"B","tags":["a"]})"));
}

void TstRecords::writesWhatWasSet()
{
    // Reading sets no flag: numbers and booleans do not come back.
    OXLocation location;
    location.fromJsonObject(parse(R"({"name": "HQ", "id": 3})"));
    // The id 3 was read but is not written, while the name is, and that text alone is enough for
    // isSet() to be true.
    QCOMPARE(compact(location.asJsonObject()), QStringLiteral(R"({"name":"HQ"})"));
    QVERIFY(location.isSet());

    OXOrganization organization;
    organization.fromJsonObject(parse(R"({"id": 7, "tags": [], "userData": {}})"));
    QCOMPARE(organization.getId(), 7);
    // Three reasons meet here: the id has no flag after reading, and neither an empty list nor an
    // empty map is written. The record therefore writes nothing although getId() returns 7.
    QVERIFY(organization.asJsonObject().isEmpty());
    QVERIFY(!organization.isSet());
    // An id with a fraction reads as 0, not as 7 or 8. A device's "created" behaves differently
    // and is rounded.
    organization.fromJsonObject(parse(R"({"id": 7.5})"));
    QCOMPARE(organization.getId(), 0);

    OXDeviceLink link;
    link.fromJsonObject(parse("{\"url\": \"https://dash/x\", \"expires\": 99}"));
    QCOMPARE(compact(link.asJsonObject()), QStringLiteral("{\"url\":\"https://dash/x\"}"));
}

// A parent writes a nested record only if that record counts as set. "policy" holds just an id,
// which sets no flag, so the whole key disappears; "location" stays because of its name, but loses
// its id.
void TstRecords::nestedRecordsWriteWhenSet()
{
    OXNodeReferences references;
    QVERIFY(references.asJsonObject().isEmpty());
    references.fromJsonObject(parse(R"({"location": {"name": "L", "id": 4}, "policy": {"id": 1}, )"
                                    R"("role": "text"})"));
    QCOMPARE(compact(references.asJsonObject()), QStringLiteral(R"({"location":{"name":"L"}})"));
    // A value that is not an object also drops what the earlier read stored: the name "L" no
    // longer counts. In a device, by contrast, "references" given as text is kept as a generic
    // record, as wrongKinds shows.
    references.fromJsonObject(parse(R"({"location": "text"})"));
    QVERIFY(!references.isSet());
}

// The record classes write indented text with four spaces and a final newline, and even an empty
// record takes two lines. A plain OXObject writes compact text without a newline, so the two forms
// cannot be compared as strings.
void TstRecords::indentedAndCompactText()
{
    OXLink link;
    link.fromJson(QStringLiteral(R"({"url": "u"})"));
    QCOMPARE(link.asJson(), QStringLiteral("{\n    \"url\": \"u\"\n}\n"));
    OXLink empty;
    QCOMPARE(empty.asJson(), QStringLiteral("{\n}\n"));
    OXObject generic;
    generic.fromJsonObject(parse(R"({"url": "u"})"));
    QCOMPARE(generic.asJson(), QStringLiteral(R"({"url":"u"})"));
}

void TstRecords::deviceReply()
{
    const QJsonArray reply = QJsonDocument::fromJson(fixture("devices-detailed.json")).array();
    OXDevice device;
    device.fromJsonObject(reply.at(0).toObject());

    QCOMPARE(device.getId(), 1041);
    QCOMPARE(*device.getNodeClass(), QStringLiteral("WINDOWS_WORKSTATION"));
    QVERIFY(device.isOffline());
    QCOMPARE(*device.getDisplayName(), QStringLiteral("Reception PC"));
    QCOMPARE(*device.getSystemName(), QStringLiteral("RECEPTION-01"));
    QCOMPARE(*device.getDnsName(), QStringLiteral("reception-01.example.local"));
    QCOMPARE(*device.getNetbiosName(), QStringLiteral("RECEPTION-01"));
    QCOMPARE(texts(device.getIpAddresses()), (QStringList{"192.168.1.20", "fe80::1c2b:3a4d:5e6f:7081"}));
    QCOMPARE(texts(device.getMacAddresses()), QStringList{"00:1A:2B:3C:4D:5E"});
    QCOMPARE(*device.getPublicIp(), QStringLiteral("203.0.113.7"));
    QCOMPARE(texts(device.getManagementOptions()), (QStringList{"RDP", "TEAMVIEWER", "TERMINAL"}));

    // The entries the dashboard reads from the extra keys.
    QCOMPARE(device.getFields()->keys(), (QStringList{"DisplayName", "lastLoggedInUser", "os", "system"}));
    // The keys compared above come out in QMap order, in which capitals sort before small letters;
    // that is why "DisplayName" leads. It is an extra key of its own, separate from the device's
    // "displayName".
    const QJsonObject os = device.getFields()->value("os")->asJsonObject();
    QCOMPARE(os.value("releaseId").toString(), QStringLiteral("23H2"));
    QCOMPARE(device.getFields()->value("system")->asJsonObject().value("biosSerialNumber").toString(),
             QStringLiteral("7XK2Q93"));
    // An extra key with a plain text value becomes a generic record of kind and value. The doubled
    // backslash is the JSON escape for a single one, as the raw literal does no escaping itself.
    QCOMPARE(entry(device, "lastLoggedInUser"),
             QStringLiteral(R"({"model_type":"string","value":"ACME\\anna"})"));

    const QJsonObject written = device.asJsonObject();
    QCOMPARE(written.value("created").toInt(), 1698765432); // rounded when read
    // The whole nested object is compared, so any further key written for the organization would
    // fail the test too.
    QCOMPARE(written.value("references").toObject().value("organization").toObject(),
             parse(R"({"name": "Acme Dental", "nodeApprovalMode": "AUTOMATIC"})"));
    QCOMPARE(written.value("maintenance").toObject(), parse(R"({"status": "NONE"})"));
    QCOMPARE(written.value("notes").toArray().size(), 2);
    // Extra keys are held in `fields` and written inside "fields", not put back at the top level
    // where the reply had them.
    QVERIFY(!written.contains("os"));
    QVERIFY(device.isSet());
}

// Each row gives a device body and the keys expected in `fields` afterwards, in map order: "ID"
// comes before "displayname".
void TstRecords::deviceExtraKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("own fields without extra keys")
        << QByteArray(R"({"fields": {"a": 1, "b": "x"}})") << QStringList{"a", "b"};
    // The two sources are not merged. One unknown top-level key is enough to discard the body's
    // own "fields", so "a" is lost and only "os" remains.
    QTest::newRow("an extra key replaces own fields")
        << QByteArray(R"({"fields": {"a": 1}, "os": {}})") << QStringList{"os"};
    QTest::newRow("other letter case is extra")
        << QByteArray(R"({"displayname": "x", "ID": 1})") << QStringList{"ID", "displayname"};
    QTest::newRow("search-hit keys are extra in a device")
        << QByteArray(R"({"score": 1, "matchAttr": "a", "matchAttrValue": "b"})")
        << QStringList{"matchAttr", "matchAttrValue", "score"};
    // A null value still creates an entry, but one whose record pointer is null, so code that
    // walks `fields` must check before using it.
    QTest::newRow("null extra key") << QByteArray(R"({"gone": null})") << QStringList{"gone"};
}

void TstRecords::deviceExtraKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, keys);

    OXDevice device(QString::fromUtf8(json));
    QCOMPARE(device.getFields()->keys(), keys);
    // The null entry does not survive a trip through text. The device writes nothing for "gone",
    // so the copy read from that text has no entry at all.
    if (keys == QStringList{"gone"}) {
        QVERIFY(device.getFields()->value("gone") == nullptr);
        QCOMPARE(device.asJsonObject().value("fields").toObject(), QJsonObject());
        OXDevice copy(device.asJson());
        QVERIFY(copy.getFields()->isEmpty());
    }
}

// Devices cannot be copied in C++, so a copy is made by writing one as text and constructing
// another from it. The numbers survive because a node writes them even without their flags.
void TstRecords::deviceCopyThroughText()
{
    const QJsonArray reply = QJsonDocument::fromJson(fixture("devices-detailed.json")).array();
    for (const QJsonValue &element : reply) {
        OXDevice source;
        source.fromJsonObject(element.toObject());
        const OXDevice copy(source.asJson());

        QCOMPARE(copy.getId(), source.getId());
        QCOMPARE(copy.isOffline(), source.isOffline());
        QCOMPARE(*copy.getDisplayName(), *source.getDisplayName());
        QCOMPARE(*copy.getNodeClass(), *source.getNodeClass());
        QCOMPARE(texts(copy.getIpAddresses()), texts(source.getIpAddresses()));
        QCOMPARE(texts(copy.getManagementOptions()), texts(source.getManagementOptions()));
        // The source got these from the top level of the reply, the copy from "fields" in the
        // written text; the resulting keys must be the same. Checking them first also makes the
        // entry comparison below meaningful.
        QCOMPARE(copy.getFields()->keys(), source.getFields()->keys());
        for (const QString &key : source.getFields()->keys()) {
            QCOMPARE(entry(copy, key), entry(source, key));
        }
        // What writing keeps is what the copy holds: the same text again.
        QCOMPARE(copy.asJson(), source.asJson());
    }
}

// The endpoint clients and the helpers make the records they read with the reader's
// constructor, which leaves the nested records to reading: whatever a reply holds, the record
// must end as a default record read from it does, defaults of nested records included.
void TstRecords::readersRecordMatchesADefaultOne_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::newRow("empty") << QJsonObject();
    // Covers a partly filled "references", a nested value of the wrong kind and an explicit null,
    // the cases where a record that starts without its nested defaults could end up different.
    QTest::newRow("some references") << QJsonDocument::fromJson(R"({"id": 7, "references":
        {"organization": {"name": "Acme"}, "policy": "text"}, "maintenance": null})")
                                            .object();
    QTest::newRow("references as text")
        << QJsonDocument::fromJson(R"({"references": "x", "maintenance": [1]})").object();
    const QJsonArray reply = QJsonDocument::fromJson(fixture("devices-detailed.json")).array();
    // One row per reply element, named by its index, so a failure tells which device caused it.
    for (int i = 0; i < reply.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("fixture %1").arg(i))) << reply.at(i).toObject();
}

void TstRecords::readersRecordMatchesADefaultOne()
{
    QFETCH(QJsonObject, json);
    OXDevice usual;
    usual.fromJsonObject(json);
    // The braces matter: with parentheses, OXDevice reader(OXForReading()) would declare a
    // function instead of a record.
    OXDevice reader{OXForReading()};
    reader.fromJsonObject(json);
    QCOMPARE(reader.asJsonObject(), usual.asJsonObject());
    // Equality alone would also hold if both records lacked the nested keys, so their presence is
    // checked separately. For the empty row this means the defaults must appear although the body
    // names neither.
    QVERIFY(reader.asJsonObject().contains(QStringLiteral("references")));
    QVERIFY(reader.asJsonObject().contains(QStringLiteral("maintenance")));
    // A second reading into it behaves as into any record.
    reader.fromJsonObject(QJsonObject());
    usual.fromJsonObject(QJsonObject());
    QCOMPARE(reader.asJson(), usual.asJson());

    // The same through a list the helpers fill: every hit gets its nested defaults.
    OXDeviceSearchResults results;
    // The same body is wrapped as the single hit of a search reply, so the hit is created by the
    // list reading and not by this test.
    results.fromJsonObject(QJsonObject{{QStringLiteral("devices"), QJsonArray{json}}});
    QCOMPARE(results.getDevices()->size(), 1);
    QVERIFY(results.getDevices()->at(0)->asJsonObject().contains(QStringLiteral("references")));
}

// A node writes its numbers, its boolean and both nested records even when nothing was set, unlike
// OXLocation, which leaves out an id that was only read. The key order in the expected text comes
// from QJsonObject's sorting.
void TstRecords::defaultNodeWritesItsNumbers()
{
    OXNodeWithDetailedReferences node;
    QCOMPARE(compact(node.asJsonObject()),
             QStringLiteral(R"({"created":0,"id":0,"lastContact":0,"lastUpdate":0,"locationId":0,)"
                            R"("maintenance":{},"nodeRoleId":0,"offline":false,"organizationId":0,)"
                            R"("parentDeviceId":0,"policyId":0,"references":{},"rolePolicyId":0})"));
    // Written always, yet counted only through their flags.
    QVERIFY(!node.isSet());
    node.fromJsonObject(parse(R"({"id": 5, "offline": true, "maintenance": {"start": 1}})"));
    QVERIFY(!node.isSet());
    // An array cannot fill the maintenance record, so a generic record that keeps the array takes
    // its place and writes it with its kind.
    node.fromJsonObject(parse(R"({"maintenance": [1]})"));
    QCOMPARE(node.asJsonObject().value("maintenance").toObject(),
             parse(R"({"model_type":"array","value":[1]})"));
}

void TstRecords::searchReply()
{
    OXDeviceSearchResults results;
    // fromJson() returns the record it was called on, which the pointer comparison confirms.
    QCOMPARE(results.fromJson(QString::fromUtf8(fixture("devices-search.json"))), &results);
    QCOMPARE(*results.getQuery(), QStringLiteral("recep"));
    QCOMPARE(results.getDevices()->size(), 3);

    const OXDeviceSearchMatch *first = results.getDevices()->at(0);
    QCOMPARE(*first->getMatchAttr(), QStringLiteral("displayName"));
    QCOMPARE(*first->getMatchAttrValue(), QStringLiteral("Reception PC"));
    QVERIFY(first->getFields()->isEmpty()); // "score" is listed, never stored
    QVERIFY(!first->asJson().contains("score"));
    // Device keys are extra keys in a hit, and replace its own "fields".
    const OXDeviceSearchMatch *second = results.getDevices()->at(1);
    QCOMPARE(second->getFields()->keys(), QStringList{"ipAddresses"});
    // The third hit keeps its place in the list although it does not count as set; hits are not
    // filtered by isSet().
    QVERIFY(!results.getDevices()->at(2)->isSet());

    const OXDeviceSearchMatch copy(first->asJson());
    QCOMPARE(copy.getId(), 1041);
    QCOMPARE(*copy.getMatchAttrValue(), QStringLiteral("Reception PC"));

    // The query and a hit's own texts do not count for isSet.
    OXDeviceSearchResults queryOnly;
    // The query is written although isSet() is false, so a false isSet() does not mean that the
    // record writes an empty object.
    queryOnly.fromJson(QStringLiteral(R"({"query": "q", "devices": []})"));
    QVERIFY(!queryOnly.isSet());
    QCOMPARE(compact(queryOnly.asJsonObject()), QStringLiteral(R"({"query":"q"})"));
    OXDeviceSearchMatch textsOnly(QStringLiteral(R"({"matchAttr": "a"})"));
    QVERIFY(!textsOnly.isSet());
    OXDeviceSearchResults none;
    QVERIFY(none.asJsonObject().isEmpty());
}

void TstRecords::terminalRequest()
{
    OXTerminalSessionRequest request;
    QVERIFY(request.isSet()); // "shell" starts as "DEFAULT"
    request.setUser(USER);
    // Only asJson() wraps the body in "terminal"; asJsonObject() returns the inner object alone.
    // Code that sends the object form gets no wrapper.
    QCOMPARE(request.asJson(),
             QStringLiteral("{\"terminal\": {\n    \"shell\": \"DEFAULT\",\n    \"user\": \"USER\"\n}\n}"));

    OXTerminalSessionRequest powerShell;
    powerShell.setUser(SYSTEM);
    powerShell.setShell(new QString(QStringLiteral("POWERSHELL")));
    QCOMPARE(compact(powerShell.asJsonObject()), QStringLiteral(R"({"shell":"POWERSHELL","user":"SYSTEM"})"));

    // The sizes are written when not zero; reading looks at the top level, not inside "terminal".
    powerShell.fromJsonObject(parse(R"({"width": 80, "height": 0, "user": "USER"})"));
    // The earlier shell "POWERSHELL" is gone because the new body lacks the key, and the starting
    // value "DEFAULT" does not come back either. The height of 0 is left out, while the width of
    // 80 is written.
    QCOMPARE(compact(powerShell.asJsonObject()), QStringLiteral(R"({"user":"USER","width":80})"));
    // The written text has "terminal" as its only top-level key, so reading it finds no user,
    // shell or size and empties them all. This request's text cannot be used to copy it.
    powerShell.fromJson(request.asJson());
    QVERIFY(!powerShell.isSet());
}

void TstRecords::terminalSetters()
{
    OXTerminalSessionRequest request;
    request.setUser(SYSTEM);
    // The value 2 is neither USER nor SYSTEM. It clears the user set just before instead of
    // leaving "SYSTEM" in place, so the key disappears from the output.
    request.setUser(static_cast<OXTerminalSessionUser>(2));
    QCOMPARE(compact(request.asJsonObject()), QStringLiteral(R"({"shell":"DEFAULT"})"));
    // An empty string and a null pointer are both accepted. The empty text is left out of the
    // output, and after null the request no longer counts as set.
    request.setShell(new QString());
    QVERIFY(request.asJsonObject().isEmpty());
    request.setShell(nullptr);
    QVERIFY(!request.isSet());
    OXTerminalSessionRequest sameText;
    sameText.setShell(new QString(QStringLiteral("POWERSHELL")));
    sameText.setShell(new QString(QStringLiteral("BASH")));
    QCOMPARE(compact(sameText.asJsonObject()), QStringLiteral(R"({"shell":"BASH"})"));
}

void TstRecords::credentialsKeepTheirClass()
{
    OXDeviceScriptingOptions options;
    options.fromJson(QStringLiteral(
        R"({"categories": [{"id": 1, "name": "c"}], "scripts": [{"name": "s"}], )"
        R"("credentials": {"roles": ["SR_RDP_ACCESS", "SR_ADMIN"], "credentials": [{"id": 7, "name": "Admin"}, 3]}})"));
    OXDeviceCredentialOptions *credentials = options.getCredentials();
    QCOMPARE(texts(credentials->getRoles()), (QStringList{"SR_RDP_ACCESS", "SR_ADMIN"}));
    // The bare 3 in the list is not an object but still takes a place, as a default credential
    // with id 0. Positions in the list therefore match those in the reply.
    QCOMPARE(credentials->getCredentials()->size(), 2);
    QCOMPARE(credentials->getCredentials()->at(0)->getId(), 7);
    QCOMPARE(*credentials->getCredentials()->at(0)->getName(), QStringLiteral("Admin"));
    QCOMPARE(credentials->getCredentials()->at(1)->getId(), 0);

    // Values that are not objects leave the credential options in place.
    for (const char *other : {"null", "\"x\"", "5", "true", "[1]"}) {
        // For each value the record must be the same object as before and still hold the two roles
        // from the first read; null is no exception and does not clear it.
        options.fromJson(QStringLiteral(R"({"credentials": %1})").arg(QLatin1String(other)));
        QCOMPARE(options.getCredentials(), credentials);
        QCOMPARE(credentials->getRoles()->size(), 2);
    }
    // An empty object is an object, so it is read and empties the roles. The getter is called
    // again because the pointer taken earlier is not relied on after such a read. With nothing
    // set, the key is not written.
    options.fromJson(QStringLiteral(R"({"credentials": {}})"));
    QVERIFY(options.getCredentials()->getRoles()->isEmpty());
    QVERIFY(!options.asJsonObject().contains("credentials"));
}

void TstRecords::listOfIdsAndMapOfTexts()
{
    OXUser user;
    user.fromJsonObject(parse(R"({"deviceIds": [3, 5]})"));
    QCOMPARE(compact(user.asJsonObject()), QStringLiteral(R"({"deviceIds":[3,5]})"));
    // A key that is present with an empty list clears the stored ids, unlike a missing key, which
    // keeps them.
    user.fromJsonObject(parse(R"({"deviceIds": []})"));
    QVERIFY(!user.isSet());

    OXAppVersionComponent component;
    component.fromJsonObject(parse(
        R"({"name": "OXVEL_DESKTOP_MAC", "resources": )"
        "{\"version\": \"0.1.400\", \"url\": \"https://dl/x.pkg\", \"sha256\": \"ab12\", \"size\": 5}}"));
    const QMap<QString, QString *> *resources = component.getResources();
    QCOMPARE(*resources->value("version"), QStringLiteral("0.1.400"));
    // The map holds only texts. The number 5 is not converted to "5": its key stays with an empty
    // text, which is also written, although an empty text directly in a record would be left out.
    QVERIFY(resources->value("size")->isEmpty());
    QCOMPARE(component.asJsonObject().value("resources").toObject(),
             parse("{\"version\": \"0.1.400\", \"url\": \"https://dl/x.pkg\", \"sha256\": \"ab12\", "
                   "\"size\": \"\"}"));
    OXAppVersionComponent notObject;
    // A body that is valid JSON but no object leaves the component with nothing to write.
    notObject.fromJson(QStringLiteral("5"));
    QVERIFY(notObject.asJsonObject().isEmpty());
}

void TstRecords::memberOrder()
{
    QVERIFY(NodeLayout().fieldsDeclaredLast());
    // Reading and writing keep the table's order regardless.
    QCOMPARE(OXDevice::allFields.size(), 28);
    // These counts pin the sizes of the key tables, so adding or removing a key in either class
    // means updating the number here.
    QCOMPARE(OXDeviceSearchMatch::allFields.size(), 26);
}

void TstRecords::textsAreUtf8()
{
    // The suite runs under LC_ALL=C, where the locale's 8-bit encoding would turn these into '?'.
    const QString name = QStringLiteral("Zahnarztpraxis M\u00fcller \u65e5\u672c \U0001F600");
    OXOrganization organization;
    // The name mixes a Latin letter, Japanese characters and one character outside the basic
    // plane, which takes two QString units. It must survive both reading and a write followed by a
    // read.
    organization.fromJson(QStringLiteral(R"({"name": "%1"})").arg(name));
    QCOMPARE(*organization.getName(), name);
    OXOrganization copy;
    copy.fromJson(organization.asJson());
    QCOMPARE(*copy.getName(), name);
    // Checked at compile time, so making devices copyable breaks the build and not just a test. A
    // memberwise copy would leave two records holding the same pointers.
    static_assert(!std::is_copy_constructible<OXDevice>::value && !std::is_copy_assignable<OXDevice>::value,
                  "records own raw pointers");
}

void TstRecords::badBodies_data()
{
    addBadBodyRows();
}

void TstRecords::badBodies()
{
    QFETCH(QByteArray, body);
    // The size is passed explicitly so that a NUL inside a body does not end the text early.
    const QString text = QString::fromUtf8(body.constData(), body.size());

    for (const QString &name : mainFlowRecordNames()) {
        // The yardstick is an untouched record of the same class and not {}, since some records
        // write numbers or nested defaults from the start. A bad body must leave the record
        // writing exactly what a new one writes.
        std::unique_ptr<OXObject> fresh(static_cast<OXObject *>(create(name)));
        std::unique_ptr<OXObject> read(static_cast<OXObject *>(create(name)));
        QCOMPARE(read->fromJson(text), read.get());
        QCOMPARE(compact(read->asJsonObject()), compact(fresh->asJsonObject()));
        // The factory's text form and the text constructors read the same way.
        std::unique_ptr<OXObject> made(static_cast<OXObject *>(create(text, name)));
        QCOMPARE(compact(made->asJsonObject()), compact(fresh->asJsonObject()));
    }
    // Reading treats "shell" as absent, which empties it like any text.
    OXTerminalSessionRequest request;
    request.fromJson(text);
    QVERIFY(!request.isSet());
    OXDevice device(text);
    QVERIFY(device.getFields()->isEmpty());
}

void TstRecords::wrongKinds()
{
    // Every modelled key with a value of the wrong kind, and a NUL after a complete object.
    const QString body = QStringLiteral(
        R"({"id": "12", "offline": 1, "displayName": 7, "created": "1700000000", "tags": {"a": 1},)"
        R"( "userData": [1], "references": "x", "maintenance": null, "ipAddresses": "10.0.0.1",)"
        R"( "notes": [5, {"text": 3}], "managementOptions": [1, null, "RDP"], "fields": "f"})");
    // The first object is read and the part after the NUL is ignored. If the tail were read, the
    // id would be 9; it is 0 because "12" is a text, not a number.
    OXDevice device(body + QChar(0) + QStringLiteral(R"({"id": 9})"));
    QCOMPARE(device.getId(), 0);
    QVERIFY(!device.isOffline());
    QVERIFY(device.getDisplayName()->isEmpty());
    QVERIFY(device.getIpAddresses()->isEmpty());
    // Elements that are not texts become empty texts and keep their places, so "RDP" stays third.
    QCOMPARE(texts(device.getManagementOptions()), (QStringList{"", "", "RDP"}));
    QVERIFY(device.getFields()->isEmpty());
    const QJsonObject written = device.asJsonObject();
    // "created" accepts digits given as text, whereas the id does not.
    QCOMPARE(written.value("created").toInt(), 1700000000);
    QCOMPARE(written.value("references").toObject(), parse(R"({"model_type": "string", "value": "x"})"));
    QCOMPARE(written.value("maintenance").toObject(), QJsonObject());
    // Each element yields a note: the bare 5 gives a default one, and the second loses its text
    // because 3 is not a string. Both write as {}.
    QCOMPARE(written.value("notes").toArray(), QJsonDocument::fromJson("[{}, {}]").array());
    QVERIFY(!written.contains("tags") && !written.contains("userData"));

    OXLink link;
    link.fromJson(QStringLiteral("{\"url\": \"a\"}") + QChar(0) + QStringLiteral("{\"url\": \"b\"}"));
    QCOMPARE(*link.getUrl(), QStringLiteral("a"));
}

// The guiless main starts a core application, so the tests need no display. The moc file is
// included below it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
