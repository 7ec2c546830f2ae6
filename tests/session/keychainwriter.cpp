// Writes one keychain item and exits: lets a test run the keychain against a broken or
// silent D-Bus session without disturbing its own process's bus connection.
#include <QCoreApplication>
#include <QLocalServer>

#include "keychainmanager.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // usage: keychainwriter <wait-limit-ms> <secret> [<socket path of a bus that never answers>]
    if (args.size() < 3)
        return 2;
    QLocalServer silentBus;
    if (args.size() > 3 && !silentBus.listen(args.at(3)))
        return 3;
    KeychainManager::GetInstance()->setWaitLimit(args.at(1).toInt());
    KeychainManager::GetInstance()->setValue(QStringLiteral("Oxvel Desktop Token"), args.at(2));
    KeychainManager::GetInstance()->removeValue(QStringLiteral("Oxvel Desktop Refresh Token"));
    return 0;
}
