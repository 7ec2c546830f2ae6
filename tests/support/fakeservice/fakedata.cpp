/*
 * Builds the JSON the fake service answers with: organizations, devices, two users, components and
 * remote-access and scripting options. A DeviceSpec holds the few values that differ between
 * devices, and makeDevice() expands it into the full object, so hand-written and generated devices
 * have the same shape. FakeData::demo() fills its specs by hand; FakeData::generated() starts from
 * that set and swaps in organizations and devices drawn by generateDevice() from a seeded
 * generator. Nothing here reads the clock, so equal arguments give equal timestamps and ids.
 */
#include "fakedata.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <random>

namespace OxvelTest {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What describes one device; the rest of its keys follow from it.
struct DeviceSpec
{
    // Also decides the keys that vary without a field of their own: asset tag, department,
    // maintenance window, notes and the reboot flag.
    int id = 0;
    int organizationId = 0;
    QString organizationName;
    // Decides the management options, the device type, the role and policy ids, and whether "os"
    // and "system" are filled.
    QString nodeClass;
    QString displayName;
    QString systemName;
    // Left empty, this gives an empty "ipAddresses" list rather than a list with one empty text.
    // The MAC address works the same way.
    QString ip;
    QString mac;
    QString publicIp;
    // This and the fields down to serial reach the JSON only for agent classes; makeDevice()
    // ignores them for the others.
    QString osName;
    QString buildNumber;
    QString releaseId;
    QString manufacturer;
    QString model;
    QString serial;
    QJsonValue lastLoggedInUser; // a text or null
    bool offline = false;
    // In seconds, like lastContact: demo() moves both by multiples of 86400, one day.
    qint64 created = 0;
    qint64 lastContact = 0;
};

// Matches by prefix, so WINDOWS_WORKSTATION and WINDOWS_SERVER share one list. A class outside the
// three families, such as NMS_SWITCH, gets an empty array, which leaves the key in the device but
// offers nothing.
QJsonArray managementOptionsFor(const QString &nodeClass)
{
    if (nodeClass.startsWith(QLatin1String("WINDOWS")))
        return {s("rdp"),           s("teamviewer"), s("splashtop"),
                s("oxvel_connect"), s("terminal"),   s("system_terminal")};
    if (nodeClass.startsWith(QLatin1String("MAC")))
        return {s("teamviewer"), s("splashtop"), s("oxvel_connect"), s("terminal")};
    if (nodeClass.startsWith(QLatin1String("LINUX")))
        return {s("splashtop"), s("terminal"), s("system_terminal")};
    return {};
}

// AGENT is the fallback, so a new class without an agent needs a branch here as well as being
// refused by isAgentClass(); otherwise its "deviceType" would contradict its null "os" and
// "system".
QString deviceTypeFor(const QString &nodeClass)
{
    if (nodeClass.startsWith(QLatin1String("NMS_")))
        return s("NMS");
    if (nodeClass == QLatin1String("CLOUD_MONITOR_TARGET"))
        return s("CLOUD_MONITOR");
    return s("AGENT");
}

// Expands a spec into a whole device object. Values that occur twice, such as the organization,
// location, role and policy ids, are computed once and used both at the top level and under
// "references", so the two places agree. Change them here, not at a single insert.
QJsonObject makeDevice(const DeviceSpec &d)
{
    const bool agent = isAgentClass(d.nodeClass);
    // The ids hang on the class name alone, so devices of one class share a role (500 to 539) and
    // a policy (30 to 39). Two different classes may still land on the same number.
    const int roleId = 500 + int(qHash(d.nodeClass) % 40);
    const int policyId = 30 + int(qHash(d.nodeClass) % 10);
    // The part before the first underscore: WINDOWS_SERVER gives WINDOWS, and MAC, having none,
    // stays whole.
    const QString family = d.nodeClass.section(QLatin1Char('_'), 0, 0);
    const QJsonObject organization{{s("id"), d.organizationId},
                                   {s("name"), d.organizationName},
                                   {s("description"), d.organizationName + s(" managed endpoints")},
                                   {s("nodeApprovalMode"), s("AUTOMATIC")}};
    // One location per organization, with an id derived from it: organization 3 has location 31.
    const QJsonObject location{{s("id"), d.organizationId * 10 + 1},
                               {s("name"), s("Main office")},
                               {s("address"), s("1 Harbour Street")},
                               {s("description"), s("Head office")}};
    const QJsonObject policy{{s("id"), policyId},
                             {s("parentPolicyId"), 0},
                             {s("name"), family + s(" default policy")},
                             {s("description"), s("Monitoring and patching defaults")},
                             {s("nodeClass"), d.nodeClass},
                             {s("updated"), d.created + 86400},
                             {s("nodeClassDefault"), true}};
    // The chassis type set here is read back for "system" below, so both report the same one. The
    // role is dated 30 days before the device.
    const QJsonObject role{
        {s("id"), roleId},
        {s("name"), d.nodeClass},
        {s("description"), s("Built-in role")},
        {s("nodeClass"), d.nodeClass},
        {s("custom"), false},
        {s("chassisType"), d.nodeClass.endsWith(QLatin1String("LAPTOP")) ? s("LAPTOP") : s("DESKTOP")},
        {s("created"), d.created - 86400 * 30}};

    QJsonObject o;
    o.insert(s("id"), d.id);
    o.insert(s("parentDeviceId"), 0);
    o.insert(s("organizationId"), d.organizationId);
    o.insert(s("locationId"), location.value(s("id")));
    o.insert(s("nodeClass"), d.nodeClass);
    o.insert(s("nodeRoleId"), roleId);
    o.insert(s("rolePolicyId"), policyId);
    o.insert(s("policyId"), policyId);
    o.insert(s("approvalStatus"), s("APPROVED"));
    o.insert(s("offline"), d.offline);
    o.insert(s("displayName"), d.displayName);
    o.insert(s("systemName"), d.systemName);
    o.insert(s("dnsName"), d.systemName.toLower() + s(".corp.example"));
    // NetBIOS names hold at most 15 characters: "Lees-MacBook-Pro" has 16 and becomes
    // "LEES-MACBOOK-PR".
    o.insert(s("netbiosName"), d.systemName.left(15).toUpper());
    o.insert(s("created"), d.created);
    o.insert(s("lastContact"), d.lastContact);
    o.insert(s("lastUpdate"), d.lastContact);
    // The id is padded with zeros to five digits: device 101 gets AT-00101.
    o.insert(s("userData"),
             QJsonObject{{s("assetTag"), QStringLiteral("AT-%1").arg(d.id, 5, 10, QLatin1Char('0'))}});
    o.insert(s("tags"), QJsonArray{family.toLower(), d.offline ? s("offline") : s("active")});
    o.insert(s("fields"), QJsonObject{{s("department"), d.id % 2 ? s("Finance") : s("Operations")}});
    // Every seventh id is in maintenance, from an hour before its last contact to an hour after.
    // In the demo set these are 203 (7 x 29) and 301 (7 x 43). The others carry an empty object,
    // so the key is there either way.
    o.insert(s("maintenance"), d.id % 7 == 0 ? QJsonObject{{s("status"), s("IN_MAINTENANCE")},
                                                           {s("start"), d.lastContact - 3600},
                                                           {s("end"), d.lastContact + 3600}}
                                             : QJsonObject{});
    o.insert(s("references"), QJsonObject{{s("organization"), organization},
                                          {s("location"), location},
                                          {s("rolePolicy"), policy},
                                          {s("policy"), policy},
                                          {s("role"), role}});
    o.insert(s("managementOptions"), managementOptionsFor(d.nodeClass));
    o.insert(s("ipAddresses"), d.ip.isEmpty() ? QJsonArray{} : QJsonArray{d.ip});
    o.insert(s("macAddresses"), d.mac.isEmpty() ? QJsonArray{} : QJsonArray{d.mac});
    o.insert(s("publicIP"), d.publicIp);
    // Ids divisible by 3 carry one note, for instance 102; the rest have an empty list.
    o.insert(s("notes"), d.id % 3 == 0 ? QJsonArray{QJsonObject{{s("text"), s("Replaced the disk in March")}}}
                                       : QJsonArray{});
    o.insert(s("deviceType"), deviceTypeFor(d.nodeClass));
    // Both branches insert "os" and "system", so a reader meets an object or an explicit null, not
    // a missing key.
    if (agent) {
        // Ids divisible by 5 need a reboot. No demo device does, but in a generated set 1005 and
        // 1010 do.
        o.insert(s("os"), QJsonObject{{s("manufacturer"), d.manufacturer},
                                      {s("name"), d.osName},
                                      {s("architecture"), s("64-bit")},
                                      {s("buildNumber"), d.buildNumber},
                                      {s("releaseId"), d.releaseId},
                                      {s("servicePackMajorVersion"), 0},
                                      {s("servicePackMinorVersion"), 0},
                                      {s("locale"), s("en-US")},
                                      {s("language"), s("English")},
                                      {s("needsReboot"), d.id % 5 == 0}});
        // The memory size is computed in qint64 because 16 GiB, 17179869184 bytes, does not fit a
        // 32-bit int.
        o.insert(s("system"), QJsonObject{{s("name"), d.systemName},
                                          {s("manufacturer"), d.manufacturer},
                                          {s("model"), d.model},
                                          {s("biosSerialNumber"), d.serial},
                                          {s("serialNumber"), d.serial},
                                          {s("domain"), s("corp.example")},
                                          {s("domainRole"), s("Member Workstation")},
                                          {s("numberOfProcessors"), 1},
                                          {s("totalPhysicalMemory"), qint64(16) * 1024 * 1024 * 1024},
                                          {s("virtualMachine"), false},
                                          {s("chassisType"), role.value(s("chassisType"))}});
    } else {
        o.insert(s("os"), QJsonValue::Null);
        o.insert(s("system"), QJsonValue::Null);
    }
    // Inserted for devices without an agent too; a spec that leaves the value unset yields null,
    // the default of QJsonValue.
    o.insert(s("lastLoggedInUser"), d.lastLoggedInUser);
    return o;
}

// The id picks the varying parts: multiples of 3 use MANUAL approval, so the third demo
// organization does, and the contract number is 1000 plus the id, C-1001 for organization 1.
QJsonObject makeOrganization(int id, const QString &name)
{
    return {{s("id"), id},
            {s("name"), name},
            {s("description"), name + s(" managed endpoints")},
            {s("userData"), QJsonObject{{s("accountManager"), s("Dana Whitfield")}}},
            {s("nodeApprovalMode"), id % 3 == 0 ? s("MANUAL") : s("AUTOMATIC")},
            {s("tags"), QJsonArray{s("customer")}},
            {s("fields"), QJsonObject{{s("contract"), QStringLiteral("C-%1").arg(1000 + id)}}}};
}

// The lengths of these three lists, 14, 12 and 10, are written out as numbers where
// generateDevice() and FakeData::generated() index them. Adding or removing a word means changing
// those numbers too; a shortened list would otherwise be read past its end.
const char *const kOrgWords1[] = {"Northwind",  "Bluefin", "Harbor",   "Cedar",   "Summit",
                                  "Riverside",  "Granite", "Lakeside", "Maple",   "Ironwood",
                                  "Silverline", "Pioneer", "Redwood",  "Oakridge"};
const char *const kOrgWords2[] = {"Dental", "Logistics",  "Legal",     "Accounting", "Clinic", "Builders",
                                  "Foods",  "Architects", "Insurance", "Schools",    "Motors", "Hotels"};
const char *const kFirstNames[] = {"anna",  "ben",   "chloe", "david", "emma",
                                   "farid", "grace", "hiro",  "ines",  "jonas"};

} // namespace

