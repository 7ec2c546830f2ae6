/*
 * Checks how ApiErrorResponseHandler turns the body of a failed reply into a text to show, and
 * when it counts a failure as an authentication error. Both tests are table-driven: Qt Test calls
 * the _data slot first, then the slot of the same name once per row, which fetches its columns by
 * name. The rows share the one instance from GetInstance(), so no row's result may depend on an
 * earlier row. The message rows pin the order of the fallback fields, the conversion of JSON
 * values to text and the cutting of long parts.
 */
#include <QtTest>

#include "apierrorresponsehandler.h"

// The service's error bodies as the dashboard and the remote-session launcher see them.
class TestApiErrorResponseHandler : public QObject
{
    Q_OBJECT
private slots:
    void errorMessage_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");

        // The first line expected when the body gives no error field of its own; errorMessage()
        // builds the same literal, so both must change together.
        const QString text = QStringLiteral("Server replied: Not Found");
        QTest::newRow("message and incident") << R"({"errorMessage":"Device not found","incidentId":"7f3a"})"
                                              << "Device not found\nIncident ID: 7f3a";
        // errorMessage also beats code here: the C does not appear.
        QTest::newRow("empty first choice is passed over")
            << R"({"error_description":"","errorMessage":"X","code":"C"})"
            << "X";
        QTest::newRow("description wins") << R"({"error_description":"D","errorMessage":"X"})"
                                          << "D";
        QTest::newRow("numeric code") << R"({"code":1042})"
                                      << "1042";
        // Ten million printed as a double with six significant digits would read 1e+07, so this
        // row demands plain digits.
        QTest::newRow("large numeric code") << R"({"code":10000000})"
                                            << "10000000";
        // The id is too large for a 32-bit int.
        QTest::newRow("numeric incident id") << R"({"errorMessage":"X","incidentId":123456789012})"
                                             << "X\nIncident ID: 123456789012";
        QTest::newRow("negative code") << R"({"code":-2500000})"
                                       << "-2500000";
        QTest::newRow("fractional result code") << R"({"resultCode":1.5})"
                                                << "1.5";
        // false is a value, not an absence, so it must not lead to the fallback text.
        QTest::newRow("boolean code") << R"({"code":false})"
                                      << "false";
        QTest::newRow("object and null are empty")
            << R"({"error_description":{"a":1},"errorMessage":null,"code":[1],"resultCode":"R"})"
            << "R";
        // The params message is added as a line of its own and does not replace the first line.
        QTest::newRow("params message only") << R"({"params":{"message":"M"}})" << text + "\nM";
        QTest::newRow("params not an object") << R"({"params":"M"})" << text;
        QTest::newRow("all parts") << R"({"code":"C","params":{"message":"M"},"incidentId":12})"
                                   << "C\nM\nIncident ID: 12";
        QTest::newRow("html page") << "<html><body>502 Bad Gateway</body></html>" << text;
        QTest::newRow("empty body") << "" << text;
        // An error object inside an array is not searched for.
        QTest::newRow("array body") << R"([{"errorMessage":"X"}])" << text;
        QTest::newRow("unicode") << QString::fromUtf8(R"({"errorMessage":"Gerät fehlt"})")
                                 << QString::fromUtf8("Gerät fehlt");

        // Service texts of any length: each part is cut to what a label or box shows, and a long
        // description leaves the incident id in place.
        const QString ellipsis(QChar(0x2026));
        const QString huge(1000000, QLatin1Char('x'));
        QTest::newRow("huge message")
            << QStringLiteral(R"({"errorMessage":"%1","incidentId":"7f3a"})").arg(huge)
            << QString(300, QLatin1Char('x')) + ellipsis + "\nIncident ID: 7f3a";
        QTest::newRow("huge parameter message")
            << QStringLiteral(R"({"code":"C","params":{"message":"%1"}})").arg(huge)
            << "C\n" + QString(300, QLatin1Char('x')) + ellipsis;
        // Six of the eight lines stay, and the ellipsis follows the sixth directly, without a line
        // break.
        QTest::newRow("many lines") << R"({"errorMessage":"1\n2\n3\n4\n5\n6\n7\n8"})"
                                    << "1\n2\n3\n4\n5\n6" + ellipsis;
        // The limit itself is still allowed: no cut and no ellipsis.
        QTest::newRow("exactly 300 characters")
            << QStringLiteral(R"({"errorMessage":"%1"})").arg(QString(300, QLatin1Char('y')))
            << QString(300, QLatin1Char('y'));
        // A character outside the BMP is not split at the cut.
        QTest::newRow("cut before a surrogate pair")
            << QStringLiteral(R"({"errorMessage":"%1%2"})")
                   .arg(QString(299, QLatin1Char('z')), QString::fromUtf8("\xF0\x9F\x98\x80"))
            << QString(299, QLatin1Char('z')) + ellipsis;
    }
    void errorMessage()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        const QString text = QStringLiteral("Server replied: Not Found");
        QCOMPARE(ApiErrorResponseHandler::GetInstance()->getErrorMessage(text, body), expected);
    }

    void authError_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("expected");

        // The error travels as a plain int column, and authError() casts it back to the enum.
        const int auth = QNetworkReply::AuthenticationRequiredError;
        QTest::newRow("not authenticated") << auth << R"({"error":"not_authenticated"})" << true;
        QTest::newRow("capitals") << auth << R"({"error":"NOT_AUTHENTICATED"})" << true;
        QTest::newRow("invalid session key") << auth << R"({"error":"invalid_session_key"})" << true;
        QTest::newRow("invalid token") << auth << R"({"error":"invalid_token"})" << false;
        // Only the "error" key is looked at, not the same word under another key.
        QTest::newRow("no error key") << auth << R"({"errorMessage":"not_authenticated"})" << false;
        QTest::newRow("not json") << auth << "not_authenticated" << false;
        // The body alone is not enough; the network error has to be AuthenticationRequiredError as
        // well.
        QTest::newRow("forbidden") << int(QNetworkReply::ContentAccessDenied)
                                   << R"({"error":"not_authenticated"})" << false;
        QTest::newRow("server error")
            << int(QNetworkReply::InternalServerError) << R"({"error":"invalid_session_key"})" << false;
    }
    void authError()
    {
        QFETCH(int, error);
        QFETCH(QString, body);
        QFETCH(bool, expected);
        QCOMPARE(
            ApiErrorResponseHandler::GetInstance()->isAuthError(QNetworkReply::NetworkError(error), body),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestApiErrorResponseHandler)
#include "tst_apierrorresponsehandler.moc"
