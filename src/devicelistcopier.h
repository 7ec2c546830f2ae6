#pragma once

#include "OXHelpers.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>

class QThread;

namespace Oxvel {
class OXDevice;
} // namespace Oxvel

// Makes the cache's copy of an accepted device list after its rows are shown. What writing
// keeps of every record is taken at once, while the reply's records live (they are freed at
// the next turn of the event loop); the copies are then read from it on a thread of their
// own, so a long list never holds the window up, and handed to the cache on the GUI thread
// once all are made. Until then only that thread touches them.
class DeviceListCopier : public QObject
{
public:
    explicit DeviceListCopier(QObject *parent = nullptr);
    ~DeviceListCopier() override;

    // Starts the copy of the list for the organization; a copy still under way is finished
    // first.
    void start(qint64 orgId, const QList<Oxvel::OXDevice *> &devices);
    // Waits for the copies under way and stores them, so that the cache holds the list.
    void finish();
    // Forgets the copy under way.
    void drop();
    bool isCopying() const { return copying != nullptr; }

private:
    // What one copy works on: the written objects in, the copies out.
    struct Job
    {
        qint64 orgId = 0;
        QVector<QJsonObject> written;
        QList<Oxvel::OXDevice *> copies;
        std::atomic_bool cancelled{false};
    };
    static void copyAll(Job &job);
    // Joins the thread; the job is then the GUI thread's alone.
    std::unique_ptr<Job> join();

    std::unique_ptr<Job> job;
    QThread *copying = nullptr;
};
