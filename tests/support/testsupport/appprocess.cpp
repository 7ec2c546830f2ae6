#include "appprocess.h"

namespace OxvelTest {

AppProcess::~AppProcess()
{
    if (state() != QProcess::NotRunning) {
        kill();
        waitForFinished(10000);
    }
}

const QByteArray &AppProcess::errors()
{
    collected += readAllStandardError();
    return collected;
}

} // namespace OxvelTest
