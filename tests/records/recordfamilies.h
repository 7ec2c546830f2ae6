/*
 * Describes record classes by name, keys and kinds in hand-written lists, and gives tests the
 * means to walk them. Three lists are joined by familyRecords, while a fourth keeps main-flow
 * records that the families nest. A test fetches a record with findFamilyRecord or familyRecord
 * and splits its key string with familyKeys, where a nested kind names the class to look up next.
 * The lists are function statics built at first use, so references and pointers into them last for
 * the rest of the run.
 */
#pragma once

#include "recordnames.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The records of the families beside the main flow as the service's schemas describe them:
// each class with its keys in their order and their kinds. The tests build their inputs and
// the outputs they expect from these lists, never from the generator's tables.
//
// Kinds: t text, i 32-bit integer, l 64-bit integer, b boolean, d date-time, m map of texts,
// s list of texts, n list of 32-bit integers, g map of generic records, w map of text lists,
// r.OXName a nested record of that class, R.OXName a list of records of that class.
// A report page has no keys of its own here: it is a `cursor` (an OXCursor) and `results`
// (a list of its row class).
struct FamilyRecord
{
    // findFamilyRecord compares this exactly, including case.
    QString name;
    QString keys; // "key:kind key:kind ..."
    QString row;  // the row class of a report page, else empty
};

// One parsed item of a key string. "os:r.OXOperatingSystem" becomes key "os", kind 'r' and
// recordClass "OXOperatingSystem"; for a plain kind such as "id:i" the recordClass is empty.
struct FamilyKey
{
    QString key;
    QChar kind;
    QString recordClass; // of r and R
};

// Keys come out in the order in which they are written. A report page has an empty key string and
// gives an empty list, so its cursor and results have to be derived from the row field instead.
inline QVector<FamilyKey> familyKeys(const FamilyRecord &record)
{
    QVector<FamilyKey> keys;
    // Skipping empty parts lets a key string end with a space, as nodeKeys() does, without
    // producing an empty item.
    for (const QString &item : record.keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each item must have a colon with a kind letter right behind it, because the next line
        // reads that position directly.
        const int colon = item.indexOf(QLatin1Char(':'));
        // In "notes:R.OXNote" the colon is at 5, the kind at 6, and mid(8) skips the dot and
        // yields "OXNote". In "id:i" the colon is at 2 and mid(5) lies past the end, for which
        // QString returns an empty string.
        keys.append({item.left(colon), item.at(colon + 1), item.mid(colon + 3)});
    }
    return keys;
}

