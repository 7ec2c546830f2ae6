/*
 * Reads keyring items through an external program and builds service names that differ between
 * running processes.
 */
#include "keyring.h"

#include <QCoreApplication>
#include <QProcess>

namespace OxvelTest {

KeyringItem keyringItem(const QString &service, const QString &key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key});
    // A tool that cannot start or takes over ten seconds counts as not found.
    if (!tool.waitForFinished(10000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
            QString::fromUtf8(tool.readAllStandardOutput())};
}

QString privateKeyringService(const QString &service)
{
    // In process 4321, "app" becomes "app.test.4321".
    return service + QStringLiteral(".test.") + QString::number(QCoreApplication::applicationPid());
}

} // namespace OxvelTest
