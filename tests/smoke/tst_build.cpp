/*
 * Checks, without a GUI, that the configured hosts, suffixes and client ids keep the counts and
 * forms asserted here.
 */
#include <QtTest>

#include "oxvelconfig.h"

// Guards the deployment settings that every later part relies on.
class TestBuild : public QObject
{
    Q_OBJECT
private slots:
    void deploymentSettings()
    {
        QCOMPARE(OxvelConfig::envHosts().size(), 5);
        QCOMPARE(OxvelConfig::envSuffixes().size(), 4);
        for (const QString &suffix : OxvelConfig::envSuffixes())
            QVERIFY(suffix.startsWith(QLatin1Char('.')));
        // The anchors and the count demand 20 ASCII letters, digits or underscores, so an empty id
        // or one of 21 letters fails.
        const QRegularExpression clientId(QStringLiteral("^[A-Za-z0-9_]{20}$"));
        QVERIFY(clientId.match(QString::fromLatin1(OxvelConfig::kClientId)).hasMatch());
        QVERIFY(clientId.match(QString::fromLatin1(OxvelConfig::kClientIdProd)).hasMatch());
        QCOMPARE(QString::fromLatin1(OxvelConfig::kDefaultEnvHost), OxvelConfig::envHosts().first());
    }
};

QTEST_GUILESS_MAIN(TestBuild)
#include "tst_build.moc"