// Many items appear twice here: once plain, and once as a device row that repeats the keys and
// adds deviceId, usually with a timestamp. Both forms are spelled out, so a key added to one has
// to be added to the other by hand. The row class of each report is in this list too and can be
// looked up.
inline const QVector<FamilyRecord> &inventoryRecords()
{
    // Adjacent literals are joined without a separator, so the space before a closing quote keeps
    // two keys apart. Without it "failedOSPatchesCount:i" and "pendingOSPatchesCount:i" would
    // parse as one key of kind i with the recordClass "endingOSPatchesCount:i", and the second key
    // would be lost.
    static const QVector<FamilyRecord> records{
        {"OXCursor", "name:t offset:i count:i expires:l", {}},
        // Device health: a row of its own, ending with deviceId and no timestamp.
        {"OXDeviceHealthSummary",
         "activeThreatsCount:i quarantinedThreatsCount:i blockedThreatsCount:i failedOSPatchesCount:i "
         "pendingOSPatchesCount:i alertCount:i activeJobCount:i failedSoftwarePatchesCount:i "
         "pendingSoftwarePatchesCount:i pendingRebootReason:t avInstallStatus:t "
         "productsInstallationStatuses:m "
         "offline:b parentDeviceId:i parentOffline:b healthStatus:t installationIssuesCount:i deviceId:i",
         {}},
        {"OXDeviceHealthReport", {}, "OXDeviceHealthSummary"},
        // Windows services.
        {"OXWindowsService", "name:t displayName:t description:t startType:t userName:t state:t", {}},
        {"OXDeviceWindowsService",
         "name:t displayName:t description:t startType:t userName:t state:t deviceId:i timestamp:l",
         {}},
        {"OXWindowsServiceReport", {}, "OXDeviceWindowsService"},
        // Installed software and software products.
        {"OXApplication", "installDate:d location:t name:t publisher:t size:l version:t productCode:t", {}},
        {"OXDeviceApplication",
         "installDate:d location:t name:t publisher:t size:l version:t productCode:t deviceId:i timestamp:l",
         {}},
        {"OXSoftwareProduct", "id:t vendorName:t productName:t installable:b active:b", {}},
        {"OXSoftwareReport", {}, "OXDeviceApplication"},
        // Software patches.
        {"OXSoftwarePatch", "id:t productIdentifier:t title:t impact:t status:t type:t installedAt:l", {}},
        {"OXDeviceSoftwarePatch",
         "id:t productIdentifier:t title:t impact:t status:t type:t installedAt:l deviceId:i timestamp:l",
         {}},
        {"OXSoftwarePatchReport", {}, "OXDeviceSoftwarePatch"},
        // Operating-system patches: the row's device keys stand before kbNumber.
        {"OXOSPatch", "id:t name:t severity:t status:t type:t installedAt:l kbNumber:t", {}},
        {"OXDeviceOSPatch",
         "id:t name:t severity:t status:t type:t installedAt:l deviceId:i timestamp:l kbNumber:t",
         {}},
        {"OXOSPatchReport", {}, "OXDeviceOSPatch"},
        // Operating systems.
        {"OXOperatingSystem",
         "manufacturer:t name:t architecture:t lastBootTime:l buildNumber:t releaseId:t "
         "servicePackMajorVersion:i servicePackMinorVersion:i locale:t language:t needsReboot:b",
         {}},
        {"OXDeviceOperatingSystem",
         "manufacturer:t name:t architecture:t lastBootTime:l buildNumber:t releaseId:t "
         "servicePackMajorVersion:i servicePackMinorVersion:i locale:t language:t needsReboot:b deviceId:i "
         "timestamp:l",
         {}},
        {"OXOperatingSystemsReport", {}, "OXDeviceOperatingSystem"},
        // Computer systems.
        {"OXComputerSystem",
         "name:t manufacturer:t model:t biosSerialNumber:t serialNumber:t domain:t domainRole:t "
         "numberOfProcessors:i totalPhysicalMemory:l virtualMachine:b chassisType:t",
         {}},
        {"OXDeviceComputerSystem",
         "name:t manufacturer:t model:t biosSerialNumber:t serialNumber:t domain:t domainRole:t "
         "numberOfProcessors:i totalPhysicalMemory:l virtualMachine:b chassisType:t deviceId:i timestamp:l",
         {}},
        {"OXComputerSystemsReport", {}, "OXDeviceComputerSystem"},
        // Logged-on users (the row has no timestamp) and memory.
        {"OXLoggedOnUser", "userName:t logonTime:l", {}},
        {"OXDeviceLoggedOnUser", "userName:t logonTime:l deviceId:i", {}},
        {"OXLoggedOnUsersReport", {}, "OXDeviceLoggedOnUser"},
        {"OXMemory", "capacity:l", {}},
        // Disk drives.
        {"OXDiskDrive",
         "bytesPerSector:i description:t interfaceType:t manufacturer:t mediaType:t model:t name:t "
         "partitionCount:i serialNumber:t size:l smartCapable:b status:t",
         {}},
        {"OXDeviceDiskDrive",
         "bytesPerSector:i description:t interfaceType:t manufacturer:t mediaType:t model:t name:t "
         "partitionCount:i serialNumber:t size:l smartCapable:b status:t deviceId:i timestamp:l",
         {}},
        {"OXDiskDriveReport", {}, "OXDeviceDiskDrive"},
        // Volumes.
        {"OXVolume",
         "name:t driveLetter:t label:t deviceType:t fileSystem:t autoMount:b compressed:b capacity:l "
         "freeSpace:l serialNumber:t",
         {}},
        {"OXDeviceVolume",
         "name:t driveLetter:t label:t deviceType:t fileSystem:t autoMount:b compressed:b capacity:l "
         "freeSpace:l serialNumber:t deviceId:i timestamp:l",
         {}},
        {"OXVolumesReport", {}, "OXDeviceVolume"},
        // Processors.
        {"OXProcessor",
         "architecture:t maxClockSpeed:l clockSpeed:l name:t numCores:i numLogicalCores:i",
         {}},
        {"OXDeviceProcessor",
         "architecture:t maxClockSpeed:l clockSpeed:l name:t numCores:i numLogicalCores:i deviceId:i "
         "timestamp:l",
         {}},
        {"OXProcessorReport", {}, "OXDeviceProcessor"},
        // RAID controllers and drives: rows of their own.
        {"OXDeviceRAIDController",
         "backupBatteryStatus:t batteryTemperature:i biosVersion:t cacheSize:l controllerIndex:i "
         "driverName:t "
         "driverVersion:t family:t firmwareVersion:t hardwareRevision:t manufacturer:t manufacturingDate:l "
         "model:t physicalDriveCount:i slot:t systemHealthStatus:t virtualDriveCount:i deviceId:i "
         "timestamp:l",
         {}},
        {"OXDeviceRAIDDrive",
         "controllerIndex:i driveGroup:t driveId:t interfaceType:t location:t mediaType:t model:t "
         "protectionInfo:t selfEncrypted:b serial:t size:l spun:b status:t deviceId:i timestamp:l",
         {}},
        {"OXRAIDControllerReport", {}, "OXDeviceRAIDController"},
        {"OXRAIDDriveReport", {}, "OXDeviceRAIDDrive"},
        // Antivirus status and threats: rows of their own.
        {"OXDeviceAntivirusStatus",
         "productName:t productState:t definitionStatus:t version:t deviceId:i timestamp:l",
         {}},
        {"OXDeviceAntivirusThreat",
         "name:t productCode:t quarantineId:t status:t type:t threatId:l category:t level:t "
         "detectionSource:t "
         "traceList:t deviceId:i timestamp:l",
         {}},
        {"OXAntivirusStatusReport", {}, "OXDeviceAntivirusStatus"},
        {"OXAntivirusThreatsReport", {}, "OXDeviceAntivirusThreat"},
    };
    return records;
}