// MAC is matched without an underscore because the bare class MAC exists beside MAC_DESKTOP.
// makeDevice() fills "os" and "system" by this answer.
bool isAgentClass(const QString &nodeClass)
{
    return nodeClass.startsWith(QLatin1String("WINDOWS_")) || nodeClass.startsWith(QLatin1String("MAC")) ||
           nodeClass.startsWith(QLatin1String("LINUX_"));
}

// Multiplying by 31, an odd number, runs through all 256 byte values in each block of 256, and i /
// 256 shifts every block by one against the block before. Byte 0 is 0 and byte 256 is 1, so
// neighbouring blocks differ and a lost or swapped piece of a download shows up in a comparison.
QByteArray sampleContent(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 256) & 0xff);
    return bytes;
}

// Searches in list order and returns the first match, so with duplicate ids the later device stays
// hidden. An entry without a numeric "id" counts as 0.
QJsonObject FakeData::device(int id) const
{
    for (const QJsonValue &v : devices) {
        if (v.toObject().value(QStringLiteral("id")).toInt() == id)
            return v.toObject();
    }
    return {};
}

FakeData FakeData::demo()
{
    FakeData data;
    const QString orgs[] = {s("Northwind Dental"), s("Bluefin Logistics"), s("Cedar Legal")};
    // The ids run from 1 to 3, so organization n is orgs[n - 1]; the specs below rely on that
    // pairing.
    for (int i = 0; i < 3; ++i)
        data.organizations.append(makeOrganization(i + 1, orgs[i]));

    const qint64 t = 1766300000; // a fixed moment, so runs are reproducible
    // The values are positional and follow the field order of DeviceSpec. A field inserted in the
    // middle of the struct would shift the values in each row, so add new ones at the end. Rows
    // 104 and 203 are the devices without an agent and leave their system details empty. The
    // offline rows, 201 and 302, were last in contact three and nine days before t, while the
    // others are within ten minutes of it.
    const QList<DeviceSpec> specs{
        {101, 1, orgs[0], s("WINDOWS_WORKSTATION"), s("Reception PC"), s("DESKTOP-4F2K9QX"), s("10.0.1.21"),
         s("00:1A:2B:3C:4D:5E"), s("203.0.113.10"), s("Microsoft Windows 11 Pro"), s("22631"), s("23H2"),
         s("Dell Inc."), s("OptiPlex 7010"), s("5CD1234XYZ"), s("NORTHWIND\\anna.berg"), false,
         t - 86400 * 200, t},
        {102, 1, orgs[0], s("MAC"), s("Dr. Lee's MacBook"), s("Lees-MacBook-Pro"), s("10.0.1.35"),
         s("A4:83:E7:11:22:33"), s("203.0.113.10"), s("macOS Sonoma"), s("23F79"), s("14.5"), s("Apple Inc."),
         s("MacBookPro18,1"), s("C02FK1ABQ6L4"), s("jlee"), false, t - 86400 * 90, t - 120},
        {103, 1, orgs[0], s("WINDOWS_SERVER"), s("NW-DC01"), s("NW-DC01"), s("10.0.1.5"),
         s("00:15:5D:01:02:03"), s("203.0.113.10"), s("Microsoft Windows Server 2022 Standard"), s("20348"),
         s("21H2"), s("Hewlett Packard Enterprise"), s("ProLiant DL360 Gen10"), s("MXQ12345AB"),
         QJsonValue::Null, false, t - 86400 * 400, t - 30},
        {104, 1, orgs[0], s("NMS_SWITCH"), s("Core switch"), s("nw-sw-core"), s("10.0.1.2"),
         s("00:1B:54:AA:BB:CC"), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
         QJsonValue::Null, false, t - 86400 * 300, t - 60},
        {201, 2, orgs[1], s("WINDOWS_WORKSTATION"), s("Dispatch 1"), s("BLF-DISP-01"), s("192.168.10.11"),
         s("3C:52:82:10:20:30"), s("198.51.100.7"), s("Microsoft Windows 10 Pro"), s("19045"), s("22H2"),
         s("Lenovo"), s("ThinkCentre M70q"), s("PF3ABCDE"), s("BLUEFIN\\ben.okafor"), true, t - 86400 * 700,
         t - 86400 * 3},
        {202, 2, orgs[1], s("LINUX_SERVER"), s("Tracking API"), s("blf-api-01"), s("192.168.10.40"),
         s("52:54:00:12:34:56"), s("198.51.100.7"), s("Debian GNU/Linux 12 (bookworm)"), s("6.1.0-18-amd64"),
         s("12"), s("QEMU"), s("Standard PC (Q35 + ICH9)"), s("VM-7788-01"), s("root"), false, t - 86400 * 60,
         t - 10},
        {203, 2, orgs[1], s("CLOUD_MONITOR_TARGET"), s("bluefin.example website"), s("www.bluefin.example"),
         QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
         QJsonValue::Null, false, t - 86400 * 20, t - 300},
        {301, 3, orgs[2], s("WINDOWS_WORKSTATION"), s("Partner laptop"), s("CDR-LT-07"), s("172.16.4.57"),
         s("F8:75:A4:01:02:03"), s("192.0.2.44"), s("Microsoft Windows 11 Enterprise"), s("22631"), s("23H2"),
         s("HP"), s("EliteBook 840 G9"), s("5CG2345QRS"), s("CEDAR\\grace.ho"), false, t - 86400 * 150,
         t - 600},
        {302, 3, orgs[2], s("MAC_DESKTOP"), s("Design iMac"), s("Cedar-iMac"), s("172.16.4.80"),
         s("F0:18:98:44:55:66"), s("192.0.2.44"), s("macOS Ventura"), s("22G630"), s("13.6.6"),
         s("Apple Inc."), s("iMac21,1"), s("C02DX0ABQ1GQ"), QJsonValue::Null, true, t - 86400 * 500,
         t - 86400 * 9},
    };
    for (const DeviceSpec &spec : specs)
        data.devices.append(makeDevice(spec));

    data.technician = {{s("id"), 12},
                       {s("firstName"), s("Ann")},
                       {s("lastName"), s("Ruiz")},
                       {s("email"), s("ann.ruiz@msp.example")},
                       {s("phone"), s("+1 555 0100")},
                       {s("enabled"), true},
                       {s("administrator"), true},
                       {s("permitAllClients"), true},
                       {s("notifyAllClients"), false},
                       {s("mustChangePw"), false},
                       {s("mfaConfigured"), true},
                       {s("userType"), s("TECHNICIAN")},
                       {s("invitationStatus"), s("REGISTERED")},
                       {s("tags"), QJsonArray{s("tier-2")}},
                       {s("fields"), QJsonObject{{s("team"), s("Service desk")}}}};
    // The organization and device ids must name entries built above. FakeData::generated()
    // rewrites "deviceIds" because its devices have other numbers.
    data.endUser = {{s("id"), 57},
                    {s("firstName"), s("Anna")},
                    {s("lastName"), s("Berg")},
                    {s("email"), s("anna.berg@northwind.example")},
                    {s("phone"), s("+1 555 0142")},
                    {s("enabled"), true},
                    {s("administrator"), false},
                    {s("permitAllClients"), false},
                    {s("notifyAllClients"), false},
                    {s("mustChangePw"), false},
                    {s("mfaConfigured"), false},
                    {s("userType"), s("END_USER")},
                    {s("invitationStatus"), s("REGISTERED")},
                    {s("organizationId"), 1},
                    {s("deviceIds"), QJsonArray{101, 102}}};

    // The newest desktop builds, with a package and its digest on the service itself.
    const QByteArray package = sampleContent(200 * 1024);
    // Taken from the very bytes that are served, so the digest stays right when the size or the
    // pattern of the package changes.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    // The key must equal the path in the "url" below, or the download would not be found. Both
    // component codes point at this one file.
    data.files.insert("/files/OxvelDesktop-0.1.400.pkg", FakeFile{package, "application/octet-stream"});
    for (const char *code : {"OXVEL_DESKTOP_MAC", "OXVEL_DESKTOP_WINDOWS"}) {
        data.components.insert(
            s(code), QJsonObject{{s("name"), s("Oxvel Desktop")},
                                 {s("resources"),
                                  QJsonObject{{s("version"), s("0.1.400")},
                                              {s("url"), s("{baseUrl}/files/OxvelDesktop-0.1.400.pkg")},
                                              {s("sha256"), digest}}}});
    }
    // The demo set leaves remotingOptions empty, so this list stands for all of its devices until
    // a test adds an entry of its own for one.
    data.defaultRemotingOptions = {s("rdp"), s("teamviewer"), s("splashtop"), s("oxvel_connect"),
                                   s("terminal")};
    // The script refers to its category by number: "categoryId" 1 is Maintenance in the list above
    // it. The outer "credentials" is an object that holds the roles and, under the same name
    // again, the list of stored accounts.
    data.scriptingOptions = {
        {s("categories"),
         QJsonArray{QJsonObject{{s("id"), 1}, {s("name"), s("Maintenance")}, {s("internal"), false}},
                    QJsonObject{{s("id"), 2}, {s("name"), s("Security")}, {s("internal"), true}}}},
        {s("scripts"),
         QJsonArray{QJsonObject{{s("type"), s("SCRIPT")},
                                {s("id"), 41},
                                {s("uid"), s("3f2c1a9e-5b7d-4c21-9e0f-2a6b8c4d1e70")},
                                {s("name"), s("Clear temporary files")},
                                {s("language"), s("powershell")},
                                {s("description"), s("Removes files older than 7 days from TEMP")},
                                {s("architecture"), QJsonArray{s("32"), s("64")}},
                                {s("categoryId"), 1}}}},
        {s("credentials"),
         QJsonObject{{s("roles"), QJsonArray{s("SR_LOCAL_ADMINISTRATOR"), s("SR_RDP_ACCESS")}},
                     {s("credentials"), QJsonArray{QJsonObject{{s("id"), 1234},
                                                               {s("name"), s("Local admin (LAPS)")},
                                                               {s("type"), s("USERNAME_PASSWORD")}},
                                                   QJsonObject{{s("id"), 1240},
                                                               {s("name"), s("Helpdesk account")},
                                                               {s("type"), s("USERNAME_PASSWORD")}}}}}}};
    return data;
}

