#include "testenv.h"

#include <QDir>

namespace OxvelTest {

QString dataPath(const QString &name)
{
    return QDir(QStringLiteral(OXVEL_TEST_DATA_DIR)).filePath(name);
}

QString binaryPath(const QString &relative)
{
    return QDir(QStringLiteral(OXVEL_BINARY_DIR)).filePath(relative);
}

} // namespace OxvelTest
