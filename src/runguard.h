#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Keeps one instance of the application running. A named shared-memory segment exists while an
// instance runs; a named system semaphore makes the check and the creation one step, so two
// launches started together cannot both take it.
class RunGuard
{
public:
    explicit RunGuard(const QString &key);
    ~RunGuard();

    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    // A system name of the instance key: 40 hexadecimal digits of the key and a salt. The
    // guard's names are made this way, and so is every other name one instance of a user
    // shares with its second launches.
    static QString generateKeyHash(const QString &key, const QString &salt);

    bool isAnotherRunning();
    bool tryToRun();
    void release();

private:
    void clearLeftover();

    const QString instanceKey;
    const QString memLockKey;
    const QString sharedmemKey;

    QSharedMemory sharedMemory;
    QSystemSemaphore semaphore;
};
