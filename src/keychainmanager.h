#pragma once

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

// Writes and deletes the application's items in the desktop's credential store (the Secret
// Service here). Nothing is ever read back. Each call returns once the store has answered,
// or after a bounded wait when it does not answer, so a missing or locked store cannot hang
// the GUI thread; there is no plaintext fallback.
class KeychainManager : public QObject
{
    Q_OBJECT
public:
    static KeychainManager *GetInstance();

    void setValue(const QString &key, const QString &text);
    void removeValue(const QString &key);

    // How long one call waits for the store before it gives up with a warning.
    int waitLimit() const { return waitLimitMs; }
    void setWaitLimit(int milliseconds) { waitLimitMs = milliseconds; }

    static const QString SERVICE_NAME;
    // The service the items are filed under (SERVICE_NAME); suites that run side by side on
    // one keyring give each process its own.
    QString serviceName() const { return service; }
    void setServiceName(const QString &name) { service = name; }

private:
    KeychainManager() = default;
    void runJob(QKeychain::Job *job, const char *failureText, const char *successText);

    int waitLimitMs = 5000;
    QString service = SERVICE_NAME;
};
