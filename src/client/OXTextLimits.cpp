#include "OXTextLimits.h"

namespace Oxvel {

namespace {

const QChar kEllipsis(0x2026);

// `end`, or one less where cutting there would split a surrogate pair.
int cutPoint(const QString &text, int end)
{
    return end > 0 && text.at(end - 1).isHighSurrogate() ? end - 1 : end;
}

} // namespace

QString OXTextLimits::shown(const QString &text, int characters, int lines)
{
    int end = qMin(text.size(), characters);
    int lineEnds = 0;
    for (int i = 0; i < end; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lineEnds == lines) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    return text.left(cutPoint(text, end)) + kEllipsis;
}

QString OXTextLimits::logged(const QString &text)
{
    if (text.size() <= LOGGED_CHARACTERS)
        return text;
    return text.left(cutPoint(text, LOGGED_CHARACTERS)) + kEllipsis +
           QStringLiteral(" (%1 characters in all)").arg(text.size());
}

QString OXTextLimits::loggedBody(const QByteArray &body)
{
    if (body.size() <= LOGGED_BYTES)
        return QString::fromUtf8(body);
    // Back to the first byte of a UTF-8 sequence, so the cut leaves no broken character.
    int end = LOGGED_BYTES;
    while (end > 0 && (static_cast<uchar>(body.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(body.constData(), end) + kEllipsis +
           QStringLiteral(" (%1 bytes in all)").arg(body.size());
}

} // namespace Oxvel
