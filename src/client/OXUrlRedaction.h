#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

namespace Oxvel {

// How a URL may reach a log or a box. A service URL can carry a signature, a client id or a
// session's credentials in its query (or credentials before its host), so what is shown
// leaves those out.
//
// An instance redacts the log while it lives: every message has the query of its URL, as
// written encoded or decoded, replaced by "<parameters>" before it goes on to the handler
// that was installed before (for code that may log the whole address, such as Qt when it
// hands a page to the desktop). Instances nest (each one ends before the one it found).
class OXUrlRedaction
{
public:
    // The URL without its query, fragment and password.
    static QString shownUrl(const QUrl &url);
    // The text with the query and fragment of every URL written in it left out.
    static QString withoutQueries(QString text);
    // The text with every way `url` may be written in it replaced by its shown form.
    static QString withoutUrl(QString text, const QUrl &url);

    explicit OXUrlRedaction(const QUrl &url);
    ~OXUrlRedaction();
    OXUrlRedaction(const OXUrlRedaction &) = delete;
    OXUrlRedaction &operator=(const OXUrlRedaction &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const QString query;
    const QString decodedQuery;
    OXUrlRedaction *outer = nullptr;
    QtMessageHandler previous = nullptr;
};

} // namespace Oxvel