// Draws one device from a generator of its own, so the result depends on the three arguments alone
// and not on how many devices were made before. A device made here equals the one
// FakeData::generated() makes for the same id, organization and seed. The organization id must not
// be negative, since it indexes the word lists.
QJsonObject generateDevice(int id, int organizationId, quint32 seed)
{
    // The product wraps modulo 2^32 and spreads neighbouring seeds far apart, so seed 2 does not
    // simply repeat the devices of seed 1 under shifted ids.
    std::mt19937 random(seed * 2654435761u + quint32(id));
    // Gives 0 to n - 1, and n must be above 0. The standard fixes the output of mt19937 but not
    // that of its distributions, so a plain remainder keeps the values equal across standard
    // libraries.
    const auto pick = [&](int n) { return int(random() % quint32(n)); };

    // Each row is equally likely, and Windows workstations have two of the six, so about a third
    // of the devices are of that class.
    static const struct
    {
        const char *nodeClass;
        const char *os;
        const char *build;
        const char *release;
        const char *manufacturer;
        const char *model;
    } kinds[] = {
        {"WINDOWS_WORKSTATION", "Microsoft Windows 11 Pro", "22631", "23H2", "Dell Inc.", "Latitude 5440"},
        {"WINDOWS_WORKSTATION", "Microsoft Windows 10 Pro", "19045", "22H2", "Lenovo", "ThinkPad T14 Gen 3"},
        {"WINDOWS_SERVER", "Microsoft Windows Server 2022 Standard", "20348", "21H2", "Dell Inc.",
         "PowerEdge R650"},
        {"MAC", "macOS Sonoma", "23F79", "14.5", "Apple Inc.", "MacBookAir10,1"},
        {"LINUX_SERVER", "Ubuntu 22.04.4 LTS", "5.15.0-105-generic", "22.04", "QEMU", "Standard PC (i440FX)"},
        {"LINUX_WORKSTATION", "Fedora Linux 40", "6.8.5-301.fc40", "40", "Framework", "Laptop 13"},
    };
    // From here on the order of the draws matters: a draw added, removed or moved changes the
    // values drawn after it for every seed.
    const auto &kind = kinds[pick(int(sizeof kinds / sizeof kinds[0]))];
    const QString nodeClass = s(kind.nodeClass);
    const QString user = s(kFirstNames[pick(10)]);

    DeviceSpec d;
    d.id = id;
    d.organizationId = organizationId;
    // The first word changes with each id and the second after every 14: organization 1 is
    // "Bluefin Dental" and 15 is "Bluefin Logistics".
    d.organizationName =
        s(kOrgWords1[organizationId % 14]) + QLatin1Char(' ') + s(kOrgWords2[(organizationId / 14) % 12]);
    d.nodeClass = nodeClass;
    // Servers are tested first, because the plain WINDOWS prefix matches them as well.
    const QString prefix = nodeClass.startsWith(QLatin1String("WINDOWS_SERVER")) ? s("SRV")
                           : nodeClass.startsWith(QLatin1String("WINDOWS"))      ? s("DESKTOP")
                           : nodeClass == QLatin1String("MAC")                   ? s("MBA")
                                                                                 : s("lnx");
    // A number below 0xFFFFFF takes at most five base-36 digits, so even "DESKTOP-" plus the
    // number is 13 characters and the NetBIOS name is not cut.
    d.systemName =
        QStringLiteral("%1-%2").arg(prefix).arg(QString::number(random() % 0xFFFFFF, 36).toUpper());
    // About one device in four has no display name; the others read like "Anna 1001".
    d.displayName =
        pick(4) == 0 ? QString() : QStringLiteral("%1 %2").arg(user.left(1).toUpper() + user.mid(1)).arg(id);
    // The last part runs from 1 to 250, which keeps clear of 0 and 255.
    d.ip = QStringLiteral("10.%1.%2.%3").arg(organizationId % 250).arg(pick(250)).arg(1 + pick(250));
    // Each byte is padded to two hex digits, so 10 is written 0A and the address keeps its length.
    d.mac = QStringLiteral("%1:%2:%3:%4:%5:%6")
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .arg(pick(256), 2, 16, QLatin1Char('0'))
                .toUpper();
    // All devices of an organization share one public address, as they would behind one router.
    d.publicIp = QStringLiteral("198.51.100.%1").arg(organizationId % 250 + 1);
    d.osName = s(kind.os);
    d.buildNumber = s(kind.build);
    d.releaseId = s(kind.release);
    d.manufacturer = s(kind.manufacturer);
    d.model = s(kind.model);
    // Widened to 64 bits before multiplying, since the product can pass 32 bits. The added million
    // guarantees at least four base-36 digits.
    d.serial = QString::number(quint64(random()) * 7919 + 1000000, 36).toUpper();
    // About one device in four has no last logged-in user.
    d.lastLoggedInUser = pick(4) == 0 ? QJsonValue(QJsonValue::Null)
                         : nodeClass.startsWith(QLatin1String("WINDOWS"))
                             ? QJsonValue(QStringLiteral("CORP\\%1").arg(user))
                             : QJsonValue(user);
    d.offline = pick(5) == 0;
    // The last contact is counted from the creation time, so it cannot come before it.
    d.created = 1700000000 + pick(30000000);
    d.lastContact = d.created + pick(20000000);
    return makeDevice(d);
}

