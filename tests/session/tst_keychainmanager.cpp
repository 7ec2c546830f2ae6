/*
 * Checks the process-wide KeychainManager against a real keyring, reading each result back through
 * the test support's keyringItem() instead of through the manager. initTestCase() gives the
 * manager a private service name and lookup() asks under that same name, so it has to run before
 * the item tests. Those use a key of their own each, so none depends on what another left behind.
 */
#include <QProcess>
#include <QtTest>

#include "keychainmanager.h"
#include "testsupport/keyring.h"

namespace {

OxvelTest::KeyringItem lookup(const QString &key)
{
    return OxvelTest::keyringItem(KeychainManager::GetInstance()->serviceName(), key);
}

} // namespace

class TestKeychainManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        KeychainManager::GetInstance()->setServiceName(
            OxvelTest::privateKeyringService(KeychainManager::SERVICE_NAME));
    }

    void serviceName()
    {
        QCOMPARE(KeychainManager::SERVICE_NAME, QStringLiteral("com.oxvelworks.oxveldesktop"));
    }

    void writeTwiceKeepsOneItemWithTheSecondText()
    {
        const QString key = QStringLiteral("tst_keychain twice");
        KeychainManager::GetInstance()->setValue(key, QStringLiteral("first+/="));
        KeychainManager::GetInstance()->setValue(key, QStringLiteral("second+/="));
        const OxvelTest::KeyringItem item = lookup(key);
        QVERIFY(item.found);
        QCOMPARE(item.text, QStringLiteral("second+/="));

        QProcess search;
        search.start(QStringLiteral("secret-tool"),
                     {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                      KeychainManager::GetInstance()->serviceName(), QStringLiteral("user"), key});
        QVERIFY(search.waitForFinished(10000));
        // secret-tool divides its output between the two streams, so both are joined before
        // counting. One "secret = " line is printed per matching item: a count of 2 would mean
        // that the second write added an item instead of replacing the first.
        QCOMPARE(QString::fromUtf8(search.readAllStandardError() + search.readAllStandardOutput())
                     .count(QStringLiteral("secret = ")),
                 1);
    }

    void emptyTextStoresAnEmptyItem()
    {
        const QString key = QStringLiteral("tst_keychain empty");
        KeychainManager::GetInstance()->setValue(key, QStringLiteral("r1"));
        // "r1" is stored first, so a null text that wrote nothing would leave it there and fail
        // the check below.
        KeychainManager::GetInstance()->setValue(key, QString());
        const OxvelTest::KeyringItem item = lookup(key);
        QVERIFY(item.found);
        QVERIFY(item.text.isEmpty());
    }

    void removeDeletesTheItem()
    {
        const QString key = QStringLiteral("removable");
        KeychainManager::GetInstance()->setValue(key, QStringLiteral("gone soon"));
        QVERIFY(lookup(key).found);
        // Has to precede the removal; the test also fails if this message is not printed.
        QTest::ignoreMessage(QtDebugMsg, "Key removed successfully in keychain");
        KeychainManager::GetInstance()->removeValue(key);
        QVERIFY(!lookup(key).found);
    }

    void removingAMissingItemReturns()
    {
        // The Secret Service treats it as done; other stores report a failure that is logged.
        KeychainManager::GetInstance()->removeValue(QStringLiteral("never written"));
        QVERIFY(!lookup(QStringLiteral("never written")).found);
    }
};

QTEST_GUILESS_MAIN(TestKeychainManager)
#include "tst_keychainmanager.moc"