// The 27 keys every node record begins with.
inline QString nodeKeys()
{
    // Callers append their own keys directly, so the trailing space has to stay: "deviceType:t " +
    // "enabled:b" must split into two items. Of the classes nested here, OXMaintenance and OXNote
    // are in heldMainFlowRecords(), but OXNodeReferences is in no list, and findFamilyRecord
    // returns null for it.
    return QStringLiteral(
        "id:i parentDeviceId:i organizationId:i locationId:i nodeClass:t nodeRoleId:i rolePolicyId:i "
        "policyId:i "
        "approvalStatus:t offline:b displayName:t systemName:t dnsName:t netbiosName:t created:l "
        "lastContact:l "
        "lastUpdate:l userData:g tags:s fields:g maintenance:r.OXMaintenance references:r.OXNodeReferences "
        "ipAddresses:s macAddresses:s publicIP:t notes:R.OXNote deviceType:t ");
}

// The ten classes all start from nodeKeys(), so a key added there reaches each of them at once.
// OXNMSServer and OXNMSTarget add nothing of their own and differ only in name.
inline const QVector<FamilyRecord> &nodeRecords()
{
    // The 27 node keys and these 4 make 31 for four of the monitor classes.
    // OXCloudMonitorEmailServer appends 3 more after the trailing space, 34 in all.
    const QString monitor = nodeKeys() + "enabled:b interval:i timeout:i target:t ";
    static const QVector<FamilyRecord> records{
        {"OXNMSServer", nodeKeys(), {}},
        {"OXNMSTarget", nodeKeys(), {}},
        {"OXAgentDevice",
         nodeKeys() +
             "os:r.OXOperatingSystem system:r.OXComputerSystem memory:r.OXMemory processors:R.OXProcessor "
             "volumes:R.OXVolume lastLoggedInUser:t",
         {}},
        {"OXCloudMonitorDNS", monitor, {}},
        {"OXCloudMonitorHTTP", monitor, {}},
        {"OXCloudMonitorPing", monitor, {}},
        {"OXCloudMonitorPortScan", monitor, {}},
        {"OXCloudMonitorEmailServer", monitor + "smtpPort:i senderEmail:t recipientEmail:t", {}},
        {"OXVMGuest",
         nodeKeys() +
             "files:t fullName:t lastBootTime:l memorySize:l coresPerSocket:i cpuCores:i powerState:t "
             "toolsInstallType:t toolStatus:t toolsVersion:t guestOSFullName:t guestOSFamily:t "
             "guestOSId:t toolsVersionStatus:t snapshotCount:i snapshotTotalSize:l",
         {}},
        {"OXVMHost",
         nodeKeys() +
             "cpuMhz:l cpuModel:t htActive:b htAvailable:b lastBootTime:l memorySize:l model:t name:t "
             "cpuCores:i cpuPackages:i cpuThreads:i serviceTag:t vendor:t releaseName:t version:t "
             "buildNumber:t",
         {}},
    };
    return records;
}

