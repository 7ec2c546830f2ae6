#pragma once

#include <QString>

namespace OxvelTest {

// The folder of the test fixtures (tests/data).
QString dataPath(const QString &name);
// The project's build folder, where the application and helper programs are.
QString binaryPath(const QString &relative);

} // namespace OxvelTest
