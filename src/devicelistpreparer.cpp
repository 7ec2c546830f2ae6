#include "devicelistpreparer.h"

#include "OXDevice.h"
#include "OXHelpers.h"

#include <QtConcurrent>

#include <algorithm>
#include <numeric>

namespace {

using Oxvel::OXDevice;

template <class Iterator>
std::shared_ptr<void> preparePart(Iterator begin, Iterator end)
{
    auto part = std::make_shared<DeviceListPreparer::Part>();
    const int count = int(std::distance(begin, end));
    QVector<DeviceRowItem> &rows = part->rows.rows;
    rows.reserve(count);
    part->copies.reserve(count);
    // The copies of one slice share their repeated texts, and so do its rows.
    Oxvel::OXTextPool texts;
    const Oxvel::OXTextPool::Use sharing(texts);
    for (Iterator it = begin; it != end; ++it) {
        const auto *device = static_cast<const OXDevice *>(*it);
        // Read back from what writing keeps, as a copy through its text would be.
        auto *copy = new OXDevice(Oxvel::OXForReading());
        copy->fromJsonObject(device->asJsonObject());
        part->copies.append(copy);
        // Built from the copy, so that the row's texts are the copy's and none keeps the reply's
        // memory alive.
        DeviceRowItem row = DeviceRowItem::fromDevice(*copy);
        row.nodeType = texts.share(row.nodeType);
        row.deviceIcon = texts.share(row.deviceIcon);
        for (QString &option : row.managementOptions)
            option = texts.share(option);
        rows.append(std::move(row));
    }
    part->nameEnds.reserve(count);
    for (const DeviceRowItem &row : qAsConst(rows)) {
        part->names.append(row.displayName);
        part->nameEnds.append(part->names.size());
    }
    QVector<int> &byName = part->rows.byName;
    byName.resize(count);
    std::iota(byName.begin(), byName.end(), 0);
    std::stable_sort(byName.begin(), byName.end(), [&rows](int left, int right) {
        return rows.at(left).displayName < rows.at(right).displayName;
    });
    return part;
}

DeviceListPreparer::Part *asPart(const std::shared_ptr<void> &part)
{
    return static_cast<DeviceListPreparer::Part *>(part.get());
}

} // namespace

DeviceListPreparer::Part::~Part()
{
    qDeleteAll(copies);
}

std::shared_ptr<void> DeviceListPreparer::prepare(const QList<Oxvel::OXObject *> &slice)
{
    return preparePart(slice.cbegin(), slice.cend());
}

std::shared_ptr<void> DeviceListPreparer::prepareDevices(const QList<Oxvel::OXDevice *> &devices)
{
    return preparePart(devices.cbegin(), devices.cend());
}

std::shared_ptr<void> DeviceListPreparer::join(const QVector<std::shared_ptr<void>> &parts)
{
    if (parts.isEmpty() || std::count(parts.cbegin(), parts.cend(), nullptr) > 0)
        return nullptr;
    if (parts.size() == 1)
        return parts.first();
    PreparedDeviceList joined(parts);
    auto part = std::make_shared<Part>();
    part->rows = joined.takeRows();
    part->copies = joined.takeCopies();
    return part;
}

PreparedDeviceList::PreparedDeviceList(const QVector<std::shared_ptr<void>> &parts)
{
    join(parts);
}

PreparedDeviceList::PreparedDeviceList(const QList<Oxvel::OXDevice *> &devices,
                                       const QVector<std::shared_ptr<void>> &parts)
{
    int count = 0;
    for (const std::shared_ptr<void> &part : parts)
        count += part != nullptr ? asPart(part)->rows.rows.size() : 0;
    if (parts.isEmpty() || count != devices.size() || std::count(parts.cbegin(), parts.cend(), nullptr) > 0)
        join({DeviceListPreparer::prepareDevices(devices)});
    else
        join(parts);
}

PreparedDeviceList::~PreparedDeviceList()
{
    qDeleteAll(copies);
}

DeviceRows PreparedDeviceList::takeRows()
{
    DeviceRows taken;
    std::swap(taken, shown);
    return taken;
}

QList<Oxvel::OXDevice *> PreparedDeviceList::takeCopies()
{
    QList<Oxvel::OXDevice *> taken;
    taken.swap(copies);
    return taken;
}

void PreparedDeviceList::join(const QVector<std::shared_ptr<void>> &parts)
{
    QVector<DeviceRowItem> &rows = shown.rows;
    QVector<int> &byName = shown.byName;
    // Where each part's run of the order by name ends.
    QVector<int> runEnds;
    int count = 0;
    for (const std::shared_ptr<void> &held : parts)
        count += asPart(held)->rows.rows.size();
    rows.reserve(count);
    byName.reserve(count);
    // Every row's name, in the parts' texts (alive until the merge is done).
    QVector<QStringView> names;
    names.reserve(count);
    for (const std::shared_ptr<void> &held : parts) {
        DeviceListPreparer::Part *part = asPart(held);
        const int offset = rows.size();
        int start = 0;
        for (int end : qAsConst(part->nameEnds)) {
            names.append(QStringView(part->names).mid(start, end - start));
            start = end;
        }
        if (parts.size() == 1) {
            rows = std::move(part->rows.rows);
            byName = std::move(part->rows.byName);
        } else {
            for (DeviceRowItem &row : part->rows.rows)
                rows.append(std::move(row));
            for (int index : qAsConst(part->rows.byName))
                byName.append(offset + index);
        }
        part->rows = DeviceRows();
        copies.append(part->copies);
        part->copies.clear();
        runEnds.append(byName.size());
    }
    mergeRuns(runEnds, names);
}

void PreparedDeviceList::mergeRuns(QVector<int> runEnds, const QVector<QStringView> &names)
{
    // The runs are merged pairwise, round by round, the merges of a round side by side on the
    // thread pool: one thread merging a hundred runs of a long list held the window up for
    // tens of milliseconds. A merge keeps equal names of the earlier run first, so equal names
    // stay in list order. Each merge has its stretch of the order to itself; the names are only
    // read.
    int *order = shown.byName.data();
    const QStringView *name = names.constData();
    const auto lessByName = [name](int left, int right) { return name[left] < name[right]; };
    struct Merge
    {
        int begin;
        int middle;
        int end;
    };
    while (runEnds.size() > 1) {
        QVector<Merge> merges;
        QVector<int> merged;
        int start = 0;
        for (int i = 0; i < runEnds.size(); i += 2) {
            if (i + 1 < runEnds.size()) {
                merges.append({start, runEnds.at(i), runEnds.at(i + 1)});
                start = runEnds.at(i + 1);
            } else {
                start = runEnds.at(i);
            }
            merged.append(start);
        }
        QtConcurrent::blockingMap(merges, [order, &lessByName](const Merge &merge) {
            std::inplace_merge(order + merge.begin, order + merge.middle, order + merge.end, lessByName);
        });
        runEnds = merged;
    }
}