// Records that extend one another are built from a shared string, which keeps their common keys in
// the same order.
inline const QVector<FamilyRecord> &activityRecords()
{
    // OXAlert is exactly these 14 keys and OXJob puts 3 of its own behind them, making 17. The
    // nested OXNodeWithDetailedReferences is a main-flow class outside these lists, so
    // findFamilyRecord returns null for it.
    const QString alert =
        "uid:t deviceId:i message:t createTime:l updateTime:l sourceType:t sourceConfigUid:t "
        "sourceName:t subject:t userId:i psaTicketId:l ticketTemplateId:i data:g "
        "device:r.OXNodeWithDetailedReferences ";
    // Three organization records start with these six keys and differ in what follows.
    // OXOrganizationDetailed nests OXLocation, which has an id, while the model with locations and
    // policy assignments nests OXLocationModel, which has none.
    const QString organization = "name:t description:t userData:g nodeApprovalMode:t tags:s fields:g ";
    // OXLocationModel is just these six keys, and OXLocationWithOrganizationRef adds id and
    // organizationId. The OXLocation entry in heldMainFlowRecords() writes out the same six and
    // adds id, so a change here doesn't carry over to it.
    const QString location = "name:t address:t description:t userData:g tags:s fields:g ";
    // Holds only the kind part of a key. Each use puts a name in front, giving for example
    // "trayicon:r.OXFeatureSettings", and the next name brings the space that separates the two.
    const QString feature = "r.OXFeatureSettings";
    // The strings above are read only while this list is built at the first call; later calls
    // return the same list.
    static const QVector<FamilyRecord> records{
        {"OXActivity",
         "id:i activityTime:l deviceId:i severity:t priority:t seriesUid:t activityType:t statusCode:t "
         "status:t "
         "activityResult:t sourceConfigUid:t sourceName:t subject:t userId:i message:t type:t data:g",
         {}},
        {"OXActivitiesResponse", "lastActivityId:l activities:R.OXActivity", {}},
        {"OXNodeActivitiesResponse", "lastActivityId:l activities:R.OXActivity lastNodeActivityId:l", {}},
        {"OXAlert", alert, {}},
        {"OXJob", alert + "jobStatus:t jobResult:t jobType:t", {}},
        {"OXOrganizationModel", organization, {}},
        {"OXOrganizationDetailed",
         organization + "id:i locations:R.OXLocation policies:R.OXNodeRolePolicyAssignment "
                        "settings:r.OXOrganizationSettings",
         {}},
        {"OXOrganizationWithLocationsAndPolicyAssignmentsModel",
         organization + "locations:R.OXLocationModel policies:R.OXNodeRolePolicyAssignment",
         {}},
        {"OXNodeRolePolicyAssignment", "nodeRoleId:i policyId:i", {}},
        {"OXFeatureSettings", "product:t enabled:b targets:s options:g", {}},
        {"OXOrganizationSettings",
         "trayicon:" + feature + " splashtop:" + feature + " teamviewer:" + feature + " backup:" + feature +
             " psa:" + feature,
         {}},
        {"OXLocationModel", location, {}},
        {"OXLocationWithOrganizationRef", location + "id:i organizationId:i", {}},
        {"OXGroup",
         "id:i name:t description:t shared:b created:l updated:l deviceCount:i lastEvaluated:l tags:s "
         "fields:g",
         {}},
        {"OXDeviceIDList", "devices:n", {}},
        {"OXDeviceMutableProperties", "displayName:t userData:g", {}},
        {"OXRunScriptRequest", "type:t id:i uid:t parameters:t runAs:t", {}},
        {"OXScheduledTask", "name:t id:i description:t enabled:b created:l lastRun:l runCount:i", {}},
        {"OXWebhookConfiguration", "url:t activities:w expand:s", {}},
        {"OXWindowsServiceConfiguration", "startType:t userName:t", {}},
        {"OXWindowsServiceControlRequest", "action:t", {}},
    };
    return records;
}

