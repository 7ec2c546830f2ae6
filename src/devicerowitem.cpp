/*
 * Turns a device record or a search match into the flat texts, icon and options that one list row
 * shows. Both factories start from the same common part, then pick a name and build the info text
 * section by section, so the order of the append calls is the order on screen. Optional data is
 * looked up in two steps, first the entry among the node's fields and then its string member, and
 * a miss at either step leaves the section out. Texts are translated while the row is built, so a
 * later change of language does not reach rows already made.
 */
#include "devicerowitem.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"
#include "managementoptions.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <initializer_list>

namespace {

// Node classes, search attributes and the row's headings share the dashboard's catalogue
// context, which doubles as the table of their display names.
QString tr(const QString &text)
{
    // The UTF-8 buffer is a temporary that lives until the call returns. A text the catalogue
    // lacks comes back unchanged, so an unknown node class shows as its raw code.
    return QCoreApplication::translate("Dashboard", text.toUtf8().constData());
}

QString text(const QString *value)
{
    // Null and empty read the same from here on, so callers need only test isEmpty.
    return value != nullptr ? *value : QString();
}

// The list order is the precedence: {null, "", "pc-7", "PC7"} gives "pc-7". A name of blanks alone
// is not empty and would be taken.
QString firstNonEmpty(std::initializer_list<const QString *> names)
{
    for (const QString *name : names) {
        if (name != nullptr && !name->isEmpty())
            return *name;
    }
    return QString();
}

// The JSON object of one entry of a node's `fields`. The service sends null for entries it has
// no value for ("lastLoggedInUser": null), which leaves no record in the map: absent.
bool fieldObject(const Oxvel::OXNodeWithDetailedReferences &node, const QString &key, QJsonObject &out)
{
    // `out` is written only on success; on false it keeps what the caller put there.
    const QMap<QString, Oxvel::OXObject *> *fields = node.getFields();
    if (fields == nullptr || fields->isEmpty())
        return false;
    const Oxvel::OXObject *entry = fields->value(key, nullptr);
    if (entry == nullptr)
        return false;
    out = entry->asJsonObject();
    return true;
}

// A member counts only as a JSON string of at least one character.
bool stringMember(const QJsonObject &object, const QString &key, QString &out)
{
    // A missing key gives an undefined value, which fails the string test just as null does. A
    // number such as 42 is dropped too, not converted.
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return false;
    out = value.toString();
    return true;
}

// The newline goes before a section, not after it, so the first one starts without a blank line.
void appendSeparator(QString &info)
{
    if (!info.isEmpty())
        info.append(QLatin1Char('\n'));
}

// Takes the untranslated heading. With info "A:\n1", heading "OS" and value "x", the result is
// "A:\n1\nOS:\nx" when the heading has no translation.
void appendSection(QString &info, const char *heading, const QString &value)
{
    appendSeparator(info);
    info.append(tr(QString::fromLatin1(heading))).append(QStringLiteral(":\n")).append(value);
}

// Writes no separator, so it has to run first, while the info text is still empty; called later,
// it would run on from the previous section's last line.
void appendBiosSection(QString &info, const Oxvel::OXNodeWithDetailedReferences &node)
{
    QJsonObject system;
    QString serial;
    if (fieldObject(node, QStringLiteral("system"), system) &&
        stringMember(system, QStringLiteral("biosSerialNumber"), serial))
        info.append(tr(QStringLiteral("Bios Serial Number"))).append(QStringLiteral(":\n")).append(serial);
}

void appendAddressList(QString &info, const char *heading, const QList<QString *> *addresses)
{
    if (addresses == nullptr || addresses->isEmpty())
        return;
    appendSeparator(info);
    info.append(tr(QString::fromLatin1(heading))).append(QLatin1Char(':'));
    // Each address brings its own newline, so null or blank entries leave no gap: {" a ", null,
    // "b"} adds "\na\nb" after the heading's colon.
    for (const QString *address : *addresses) {
        const QString trimmed = text(address).trimmed();
        if (!trimmed.isEmpty())
            info.append(QLatin1Char('\n')).append(trimmed);
    }
}

void appendOsSections(QString &info, const Oxvel::OXNodeWithDetailedReferences &node)
{
    struct OsMember
    {
        const char *key;
        const char *heading;
    };
    // The macro only marks the headings for the translation tools. The table is built once and
    // therefore holds source texts; appendSection translates them on each use.
    static const OsMember members[] = {
        {"name", QT_TRANSLATE_NOOP("Dashboard", "OS")},
        {"buildNumber", QT_TRANSLATE_NOOP("Dashboard", "OS Build Number")},
        {"releaseId", QT_TRANSLATE_NOOP("Dashboard", "OS Release ID")},
    };
    QJsonObject os;
    if (!fieldObject(node, QStringLiteral("os"), os))
        return;
    for (const OsMember &member : members) {
        QString value;
        if (stringMember(os, QString::fromLatin1(member.key), value))
            appendSection(info, member.heading, value);
    }
}

DeviceRowItem commonRow(const Oxvel::OXNodeWithDetailedReferences &node)
{
    DeviceRowItem row;
    const QString nodeClass = text(node.getNodeClass());
    row.nodeType = tr(nodeClass);
    row.offline = node.isOffline();
    // Chosen from the raw class, not from the translated nodeType, because the icon rules match
    // the service's codes.
    row.deviceIcon = DeviceRowItem::iconForNodeClass(nodeClass);
    row.nodeId = node.getId();
    // Lists carry the service's own spelling of the remote tool; written as the menus test it,
    // its action is there before the device's options are fetched again (a double click, or a
    // menu reopened on a rebuilt list, asks for none).
    row.managementOptions = ManagementOptions::normalized(node.getManagementOptions());
    return row;
}

} // namespace

