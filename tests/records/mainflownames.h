/*
 * Supplies one fixed list of main-flow record class names, which factoryRecordNames() copies and
 * extends with the family records.
 */
#pragma once

#include <QStringList>

// Every record class the model factory knows today, by name.
inline const QStringList &mainFlowRecordNames()
{
    // Built at the first call and then shared by const reference, so a caller that wants to add
    // names needs its own copy. The 20 names stand in alphabetical order, which makes a missing or
    // doubled one easy to spot.
    static const QStringList names{"OXAppVersionComponent",
                                   "OXCredentialReference",
                                   "OXDevice",
                                   "OXDeviceCredentialOptions",
                                   "OXDeviceLink",
                                   "OXDeviceScriptingOptions",
                                   "OXDeviceSearchMatch",
                                   "OXDeviceSearchResults",
                                   "OXLink",
                                   "OXLocation",
                                   "OXMaintenance",
                                   "OXNodeReferences",
                                   "OXNodeRole",
                                   "OXNodeWithDetailedReferences",
                                   "OXNote",
                                   "OXOrganization",
                                   "OXPolicy",
                                   "OXScript",
                                   "OXScriptCategory",
                                   "OXUser"};
    return names;
}
