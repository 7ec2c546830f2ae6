/*
 * Splits an envelope at its first two newlines, parses both header lines, then cuts out the
 * payload by its declared length.
 */
#include "sentryenvelope.h"

#include <QJsonDocument>

namespace OxvelTest {

SentryEnvelope parseSentryEnvelope(const QByteArray &data)
{
    SentryEnvelope envelope;
    const int firstEnd = data.indexOf('\n');
    const int secondEnd = firstEnd < 0 ? -1 : data.indexOf('\n', firstEnd + 1);
    // Without two newlines the result stays default, with valid false.
    if (secondEnd < 0)
        return envelope;
    QJsonParseError error{};
    const QJsonDocument header = QJsonDocument::fromJson(data.left(firstEnd), &error);
    const QJsonDocument item =
        QJsonDocument::fromJson(data.mid(firstEnd + 1, secondEnd - firstEnd - 1), &error);
    if (!header.isObject() || !item.isObject())
        return envelope;
    envelope.header = header.object();
    envelope.itemHeader = item.object();

    // A missing length becomes -1, which makes mid() take everything left and can never equal the
    // payload's size.
    const int length = envelope.itemHeader.value(QStringLiteral("length")).toInt(-1);
    envelope.payload = data.mid(secondEnd + 1, length);
    const QByteArray rest = data.mid(secondEnd + 1 + length);
    const QJsonDocument event = QJsonDocument::fromJson(envelope.payload, &error);
    envelope.event = event.object();
    // With length 10, eleven remaining bytes pass only if the last is a newline.
    envelope.valid = envelope.itemHeader.value(QStringLiteral("type")).toString() == QLatin1String("event") &&
                     length == envelope.payload.size() && event.isObject() &&
                     (rest.isEmpty() || rest == "\n");
    return envelope;
}

} // namespace OxvelTest
