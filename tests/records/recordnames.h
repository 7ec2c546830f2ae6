/*
 * Gives the record tests a fixed list of class names and a way to ask an object which class it
 * really is, so that what the factory makes can be compared with the name it was asked for.
 */
#pragma once

#include "OXHelpers.h"

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

// Every main-flow record class the model factory knows, by name.
inline const QStringList &mainFlowRecordNames()
{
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

// The class a record really is, as "Oxvel::OXName": the factory must make the class it names,
// not only some record.
inline QString recordClassName(const Oxvel::OXObject &record)
{
    int status = 0;
    // typeid on a reference to a polymorphic class gives the dynamic type, so an OXNote held as an
    // OXObject yields "Oxvel::OXNote". The demangler allocates its result with malloc, hence
    // std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(record).name(), nullptr, nullptr, &status), &std::free);
    // On failure there is no text to read, so the status is checked first; the empty name then
    // matches no expected class.
    return status == 0 ? QString::fromLatin1(name.get()) : QString();
}
