#pragma once

#include "devicerowitem.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>

namespace Oxvel {
class OXDevice;
class OXObject;
} // namespace Oxvel

// What the dashboard makes of an organization's device list before it shows it: the rows, their
// order by display name, and the cache's copies (each read back from what writing keeps of its
// record). The system client runs it on the threads that read a long answer, one slice of the
// list at a time, so that no record is touched on the GUI thread for it; a list read there goes
// through it in one slice.
class DeviceListPreparer
{
public:
    // What one slice of the list gave. The copies nobody took go with it.
    struct Part
    {
        Part() = default;
        Part(const Part &) = delete;
        Part &operator=(const Part &) = delete;
        ~Part();

        // The rows of the slice; their order by name is the slice's own.
        DeviceRows rows;
        QList<Oxvel::OXDevice *> copies;
        // The rows' display names one after the other (row i's ends at nameEnds[i]): the names
        // are compared while the whole list's order is merged, and here they lie close together.
        QString names;
        QVector<int> nameEnds;
    };

    // The part of a slice of OXDevice records. Any thread: it only reads the slice's records
    // and makes objects of its own, which refer to none of them.
    static std::shared_ptr<void> prepare(const QList<Oxvel::OXObject *> &slice);
    // The same for a list of devices at hand.
    static std::shared_ptr<void> prepareDevices(const QList<Oxvel::OXDevice *> &devices);
    // The parts of one list joined into one, in list order, its order by name merged; null
    // when a part is missing (the handler then prepares the list itself). Any thread: the
    // client joins them where it read the list.
    static std::shared_ptr<void> join(const QVector<std::shared_ptr<void>> &parts);
};

// A whole device list made ready: the rows and copies of its parts joined in list order, and
// their orders by name merged into one. Frees the copies it still holds.
class PreparedDeviceList
{
public:
    // From the parts DeviceListPreparer made of `devices`, in list order; when they are not
    // those of this list (none, or another count of rows), the devices are prepared here.
    // The parts' rows and copies are taken over.
    PreparedDeviceList(const QList<Oxvel::OXDevice *> &devices, const QVector<std::shared_ptr<void>> &parts);
    // From parts that are all there.
    explicit PreparedDeviceList(const QVector<std::shared_ptr<void>> &parts);
    ~PreparedDeviceList();
    PreparedDeviceList(const PreparedDeviceList &) = delete;
    PreparedDeviceList &operator=(const PreparedDeviceList &) = delete;

    const DeviceRows &rows() const { return shown; }
    // The rows, now the caller's.
    DeviceRows takeRows();
    // The copies, now the caller's.
    QList<Oxvel::OXDevice *> takeCopies();

private:
    void join(const QVector<std::shared_ptr<void>> &parts);
    // Merges the runs of the order by name that end at runEnds into one.
    void mergeRuns(QVector<int> runEnds, const QVector<QStringView> &names);

    DeviceRows shown;
    QList<Oxvel::OXDevice *> copies;
};
