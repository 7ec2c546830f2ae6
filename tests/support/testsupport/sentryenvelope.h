#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace OxvelTest {

// One event envelope of the crash-reporting client, taken apart: the envelope header line,
// the item header line and the event payload.
struct SentryEnvelope
{
    bool valid = false; // three JSON lines, an "event" item whose "length" is the payload's size
    QJsonObject header;
    QJsonObject itemHeader;
    QByteArray payload;
    QJsonObject event;
};

SentryEnvelope parseSentryEnvelope(const QByteArray &data);

} // namespace OxvelTest
