#pragma once

#include <QByteArray>
#include <QProcess>

namespace OxvelTest {

// A program under test, with its standard error kept as it is read (and shown when the test
// failed, to tell a slow program from a wrong one); killed when it is still running at the end
// of the test.
class AppProcess : public QProcess
{
public:
    ~AppProcess() override;

    // Everything the program wrote to standard error so far.
    const QByteArray &errors();

private:
    QByteArray collected;
};

} // namespace OxvelTest
