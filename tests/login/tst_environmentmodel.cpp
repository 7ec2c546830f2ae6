/*
 * Checks the list of sign-in environments, whose rows hold a display name, a host and a production
 * flag, both through direct row access and through item roles. Every test builds its own
 * EnvironmentModel, so a row added in one can't show up in another. What they share is the
 * translator installed before the first test, because the display names are compared as English
 * text.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "environmentmodel.h"
#include "oxvelconfig.h"

class TestEnvironmentModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(translator.load(QStringLiteral(":/translations/OxvelDesktop_en_US.qm")));
        QCoreApplication::installTranslator(&translator);
    }

    void builtInRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("displayName");
        QTest::newRow("US") << 0 << "Oxvelone US";
        QTest::newRow("US2") << 1 << "Oxvelone US2";
        QTest::newRow("Canada") << 2 << "Oxvelone Canada";
        QTest::newRow("Europe") << 3 << "Oxvelone Europe";
        QTest::newRow("Asia/Pacific") << 4 << "Oxvelone Asia/Pacific (Oceania)";
    }
    void builtInRows()
    {
        QFETCH(int, row);
        QFETCH(QString, displayName);
        EnvironmentModel model;
        QCOMPARE(model.rowCount(), 5);
        const EnvRowItem item = model.atIndex(row);
        QCOMPARE(item.displayName, displayName);
        // Row number and position in envHosts() must agree, so reordering one without the other
        // fails here.
        QCOMPARE(item.url, OxvelConfig::envHosts().at(row));
        QVERIFY(item.isProd);
        const QModelIndex index = model.index(row);
        QCOMPARE(model.data(index, EnvironmentModel::DisplayNameRole).toString(), displayName);
        QCOMPARE(model.data(index, EnvironmentModel::UrlRole).toString(), item.url);
        QCOMPARE(model.data(index, EnvironmentModel::IsProdRole), QVariant(true));
        // Role 0 is Qt::DisplayRole, which the model is expected to leave unanswered.
        QVERIFY(!model.data(index, 0).isValid());
    }

    void defaultHostIsFirstRow()
    {
        EnvironmentModel model;
        QCOMPARE(model.atIndex(0).url, QString::fromLatin1(OxvelConfig::kDefaultEnvHost));
    }

    void roleNamesHideTheProductionFlag()
    {
        EnvironmentModel model;
        const auto names = model.roleNames();
        // data() answers IsProdRole too, yet a QML delegate finds values by these names and so
        // can't reach the flag.
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.value(Qt::UserRole + 1), QByteArray("displayName"));
        QCOMPARE(names.value(Qt::UserRole + 2), QByteArray("url"));
    }

    void outOfRange_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("below") << -1;
        QTest::newRow("count") << 5;
    }
    void outOfRange()
    {
        QFETCH(int, index);
        EnvironmentModel model;
        // The text must match exactly, and the test fails if the warning does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Can't find environment with index = %1").arg(index)));
        const EnvRowItem item = model.atIndex(index);
        QVERIFY(item.displayName.isEmpty());
        QVERIFY(item.url.isEmpty());
        QVERIFY(!item.isProd);
        QVERIFY(!model.data(model.index(index, 0), EnvironmentModel::UrlRole).isValid());
    }

    void addDataAppendsUnderTester()
    {
        EnvironmentModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.addData({QStringLiteral("qa1.oxvelqa.example"), QStringLiteral("qa1.oxvelqa.example"), false});
        QCOMPARE(inserted.count(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row: with rows 0 to 4
        // present, both are 5.
        QCOMPARE(inserted.at(0).at(1).toInt(), 5);
        QCOMPARE(inserted.at(0).at(2).toInt(), 5);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model.rowCount(), 6);
        QCOMPARE(model.atIndex(5).url, QStringLiteral("qa1.oxvelqa.example"));
        QVERIFY(!model.atIndex(5).isProd);
    }

private:
    // A member, because installTranslator() takes no ownership and a destroyed translator is
    // removed from the application.
    QTranslator translator;
};

QTEST_GUILESS_MAIN(TestEnvironmentModel)
#include "tst_environmentmodel.moc"
