#include <QtTest>

#include "OXUrlRedaction.h"
#include "testsupport/logcapture.h"

using Oxvel::OXUrlRedaction;

// What of a service URL may reach a log or a box: never its query, fragment or password.
class TestUrlRedaction : public QObject
{
    Q_OBJECT
private slots:
    void shownUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("signed query and fragment") << "https://dl.example/files/a.rdp?sig=s3cr3t&exp=9#part"
                                                   << "https://dl.example/files/a.rdp";
        QTest::newRow("password before the host") << "https://user:pa55@dl.example/p?t=1"
                                                  << "https://user@dl.example/p";
        QTest::newRow("nothing to hide") << "https://dl.example/p"
                                         << "https://dl.example/p";
    }
    void shownUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(OXUrlRedaction::shownUrl(QUrl(url)), shown);
    }

    void withoutQueries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("network error")
            << "Error transferring https://api.example/v2/me?client_id=abc - server replied: Not Found"
            << "Error transferring https://api.example/v2/me - server replied: Not Found";
        QTest::newRow("two urls, a fragment")
            << "from http://a.example/x#tok=1 to https://b.example/y?k=v&l=w now"
            << "from http://a.example/x to https://b.example/y now";
        QTest::newRow("no url") << "Connection refused? Try again"
                                << "Connection refused? Try again";
    }
    void withoutQueries()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(OXUrlRedaction::withoutQueries(text), expected);
    }

    void withoutUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("written");
        const QString url = QStringLiteral("https://u:pa55@dl.example/a b.pkg?sig=x%2By&n=%C3%A9");
        QTest::newRow("as given") << url << QUrl(url).toString();
        QTest::newRow("encoded") << url << QUrl(url).toString(QUrl::FullyEncoded);
        QTest::newRow("for display") << url << QUrl(url).toDisplayString();
    }
    void withoutUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, written);
        const QString text =
            OXUrlRedaction::withoutUrl("Error downloading " + written + " - refused", QUrl(url));
        QCOMPARE(text, "Error downloading " + OXUrlRedaction::shownUrl(QUrl(url)) + " - refused");
        QVERIFY(!text.contains("pa55"));
        QVERIFY(!text.contains("sig="));
    }

    // While a redaction lives, the log shows its URL's query in neither form; redactions nest,
    // and once they end the log is as before.
    void logWhileRedacted()
    {
        OxvelTest::LogCapture log;
        const QUrl outerUrl(QStringLiteral("https://id.example/authorize?code_challenge=c%2B1&state=s t"));
        const QUrl innerUrl(QStringLiteral("https://id.example/other?token=t0"));
        {
            const OXUrlRedaction outer(outerUrl);
            qDebug().noquote() << "open" << outerUrl.toString(QUrl::FullyEncoded);
            {
                const OXUrlRedaction inner(innerUrl);
                qDebug().noquote() << "open" << outerUrl.toString() << innerUrl.toString();
            }
            qDebug().noquote() << "open" << innerUrl.toString();
        }
        qDebug().noquote() << "after" << innerUrl.toString();
        QCOMPARE(log.lines(),
                 QStringList({
                     "open https://id.example/authorize?<parameters>",
                     "open https://id.example/authorize?<parameters> https://id.example/other?<parameters>",
                     "open https://id.example/other?token=t0",
                     "after https://id.example/other?token=t0",
                 }));
    }
};

QTEST_GUILESS_MAIN(TestUrlRedaction)
#include "tst_urlredaction.moc"
