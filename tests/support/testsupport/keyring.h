#pragma once

#include <QString>

namespace OxvelTest {

struct KeyringItem
{
    bool found = false;
    QString text;
};

// Reads a generic-password item of the Secret Service back with secret-tool, as another
// program of the desktop would see it.
KeyringItem keyringItem(const QString &service, const QString &key);

// A service name of this process's own below the given one: suites share one keyring while
// they run side by side, and each checks only the items it wrote itself.
QString privateKeyringService(const QString &service);

} // namespace OxvelTest
