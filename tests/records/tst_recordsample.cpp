// The departures no application record uses in this form, on records generated from a sample
// table: a date-time that isSet() leaves out, repeated fields, a report page with a cursor of
// another class, and a list of ids with a setter whose flag counts.
#include "OXSampleApplication.h"
#include "OXSampleDeviceApplication.h"
#include "OXSampleHealth.h"
#include "OXSampleIdList.h"
#include "OXSampleReport.h"

#include <QJsonDocument>
#include <QtTest>

using namespace Oxvel;

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

template <class Record>
QString readAndWrite(Record &record, const char *json)
{
    record.fromJson(QString::fromUtf8(json));
    return compact(record.asJsonObject());
}

} // namespace

class TstRecordSample : public QObject
{
    Q_OBJECT

private slots:
    void dateTimeLeftOutOfIsSet();
    void repeatedFields();
    void reportPage();
    void mapOfTexts();
    void idListFlagCounts();
};

void TstRecordSample::dateTimeLeftOutOfIsSet()
{
    OXSampleApplication application;
    QCOMPARE(readAndWrite(application, R"({"installDate": "2024-05-06T07:08:09.250Z", "size": 1024})"),
             QStringLiteral(R"({"installDate":"2024-05-06T07:08:09Z"})"));
    QVERIFY(!application.isSet());
    QCOMPARE(readAndWrite(application, R"({"installDate": 5, "name": "App"})"),
             QStringLiteral(R"({"installDate":"","name":"App"})"));
    QVERIFY(application.isSet());
    QCOMPARE(readAndWrite(application, "{}"), QStringLiteral("{}"));
}

void TstRecordSample::repeatedFields()
{
    OXSampleDeviceApplication row;
    QCOMPARE(readAndWrite(row, R"({"installDate": "2024-05-06T07:08:09Z", "name": "App", "size": 3, )"
                               R"("deviceId": 4, "timestamp": "17"})"),
             QStringLiteral(R"({"installDate":"2024-05-06T07:08:09Z","name":"App"})"));
    QCOMPARE(readAndWrite(row, R"({"deviceId": 4, "timestamp": 17})"), QStringLiteral("{}"));
    QVERIFY(!row.isSet());
}

void TstRecordSample::reportPage()
{
    OXSampleReport report;
    QCOMPARE(compact(report.asJsonObject()), QStringLiteral("{}"));
    QCOMPARE(
        readAndWrite(report, R"({"cursor": {"status": "s", "start": 1}, "results": [{"text": "a"}, 5]})"),
        QStringLiteral(R"({"cursor":{"status":"s"},"results":[{"text":"a"},{}]})"));
    // Missing, null or non-array results keep the rows; a non-object cursor is a generic
    // record, never written.
    QCOMPARE(readAndWrite(report, R"({"cursor": "c", "results": {"a": 1}})"),
             QStringLiteral(R"({"results":[{"text":"a"},{}]})"));
    QCOMPARE(readAndWrite(report, R"({"cursor": null, "results": []})"), QStringLiteral("{}"));
    QVERIFY(!report.isSet());
    QCOMPARE(readAndWrite(report, R"({"cursor": {"start": 3}})"), QStringLiteral("{}"));
}

void TstRecordSample::mapOfTexts()
{
    OXSampleHealth health;
    QCOMPARE(readAndWrite(health, R"({"statuses": {"av": "INSTALLED", "patch": 3}, "deviceId": 9})"),
             QStringLiteral(R"({"statuses":{"av":"INSTALLED","patch":""}})"));
    QCOMPARE(readAndWrite(health, R"({"statuses": {}})"), QStringLiteral("{}"));
}

void TstRecordSample::idListFlagCounts()
{
    OXSampleIdList ids;
    QCOMPARE(readAndWrite(ids, R"({"devices": [1, "2", null, 2.5, 4294967296]})"),
             QStringLiteral(R"({"devices":[1,0,0,0,0]})"));
    QCOMPARE(readAndWrite(ids, R"({"devices": []})"), QStringLiteral("{}"));
    QVERIFY(!ids.isSet());
    // The set flag counts for isSet(), while writing still needs an id.
    ids.setDevices(new QList<qint32>());
    QVERIFY(ids.isSet());
    QCOMPARE(compact(ids.asJsonObject()), QStringLiteral("{}"));
    ids.setDevices(nullptr);
    QCOMPARE(readAndWrite(ids, R"({"devices": [7]})"), QStringLiteral(R"({"devices":[7]})"));
}

QTEST_GUILESS_MAIN(TstRecordSample)
#include "tst_recordsample.moc"
