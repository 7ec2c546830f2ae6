#include "devicelistcopier.h"

#include "OXDevice.h"
#include "cacheddevicesmanager.h"

#include <QElapsedTimer>

namespace {

// A slice's share of one turn of the event loop.
constexpr qint64 kSliceMs = 8;

} // namespace

DeviceListCopier::DeviceListCopier(QObject *parent)
    : QObject(parent)
{
    slices.setInterval(0);
    connect(&slices, &QTimer::timeout, this, &DeviceListCopier::copySlice);
}

DeviceListCopier::~DeviceListCopier()
{
    drop();
}

void DeviceListCopier::start(qint64 organization, const QList<Oxvel::OXDevice *> &devices)
{
    finish();
    if (devices.isEmpty())
        return;
    orgId = organization;
    written.reserve(devices.size());
    for (const Oxvel::OXDevice *device : devices)
        written.append(device->asJsonObject());
    copies.reserve(devices.size());
    slices.start();
}

void DeviceListCopier::finish()
{
    if (!isCopying())
        return;
    while (copies.size() < written.size())
        copyNext();
    store();
}

void DeviceListCopier::drop()
{
    slices.stop();
    qDeleteAll(copies);
    copies.clear();
    written.clear();
}

void DeviceListCopier::copySlice()
{
    QElapsedTimer slice;
    slice.start();
    while (copies.size() < written.size() && slice.elapsed() < kSliceMs)
        copyNext();
    if (copies.size() == written.size())
        store();
}

void DeviceListCopier::copyNext()
{
    // Read back from what writing kept, as a copy through its text would be; the written
    // object is not needed again.
    const int next = copies.size();
    auto *copy = new Oxvel::OXDevice(Oxvel::OXForReading());
    copy->fromJsonObject(written.at(next));
    written[next] = QJsonObject();
    copies.append(copy);
}

void DeviceListCopier::store()
{
    slices.stop();
    written = QVector<QJsonObject>();
    CachedDevicesManager::GetInstance()->setDevicesForOrg(orgId, copies);
    copies.clear();
}
