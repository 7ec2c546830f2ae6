/*
 * Resolves names against folders fixed at compile time and reads or writes whole files.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace OxvelTest {

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(OXVEL_TEST_DATA_DIR)).filePath(name);
}

QString binaryPath(const QString &relative)
{
    return QDir(QStringLiteral(OXVEL_BINARY_DIR)).filePath(relative);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // On failure QVERIFY returns from this function only, so the caller carries on after the
    // recorded failure.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace OxvelTest