// Keeps the users, components, files and options of the demo set and replaces the organizations
// and devices. Device ids run on from 1001 across organizations: with five devices each,
// organization 2 starts at 1006. A count of 0 gives empty lists.
FakeData FakeData::generated(int organizations, int devicesPerOrganization, quint32 seed)
{
    FakeData data = demo();
    data.organizations = {};
    data.devices = {};
    int id = 1000;
    for (int org = 1; org <= organizations; ++org) {
        // The word lists give 14 x 12 = 168 names, after which they repeat, so from 168 on the
        // number is added: 169 is "Bluefin Dental 169", not a second "Bluefin Dental".
        data.organizations.append(makeOrganization(
            org, s(kOrgWords1[org % 14]) + QLatin1Char(' ') + s(kOrgWords2[(org / 14) % 12]) +
                     (org >= 14 * 12 ? QStringLiteral(" %1").arg(org) : QString())));
        for (int i = 0; i < devicesPerOrganization; ++i)
            data.devices.append(generateDevice(++id, org, seed));
    }
    // The demo ids 101 and 102 are gone, so the end user gets the first two generated devices, or
    // fewer if there are not that many.
    QJsonArray ownDevices;
    for (int i = 0; i < qMin(2, data.devices.size()); ++i)
        ownDevices.append(data.devices.at(i).toObject().value(s("id")));
    data.endUser.insert(s("deviceIds"), ownDevices);
    return data;
}

// Builds the whole data set on each call, so a benchmark of the parser should call it before its
// timed part.
QByteArray generatedDevicesDetailedJson(int organizations, int devicesPerOrganization, quint32 seed)
{
    return QJsonDocument(FakeData::generated(organizations, devicesPerOrganization, seed).devices)
        .toJson(QJsonDocument::Compact);
}

} // namespace OxvelTest
