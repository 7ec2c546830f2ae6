#include "runguard.h"

#include <QCryptographicHash>

namespace {

constexpr int kSegmentSize = 8;

} // namespace

QString RunGuard::generateKeyHash(const QString &key, const QString &salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

RunGuard::RunGuard(const QString &key)
    : instanceKey(key)
    , memLockKey(generateKeyHash(key, QStringLiteral("_memLockKey")))
    , sharedmemKey(generateKeyHash(key, QStringLiteral("_sharedmemKey")))
    , sharedMemory(sharedmemKey)
    , semaphore(memLockKey, 1, QSystemSemaphore::Open)
{
    clearLeftover();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (sharedMemory.isAttached())
        return false;

    semaphore.acquire();
    const bool isRunning = sharedMemory.attach(QSharedMemory::ReadWrite);
    if (isRunning)
        sharedMemory.detach();
    semaphore.release();

    return isRunning;
}

bool RunGuard::tryToRun()
{
    // The segment's system name comes from its key file, which is made anew with each segment.
    // A new file can take over the name of a segment that a crashed instance left under an older
    // file, which then looks like a running instance or blocks the creation. So when the first
    // round says no, clear what nobody holds and ask once more; a live instance still says no.
    for (int round = 0; round < 2; ++round) {
        if (round > 0)
            clearLeftover();
        if (isAnotherRunning())
            continue;

        semaphore.acquire();
        const bool created = sharedMemory.create(kSegmentSize, QSharedMemory::ReadWrite);
        semaphore.release();
        if (created)
            return true;
    }
    release();
    return false;
}

void RunGuard::clearLeftover()
{
    // A crashed instance leaves its segment behind with nobody attached. Attaching and
    // detaching once makes this the last handle, and the system then lets the segment go.
    semaphore.acquire();
    {
        QSharedMemory leftover(sharedmemKey);
        leftover.attach(QSharedMemory::ReadWrite);
    }
    semaphore.release();
}

void RunGuard::release()
{
    semaphore.acquire();
    if (sharedMemory.isAttached())
        sharedMemory.detach();
    semaphore.release();
}
