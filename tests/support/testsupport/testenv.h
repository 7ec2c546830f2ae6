#pragma once

#include <QByteArray>
#include <QString>

namespace OxvelTest {

// The folder of the test fixtures (tests/data).
QString dataPath(const QString &name);
// The project's build folder, where the application and helper programs are.
QString binaryPath(const QString &relative);

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Replaces a file's content; fails the running test when the file cannot be opened.
void writeFile(const QString &path, const QByteArray &content);

} // namespace OxvelTest