DeviceRowItem DeviceRowItem::fromDevice(const Oxvel::OXDevice &device)
{
    DeviceRowItem row = commonRow(device);
    // The public IP is the last resort, for a device that has no name of its own.
    row.displayName = firstNonEmpty({device.getDisplayName(), device.getSystemName(), device.getDnsName(),
                                     device.getNetbiosName(), device.getPublicIp()});
    // The placeholder becomes the display name itself, so the order by name places such rows under
    // its translated text.
    if (row.displayName.isEmpty())
        row.displayName = tr(QStringLiteral("Empty name"));

    appendBiosSection(row.info, device);
    const QString publicIp = text(device.getPublicIp());
    if (!publicIp.isEmpty())
        appendSection(row.info, QT_TRANSLATE_NOOP("Dashboard", "Public IP"), publicIp);
    appendAddressList(row.info, QT_TRANSLATE_NOOP("Dashboard", "IP Addresses"), device.getIpAddresses());
    appendAddressList(row.info, QT_TRANSLATE_NOOP("Dashboard", "MAC Addresses"), device.getMacAddresses());
    appendOsSections(row.info, device);

    QJsonObject lastUser;
    if (fieldObject(device, QStringLiteral("lastLoggedInUser"), lastUser)) {
        // The user's name sits in the entry's `value` member. Without the entry, lastUserName
        // stays as commonRow left it.
        const QJsonValue value = lastUser.value(QStringLiteral("value"));
        row.lastUserName = tr(QStringLiteral("Last login by")) + QLatin1Char(' ') +
                           (value.isString() ? value.toString() : QString());
    }
    return row;
}

DeviceRowItem DeviceRowItem::fromSearchMatch(const Oxvel::OXDeviceSearchMatch &match)
{
    DeviceRowItem row = commonRow(match);
    // Unlike for a device, no public IP stands in here, and the info text gets no address
    // sections.
    row.displayName = firstNonEmpty(
        {match.getDisplayName(), match.getSystemName(), match.getDnsName(), match.getNetbiosName()});
    if (row.displayName.isEmpty())
        row.displayName = tr(QStringLiteral("Empty name"));

    appendBiosSection(row.info, match);
    appendOsSections(row.info, match);
    // For a match this field tells why the device was found instead of who logged in: attribute
    // "systemName" with value "PC7" gives "systemName: PC7" if the attribute has no translation.
    row.lastUserName =
        tr(text(match.getMatchAttr())) + QStringLiteral(": ") + text(match.getMatchAttrValue());
    return row;
}

QString DeviceRowItem::iconForNodeClass(const QString &nodeClass)
{
    enum Test
    {
        Contains,
        StartsWith,
    };
    struct Rule
    {
        Test test;
        // The list does not own its patterns' array; that array lives as long as the static table
        // because the table is initialized in place.
        std::initializer_list<const char *> patterns;
        const char *icon;
    };
    // The first rule that holds decides; the tests are case-sensitive.
    static const Rule rules[] = {
        {Contains, {"WINDOWS_SERVER", "WINDOWS_WORKSTATION"}, "qrc:/images/windows_icon.png"},
        {Contains, {"MAC", "MAC_SERVER"}, "qrc:/images/apple_icon.png"},
        {Contains, {"LINUX_SERVER", "LINUX_WORKSTATION"}, "qrc:/images/linux_icon.png"},
        {Contains, {"VMWARE_VM_HOST"}, "qrc:/images/vm_host_icon.png"},
        {Contains, {"VMWARE_VM_GUEST"}, "qrc:/images/vm_guest_icon.png"},
        {Contains, {"CLOUD_MONITOR_TARGET"}, "qrc:/images/cloud_icon.png"},
        {Contains, {"NMS_NETWORK_MANAGEMENT_AGENT"}, "qrc:/images/server_icon.png"},
        {StartsWith, {"NMS_"}, "qrc:/images/globe_icon.png"},
    };
    // The order of the table matters: "NMS_NETWORK_MANAGEMENT_AGENT" also starts with "NMS_", so
    // its own rule must stand before the general one. "NMS_SWITCH" passes the earlier rules and
    // gets the globe.
    for (const Rule &rule : rules) {
        for (const char *pattern : rule.patterns) {
            const QLatin1String p(pattern);
            if (rule.test == Contains ? nodeClass.contains(p) : nodeClass.startsWith(p))
                return QString::fromLatin1(rule.icon);
        }
    }
    // Reached by an empty class as well, since no pattern is found in it.
    return QStringLiteral("qrc:/images/question_icon.png");
}
