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
