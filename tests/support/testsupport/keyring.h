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

} // namespace OxvelTest
