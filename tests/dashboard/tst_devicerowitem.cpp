/*
 * Turns JSON records into OXDevice and OXDeviceSearchMatch objects, builds a DeviceRowItem from
 * each, and compares the fields a list row would show. The table-driven cases split into a slot
 * ending in _data, which fills the rows, and a test slot that QtTest runs once per row, so column
 * names and types must match the QFETCH calls. The device and search cases share one comparison
 * helper that reads the expected columns of whichever row is running. The other cases check a
 * complete fixture, the node class names and icons, the spelling of management options, and that a
 * record written back to JSON gives the same row.
 */
#include "dashboardtestutil.h"
#include "devicerowitem.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

#include <QJsonArray>
#include <QtTest>

using DashboardTest::jsonText;

namespace {

// The three texts of a row against the current data row's expected columns.
void compareTexts(const DeviceRowItem &row)
{
    // QFETCH finds a column by the variable's name in the row now running, so every table whose
    // test calls this helper needs these three QString columns.
    QFETCH(QString, displayName);
    QFETCH(QString, info);
    QFETCH(QString, lastUserName);
    // A failed QCOMPARE returns from this helper only, not from the test slot that called it; both
    // callers therefore make it their last statement.
    QCOMPARE(row.displayName, displayName);
    QCOMPARE(row.info, info);
    QCOMPARE(row.lastUserName, lastUserName);
}

} // namespace

// The row builders and the icon table: what a device list shows for each kind of record.
class TestDeviceRowItem : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before the other slots and skips them when it fails, so no row text is
    // compared without the catalogue installed.
    void initTestCase() { QVERIFY(DashboardTest::installCatalogue()); }

    void deviceRow_data();
    void deviceRow();
    void fullDeviceFixture();
    void searchRow_data();
    void searchRow();
    void nodeClass_data();
    void nodeClass();
    void managementOptions_data();
    void managementOptions();
    void cachedCopyKeepsTheRow();
};

void TestDeviceRowItem::deviceRow_data()
{
    QTest::addColumn<QJsonObject>("device");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("lastUserName");

    // This row and the next two each pair the expected name with the candidate that follows it,
    // which pins the order displayName, systemName, dnsName, netbiosName. The rows after them
    // offer a single candidate.
    QTest::newRow("display name first")
        << QJsonObject{{"displayName", "Alpha"}, {"systemName", "SYS"}} << "Alpha"
        << ""
        << "";
    QTest::newRow("system name") << QJsonObject{{"systemName", "SYS"}, {"dnsName", "dns.local"}} << "SYS"
                                 << ""
                                 << "";
    QTest::newRow("dns name") << QJsonObject{{"dnsName", "dns.local"}, {"netbiosName", "NB"}} << "dns.local"
                              << ""
                              << "";
    QTest::newRow("netbios name") << QJsonObject{{"netbiosName", "NB"}} << "NB"
                                  << ""
                                  << "";
    // The public address is used twice here: as the name, because nothing better is present, and
    // again in its own section of the info text.
    QTest::newRow("public address as name") << QJsonObject{{"publicIP", "192.0.2.10"}} << "192.0.2.10"
                                            << "Public IP:\n192.0.2.10"
                                            << "";
    QTest::newRow("no name at all") << QJsonObject{} << "Empty name"
                                    << ""
                                    << "";
    QTest::newRow("padded and blank addresses")
        << QJsonObject{{"displayName", "A"}, {"ipAddresses", QJsonArray{"  10.0.0.5 ", ""}}} << "A"
        << "IP Addresses:\n10.0.0.5"
        << "";
    // A list with an entry prints its heading even if no entry has text, and then ends without a
    // trailing line break.
    QTest::newRow("only blank addresses keep the heading")
        << QJsonObject{{"displayName", "A"}, {"macAddresses", QJsonArray{" "}}} << "A"
        << "MAC Addresses:"
        << "";
    // With no section before it, the info must start directly at "OS:". The absent build number is
    // skipped without leaving an empty line between the name and the release id.
    QTest::newRow("os without leading line break")
        << QJsonObject{{"displayName", "A"}, {"os", QJsonObject{{"name", "Ubuntu"}, {"releaseId", "22.04"}}}}
        << "A"
        << "OS:\nUbuntu\nOS Release ID:\n22.04"
        << "";
    // The serial counts only as a JSON string. The number 1234 is not converted, and the heading
    // is left out along with the value.
    QTest::newRow("numeric serial adds nothing")
        << QJsonObject{{"displayName", "A"}, {"system", QJsonObject{{"biosSerialNumber", 1234}}}} << "A"
        << ""
        << "";
    QTest::newRow("empty serial adds nothing")
        << QJsonObject{{"displayName", "A"}, {"system", QJsonObject{{"biosSerialNumber", ""}}}} << "A"
        << ""
        << "";
    // The serial comes before the public address in the info, although "publicIP" precedes
    // "system" in the record.
    QTest::newRow("serial then public address")
        << QJsonObject{{"displayName", "A"},
                       {"publicIP", "198.51.100.1"},
                       {"system", QJsonObject{{"biosSerialNumber", "X1"}}}}
        << "A"
        << "Bios Serial Number:\nX1\nPublic IP:\n198.51.100.1"
        << "";
    // The user gets a text of its own and adds nothing to the info. The doubled backslash is C++
    // escaping for a single one.
    QTest::newRow("last user") << QJsonObject{{"displayName", "A"}, {"lastLoggedInUser", "DOM\\bob"}} << "A"
                               << ""
                               << "Last login by DOM\\bob";
    // A device nobody has used yet: the service sends null, which must read as absent.
    QTest::newRow("null last user") << QJsonObject{{"displayName", "A"},
                                                   {"lastLoggedInUser", QJsonValue::Null}}
                                    << "A"
                                    << ""
                                    << "";
    QTest::newRow("null os and system")
        << QJsonObject{{"displayName", "A"}, {"os", QJsonValue::Null}, {"system", QJsonValue::Null}} << "A"
        << ""
        << "";
    // Unlike null, an object counts as present, so the prefix appears; as it is not a string,
    // nothing follows the prefix.
    QTest::newRow("last user as an object without a text")
        << QJsonObject{{"displayName", "A"}, {"lastLoggedInUser", QJsonObject{{"name", "x"}}}} << "A"
        << ""
        << "Last login by ";
}

