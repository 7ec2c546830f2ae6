/*
 * Checks how the device cache keeps lists under organization ids and search texts, replaces them
 * and empties itself. The helpers build records on the heap from small JSON texts; storing a list
 * hands them to the cache, so no case deletes any. Long lists are released away from the calling
 * thread, and the cases that use them wait for isReleasing() to turn false.
 */
#include "cacheddevicesmanager.h"

#include "OXDevice.h"
#include "OXDeviceSearchMatch.h"

#include <QtTest>

namespace {

// The names go into the JSON unescaped, so they must hold no quotes or backslashes.
QList<Oxvel::OXDevice *> devices(std::initializer_list<const char *> names)
{
    QList<Oxvel::OXDevice *> list;
    for (const char *name : names)
        list.append(new Oxvel::OXDevice(QStringLiteral("{\"displayName\": \"%1\"}").arg(name)));
    return list;
}

// Dereferences each display name without a check, so every record given here needs one.
QStringList names(const QList<Oxvel::OXDevice *> &list)
{
    QStringList out;
    for (const Oxvel::OXDevice *device : list)
        out.append(*device->getDisplayName());
    return out;
}

// Numbers run from 0 to count - 1: 3000 records with the prefix "new-" are new-0 to new-2999.
QList<Oxvel::OXDevice *> manyDevices(int count, const QString &prefix)
{
    QList<Oxvel::OXDevice *> list;
    for (int i = 0; i < count; ++i)
        list.append(new Oxvel::OXDevice(QStringLiteral("{\"displayName\": \"%1%2\"}").arg(prefix).arg(i)));
    return list;
}

} // namespace

// The device cache: keys, replacement and emptying (the records are owned; ASan sees leaks).
class TestCachedDevicesManager : public QObject
{
    Q_OBJECT

private slots:
    void organizations();
    void searches();
    void longReplacedListsGoElsewhere();
    void clearForgetsEverything();
};

void TestCachedDevicesManager::organizations()
{
    CachedDevicesManager cache;
    // 0 is an ordinary key, and asking for a list that was never stored gives an empty one.
    QVERIFY(!cache.isContainForOrg(0));
    QVERIFY(cache.getDevicesForOrg(0).isEmpty());

    cache.setDevicesForOrg(0, devices({"all-1", "all-2"}));
    cache.setDevicesForOrg(12, devices({"twelve"}));
    QVERIFY(cache.isContainForOrg(0));
    QVERIFY(!cache.isContainForOrg(34));
    QCOMPARE(names(cache.getDevicesForOrg(0)), (QStringList{"all-1", "all-2"}));

    cache.setDevicesForOrg(12, devices({"twelve-new"}));
    QCOMPARE(names(cache.getDevicesForOrg(12)), QStringList{"twelve-new"});

    // Storing the list it already holds keeps its records alive.
    cache.setDevicesForOrg(12, cache.getDevicesForOrg(12));
    QCOMPARE(names(cache.getDevicesForOrg(12)), QStringList{"twelve-new"});
}

// A long replaced list is freed on the thread pool (ASan sees leaks and use after free); one
// stored again stays.
void TestCachedDevicesManager::longReplacedListsGoElsewhere()
{
    CachedDevicesManager cache;
    cache.setDevicesForOrg(1, manyDevices(3000, "old-"));
    cache.setDevicesForOrg(1, manyDevices(3000, "new-"));
    // Passes in the very records the cache holds. Freeing the replaced list here would leave the
    // stored one pointing at deleted records.
    cache.setDevicesForOrg(1, cache.getDevicesForOrg(1));
    QTRY_VERIFY(!cache.isReleasing());
    // Read only after the release has ended, so a record freed by mistake is caught here.
    const QStringList stored = names(cache.getDevicesForOrg(1));
    QCOMPARE(stored.size(), 3000);
    QCOMPARE(stored.first(), QStringLiteral("new-0"));
    QCOMPARE(stored.last(), QStringLiteral("new-2999"));
}

void TestCachedDevicesManager::searches()
{
    CachedDevicesManager cache;
    cache.setDevicesForSearch("lap", {new Oxvel::OXDeviceSearchMatch("{\"displayName\": \"laptop\"}")});
    QVERIFY(cache.isContainForSearch("lap"));
    // Search texts are matched by case: "lap" and "LAP" are two keys.
    QVERIFY(!cache.isContainForSearch("LAP"));
    QVERIFY(cache.getDevicesForSearch("LAP").isEmpty());
    QCOMPARE(*cache.getDevicesForSearch("lap").at(0)->getDisplayName(), QStringLiteral("laptop"));
    cache.setDevicesForSearch("lap", {new Oxvel::OXDeviceSearchMatch("{\"displayName\": \"lapdog\"}")});
    QCOMPARE(cache.getDevicesForSearch("lap").size(), 1);
    QCOMPARE(*cache.getDevicesForSearch("lap").at(0)->getDisplayName(), QStringLiteral("lapdog"));
}

void TestCachedDevicesManager::clearForgetsEverything()
{
    // The shared instance, unlike the local caches of the other cases, outlives this function, so
    // what is stored here must be cleared here.
    CachedDevicesManager *cache = CachedDevicesManager::GetInstance();
    QCOMPARE(CachedDevicesManager::GetInstance(), cache);
    cache->setDevicesForOrg(7, devices({"seven"}));
    cache->setDevicesForSearch("s", {new Oxvel::OXDeviceSearchMatch("{}")});
    cache->clear();
    QVERIFY(!cache->isContainForOrg(7));
    QVERIFY(!cache->isContainForSearch("s"));

    // A long list is forgotten at once and freed on the thread pool (ASan sees leaks and use
    // after free).
    cache->setDevicesForOrg(8, manyDevices(3000, "eight-"));
    cache->clear();
    QVERIFY(!cache->isContainForOrg(8));
    QVERIFY(cache->getDevicesForOrg(8).isEmpty());
    QTRY_VERIFY(!cache->isReleasing());
}

QTEST_GUILESS_MAIN(TestCachedDevicesManager)
#include "tst_cacheddevicesmanager.moc"
