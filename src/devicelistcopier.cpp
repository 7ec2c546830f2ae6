#include "devicelistcopier.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"

#include <QThread>

DeviceListCopier::DeviceListCopier(QObject *parent)
    : QObject(parent)
{
}

DeviceListCopier::~DeviceListCopier()
{
    drop();
}

void DeviceListCopier::start(qint64 orgId, const QList<Oxvel::OXDevice *> &devices)
{
    finish();
    if (devices.isEmpty())
        return;
    job = std::make_unique<Job>();
    job->orgId = orgId;
    job->written.reserve(devices.size());
    for (const Oxvel::OXDevice *device : devices)
        job->written.append(device->asJsonObject());
    Job *work = job.get();
    copying = QThread::create([work] { copyAll(*work); });
    // Stored on the GUI thread once the copies are made, unless a reselection has already
    // waited for them.
    connect(copying, &QThread::finished, this, [this, thread = copying] {
        if (thread == copying)
            finish();
    });
    copying->start(QThread::LowPriority);
}

void DeviceListCopier::copyAll(Job &job)
{
    // The copies of one list share their repeated texts.
    Oxvel::OXTextPool texts;
    const Oxvel::OXTextPool::Use sharing(texts);
    job.copies.reserve(job.written.size());
    for (const QJsonObject &written : qAsConst(job.written)) {
        if (job.cancelled)
            return;
        // Read back from what writing kept, as a copy through its text would be.
        auto *copy = new Oxvel::OXDevice(Oxvel::OXForReading());
        copy->fromJsonObject(written);
        job.copies.append(copy);
    }
    // Freed only once every copy is made: the allocator hands a thread's recent frees to its
    // next allocations of the same size, so freeing each written object (made on the GUI
    // thread) before the next copy would place the long-lived copies in the holes of the GUI
    // thread's heap, and those pages could not be given back once the reply is gone.
    job.written = QVector<QJsonObject>();
}

std::unique_ptr<DeviceListCopier::Job> DeviceListCopier::join()
{
    if (copying == nullptr)
        return nullptr;
    copying->wait();
    delete copying;
    copying = nullptr;
    return std::move(job);
}

void DeviceListCopier::finish()
{
    const std::unique_ptr<Job> done = join();
    if (done != nullptr)
        CachedDevicesManager::GetInstance()->setDevicesForOrg(done->orgId, done->copies);
}

void DeviceListCopier::drop()
{
    if (job != nullptr)
        job->cancelled = true;
    const std::unique_ptr<Job> dropped = join();
    if (dropped != nullptr)
        qDeleteAll(dropped->copies);
}