void TestDeviceRowItem::deviceRow()
{
    QFETCH(QJsonObject, device);
    // The record is built from JSON text rather than from the object, so parsing is covered
    // together with the row builder.
    compareTexts(DeviceRowItem::fromDevice(Oxvel::OXDevice(jsonText(device))));
}

void TestDeviceRowItem::fullDeviceFixture()
{
    const Oxvel::OXDevice record(jsonText(DashboardTest::fixture("device-full.json")));
    const DeviceRowItem row = DeviceRowItem::fromDevice(record);
    QCOMPARE(row.displayName, QStringLiteral("FRONT-DESK-01"));
    QCOMPARE(row.nodeType, QStringLiteral("Windows Workstation"));
    QCOMPARE(row.deviceIcon, QStringLiteral("qrc:/images/windows_icon.png"));
    QCOMPARE(row.offline, false);
    QCOMPARE(row.nodeId, 101);
    QCOMPARE(row.managementOptions, (QStringList{"rdp", "terminal", "teamviewer"}));
    QCOMPARE(row.lastUserName, QStringLiteral("Last login by FRONTDESK\\anna"));
    // Splitting the text lets a failure name the first line that differs instead of printing two
    // long strings.
    const QStringList lines = row.info.split('\n');
    // Fixes the order of all sections at once: serial, public address, IP addresses, MAC
    // addresses, then the OS values. Several addresses share one heading, each on its own line.
    QCOMPARE(lines,
             (QStringList{"Bios Serial Number:", "SN-4411", "Public IP:", "203.0.113.7",
                          "IP Addresses:", "10.0.0.5", "fe80::1", "MAC Addresses:", "00:11:22:33:44:55",
                          "OS:", "Windows 11 Pro", "OS Build Number:", "22631", "OS Release ID:", "23H2"}));
}

