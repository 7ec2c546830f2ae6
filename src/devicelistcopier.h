#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QVector>

namespace Oxvel {
class OXDevice;
} // namespace Oxvel

// Makes the cache's copy of an accepted device list after its rows are shown. What writing
// keeps of every record is taken at once, while the reply's records live (they are freed at
// the next turn of the event loop); the copies are then read from it a slice per turn of the
// event loop, so a long list never holds the window up, and stored in the cache once all are
// made.
class DeviceListCopier : public QObject
{
public:
    explicit DeviceListCopier(QObject *parent = nullptr);
    ~DeviceListCopier() override;

    // Starts the copy of the list for the organization; a copy still under way is finished
    // first.
    void start(qint64 orgId, const QList<Oxvel::OXDevice *> &devices);
    // Makes the rest of the copies now and stores them, so that the cache holds the list.
    void finish();
    // Forgets the copy under way.
    void drop();
    bool isCopying() const { return !written.isEmpty(); }

private:
    // Makes copies for a short while, stores them when all are made.
    void copySlice();
    void copyNext();
    void store();

    qint64 orgId = 0;
    QVector<QJsonObject> written;
    QList<Oxvel::OXDevice *> copies;
    QTimer slices;
};
