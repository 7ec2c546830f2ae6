#include "appprocess.h"

#include <QtTest>

namespace OxvelTest {

AppProcess::~AppProcess()
{
    // A failed check of a program is read beside what the program said up to then.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "Standard error of" << program() << "up to here:\n"
                             << QString::fromLocal8Bit(errors());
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