// Main-flow records the families hold, by the keys the families rely on.
inline const QVector<FamilyRecord> &heldMainFlowRecords()
{
    // These stay out of familyRecords() because their names are already in mainFlowRecordNames(),
    // and factoryRecordNames() would otherwise list them twice.
    static const QVector<FamilyRecord> records{
        {"OXMaintenance", "status:t start:l end:l", {}},
        {"OXNote", "text:t", {}},
        {"OXLocation", "name:t address:t description:t userData:g tags:s fields:g id:i", {}},
    };
    return records;
}

// Every record of the families above, in one list.
inline const QVector<FamilyRecord> &familyRecords()
{
    // Joining copies the entries, so a record here has another address than the same one in
    // inventoryRecords(); compare records by name. The order of inventory, nodes and activity is
    // also the order factoryRecordNames() follows.
    static const QVector<FamilyRecord> records = inventoryRecords() + nodeRecords() + activityRecords();
    return records;
}

// A family record, or a main-flow record the families hold; null for another name.
inline const FamilyRecord *findFamilyRecord(const QString &name)
{
    // Looping over pointers avoids copying the lists, so the address returned points into a static
    // list and stays valid after the loop. The family list is searched first and the first match
    // wins.
    for (const QVector<FamilyRecord> *list : {&familyRecords(), &heldMainFlowRecords()}) {
        for (const FamilyRecord &record : *list) {
            if (record.name == name) {
                return &record;
            }
        }
    }
    return nullptr;
}

// For names that must be listed. An unknown name ends the test program with a message, so a typo
// can't pass for a record without keys. Where null is a possible answer, as for some nested
// main-flow classes, findFamilyRecord is the one to call.
inline const FamilyRecord &familyRecord(const QString &name)
{
    const FamilyRecord *record = findFamilyRecord(name);
    if (record == nullptr) {
        // qFatal doesn't return, so the pointer is known to be set when it is dereferenced below.
        qFatal("no family record %s", qPrintable(name));
    }
    return *record;
}

// Every record class the model factory knows, by name.
inline QStringList factoryRecordNames()
{
    // Works on a copy: the first append detaches it from the shared main-flow list, which keeps
    // its 20 names. No family record repeats one of those names, so the result has no duplicates.
    QStringList names = mainFlowRecordNames();
    for (const FamilyRecord &record : familyRecords()) {
        names << record.name;
    }
    return names;
}
