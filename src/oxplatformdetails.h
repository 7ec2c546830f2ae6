#pragma once

#include <QObject>

// Which desktop platform this build is for. The answers are constants of the build, so the
// few Windows-only branches elsewhere are decided when compiling, never at run time.
class OXPlatformDetails : public QObject
{
    Q_OBJECT
public:
    explicit OXPlatformDetails(QObject *parent = nullptr);

    static OXPlatformDetails *GetInstance();

    bool isMac() const;
    bool isWindows() const;
    // The Windows version on Windows builds; 0 everywhere else.
    qint16 windowsVersion() const;
    // Whether the Windows theme is light; a missing value counts as light.
    bool isWindowsLightTheme() const;
};
