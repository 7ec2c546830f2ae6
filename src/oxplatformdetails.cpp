#include "oxplatformdetails.h"

#ifdef Q_OS_WIN
#include <QOperatingSystemVersion>
#include <QSettings>
#endif

OXPlatformDetails::OXPlatformDetails(QObject *parent)
    : QObject(parent)
{
}

OXPlatformDetails *OXPlatformDetails::GetInstance()
{
    static OXPlatformDetails instance;
    return &instance;
}

bool OXPlatformDetails::isMac() const
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

bool OXPlatformDetails::isWindows() const
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

qint16 OXPlatformDetails::windowsVersion() const
{
#ifdef Q_OS_WIN
    return static_cast<qint16>(QOperatingSystemVersion::current().majorVersion());
#else
    return 0;
#endif
}

bool OXPlatformDetails::isWindowsLightTheme() const
{
#ifdef Q_OS_WIN
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant value = personalize.value(QStringLiteral("SystemUsesLightTheme"));
    bool isNumber = false;
    const int light = value.toInt(&isNumber);
    return !(isNumber && light == 0);
#else
    // Off Windows the native settings format is an INI file, and the registry path would name
    // a stray relative file; there is no theme value to read, which counts as light.
    return true;
#endif
}