void TestDeviceRowItem::searchRow_data()
{
    QTest::addColumn<QJsonObject>("match");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("lastUserName");

    QTest::newRow("attribute with a display name")
        << QJsonObject{{"displayName", "A"}, {"matchAttr", "ipAddress"}, {"matchAttrValue", "10.1.2.3"}}
        << "A"
        << ""
        << "IP Address: 10.1.2.3";
    QTest::newRow("unknown attribute shown as its key")
        << QJsonObject{{"systemName", "S"}, {"matchAttr", "customKey"}, {"matchAttrValue", "v"}} << "S"
        << ""
        << "customKey: v";
    // Two differences from a device row: the public address neither serves as the name nor adds a
    // section. With no matched attribute, the ": " separator still remains between two empty
    // texts.
    QTest::newRow("no names, no public address step")
        << QJsonObject{{"publicIP", "192.0.2.10"}} << "Empty name"
        << ""
        << ": ";
    // The serial and OS are read from the nested "fields" object, while a device record has them
    // at its top level. The attribute key is translated to the same wording as the section
    // heading.
    QTest::newRow("serial and os, no address sections")
        << QJsonObject{{"displayName", "A"},
                       {"matchAttr", "biosSerialNumber"},
                       {"matchAttrValue", "X1"},
                       {"fields", QJsonObject{{"system", QJsonObject{{"biosSerialNumber", "X1"}}},
                                              {"os", QJsonObject{{"buildNumber", "19045"}}},
                                              {"lastLoggedInUser", QJsonValue::Null}}}}
        << "A"
        << "Bios Serial Number:\nX1\nOS Build Number:\n19045"
        << "Bios Serial Number: X1";
}

void TestDeviceRowItem::searchRow()
{
    QFETCH(QJsonObject, match);
    compareTexts(DeviceRowItem::fromSearchMatch(Oxvel::OXDeviceSearchMatch(jsonText(match))));
}

void TestDeviceRowItem::nodeClass_data()
{
    QTest::addColumn<QString>("nodeClass");
    QTest::addColumn<QString>("nodeType");
    QTest::addColumn<QString>("icon");

    const QString windows = "qrc:/images/windows_icon.png";
    const QString apple = "qrc:/images/apple_icon.png";
    const QString linux = "qrc:/images/linux_icon.png";
    const QString question = "qrc:/images/question_icon.png";
    const QString globe = "qrc:/images/globe_icon.png";
    QTest::newRow("windows server") << "WINDOWS_SERVER"
                                    << "Windows Server" << windows;
    QTest::newRow("windows workstation") << "WINDOWS_WORKSTATION"
                                         << "Windows Workstation" << windows;
    // Name and icon are decided separately: this class has a readable name but still gets the
    // question mark, as do the Windows laptop and the Linux desktop and laptop.
    QTest::newRow("windows desktop") << "WINDOWS_DESKTOP"
                                     << "Windows Desktop" << question;
    QTest::newRow("windows laptop") << "WINDOWS_LAPTOP"
                                    << "Windows Laptop" << question;
    QTest::newRow("linux server") << "LINUX_SERVER"
                                  << "Linux Server" << linux;
    QTest::newRow("linux workstation") << "LINUX_WORKSTATION"
                                       << "Linux Workstation" << linux;
    QTest::newRow("linux desktop") << "LINUX_DESKTOP"
                                   << "Linux Desktop" << question;
    QTest::newRow("linux laptop") << "LINUX_LAPTOP"
                                  << "Linux Laptop" << question;
    QTest::newRow("mac") << "MAC"
                         << "Mac" << apple;
    QTest::newRow("mac laptop") << "MAC_LAPTOP"
                                << "Mac Laptop" << apple;
    QTest::newRow("vm host") << "VMWARE_VM_HOST"
                             << "VMware Host"
                             << "qrc:/images/vm_host_icon.png";
    QTest::newRow("vm guest") << "VMWARE_VM_GUEST"
                              << "VMware Virtual Machine"
                              << "qrc:/images/vm_guest_icon.png";
    QTest::newRow("cloud monitor") << "CLOUD_MONITOR_TARGET"
                                   << "Cloud Monitor Target"
                                   << "qrc:/images/cloud_icon.png";
    // This class also starts with "NMS_" but has its own icon, so it must be matched before the
    // general prefix, which gives the globe.
    QTest::newRow("nms agent") << "NMS_NETWORK_MANAGEMENT_AGENT"
                               << "NMS Network management agent"
                               << "qrc:/images/server_icon.png";
    QTest::newRow("nms printer") << "NMS_PRINTER"
                                 << "NMS Printer" << globe;
    QTest::newRow("nms private gateway") << "NMS_PRIVATE_NETWORK_GATEWAY"
                                         << "NMS Private network gateway" << globe;
    // "NMS_" only at the start; "MAC" anywhere wins over it.
    QTest::newRow("nms mac is apple") << "NMS_MACHINE"
                                      << "NMS_MACHINE" << apple;
    // A class without a readable name is shown as its raw key, so the type column still tells the
    // user something.
    QTest::newRow("unknown class") << "TOASTER"
                                   << "TOASTER" << question;
    QTest::newRow("lower case is unknown") << "windows_server"
                                           << "windows_server" << question;
    QTest::newRow("empty class") << ""
                                 << "" << question;
}

