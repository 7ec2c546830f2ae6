#pragma once

#include <QByteArray>
#include <QString>

namespace Oxvel {

// Bounds for texts that come from outside (the service's messages and answer bodies) before
// they are shown, logged or sent with a crash report: a service answer may be megabytes long,
// and a label or box with all of it stops the window.
class OXTextLimits
{
public:
    // What a label or box shows of one service text.
    static constexpr int SHOWN_CHARACTERS = 300;
    static constexpr int SHOWN_LINES = 6;
    // What a log line or report keeps.
    static constexpr int LOGGED_CHARACTERS = 4096;
    static constexpr int LOGGED_BYTES = 4096;

    // The text cut after `characters` characters or at the end of its `lines`-th line,
    // whichever comes first, followed by an ellipsis; a shorter text as it is.
    static QString shown(const QString &text, int characters = SHOWN_CHARACTERS, int lines = SHOWN_LINES);
    // The first LOGGED_CHARACTERS characters, an ellipsis and the text's full length.
    static QString logged(const QString &text);
    // The body's first LOGGED_BYTES bytes as UTF-8 text, an ellipsis and the body's full size.
    static QString loggedBody(const QByteArray &body);
};

} // namespace Oxvel