void TestDeviceRowItem::nodeClass()
{
    QFETCH(QString, nodeClass);
    QFETCH(QString, nodeType);
    QFETCH(QString, icon);

    // The icon is checked twice, first from the static lookup and then on a built row, so the row
    // builder cannot drift from the table.
    QCOMPARE(DeviceRowItem::iconForNodeClass(nodeClass), icon);
    const Oxvel::OXDevice device(jsonText({{"displayName", "A"}, {"nodeClass", nodeClass}}));
    const DeviceRowItem row = DeviceRowItem::fromDevice(device);
    QCOMPARE(row.nodeType, nodeType);
    QCOMPARE(row.deviceIcon, icon);
}

void TestDeviceRowItem::managementOptions_data()
{
    QTest::addColumn<QJsonArray>("options");
    QTest::addColumn<QStringList>("expected");

    // Lists spell the remote tool as the service does; the menus test "oxvelconnect".
    QTest::newRow("service spelling")
        << QJsonArray{"rdp", "oxvel_connect", "terminal"} << QStringList{"rdp", "oxvelconnect", "terminal"};
    // The remote tool is recognised in any letter case, and the result is always the lower-case
    // spelling without the underscore.
    QTest::newRow("any letter case") << QJsonArray{"Oxvel_Connect"} << QStringList{"oxvelconnect"};
    // Only the remote tool loses its underscore; "system_terminal" must keep its own.
    QTest::newRow("others unchanged, in order") << QJsonArray{"splashtop", "system_terminal", "rdp"}
                                                << QStringList{"splashtop", "system_terminal", "rdp"};
    QTest::newRow("none") << QJsonArray{} << QStringList{};
}

void TestDeviceRowItem::managementOptions()
{
    QFETCH(QJsonArray, options);
    QFETCH(QStringList, expected);
    // One object serves both record types, since each reads displayName and managementOptions from
    // the top level. Both row builders must normalise the list alike.
    const QJsonObject json{{"displayName", "A"}, {"managementOptions", options}};
    QCOMPARE(DeviceRowItem::fromDevice(Oxvel::OXDevice(jsonText(json))).managementOptions, expected);
    QCOMPARE(DeviceRowItem::fromSearchMatch(Oxvel::OXDeviceSearchMatch(jsonText(json))).managementOptions,
             expected);
}

// The cache stores records written to JSON and read back; their rows must be the same.
void TestDeviceRowItem::cachedCopyKeepsTheRow()
{
    QJsonObject json = DashboardTest::fixture("device-full.json");
    // The fixture itself is online, so the flag is switched on here; a copy that lost it and came
    // back as online would then be noticed.
    json.insert("offline", true);
    const Oxvel::OXDevice original(jsonText(json));
    const Oxvel::OXDevice copy(original.asJson());
    const DeviceRowItem a = DeviceRowItem::fromDevice(original);
    const DeviceRowItem b = DeviceRowItem::fromDevice(copy);
    QCOMPARE(b.displayName, a.displayName);
    QCOMPARE(b.info, a.info);
    QCOMPARE(b.lastUserName, a.lastUserName);
    QCOMPARE(b.nodeType, a.nodeType);
    // Compared with true instead of a.offline, so the check also fails if the original record had
    // already lost the flag.
    QCOMPARE(b.offline, true);
    QCOMPARE(b.managementOptions, a.managementOptions);

    // Null has to survive the round trip as "no user". Had it been written back as some other
    // present value, the copy's row would show "Last login by " with nothing after it.
    QJsonObject unused = json;
    unused.insert("lastLoggedInUser", QJsonValue::Null);
    const Oxvel::OXDevice withNull(jsonText(unused));
    const Oxvel::OXDevice nullCopy(withNull.asJson());
    QCOMPARE(DeviceRowItem::fromDevice(nullCopy).lastUserName, QString());
}

// Creates an application object without a GUI, so these tests need no display. The moc include
// below is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDeviceRowItem)
#include "tst_devicerowitem.moc"
