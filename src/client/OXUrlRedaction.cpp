/*
 * Cuts queries and fragments out of URLs in text and, while an instance lives, filters the Qt
 * message log. Instances form a chain from `current` through `outer`, and each keeps the handler
 * it replaced. handle() walks the chain from the innermost outwards, applies the replacements of
 * each and passes the text to the handler the outermost one found. Destructors put back what their
 * constructors found, so instances must end in reverse order.
 */
#include "OXUrlRedaction.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <cstdio>

namespace Oxvel {

namespace {
// Messages can come from any thread; the chain of redactions changes under this lock.
QMutex redactionMutex;
// The innermost redaction in force.
OXUrlRedaction *current = nullptr;
} // namespace

QString OXUrlRedaction::shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString OXUrlRedaction::withoutQueries(QString text)
{
    // Group 1 keeps scheme, host and path; everything from the first ? or # up to the next white
    // space goes.
    static const QRegularExpression urlQuery(QStringLiteral("(\\w+://[^\\s?#]*)[?#]\\S*"));
    return text.replace(urlQuery, QStringLiteral("\\1"));
}

QString OXUrlRedaction::withoutUrl(QString text, const QUrl &url)
{
    const QString shown = shownUrl(url);
    for (const QString &written : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
        if (!written.isEmpty())
            text.replace(written, shown);
    }
    return text;
}

OXUrlRedaction::OXUrlRedaction(const QUrl &url)
    : query(url.query(QUrl::FullyEncoded))
    , decodedQuery(url.query(QUrl::PrettyDecoded))
{
    QMutexLocker lock(&redactionMutex);
    outer = current;
    previous = qInstallMessageHandler(&OXUrlRedaction::handle);
    current = this;
}

OXUrlRedaction::~OXUrlRedaction()
{
    QMutexLocker lock(&redactionMutex);
    qInstallMessageHandler(previous);
    current = outer;
}

void OXUrlRedaction::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&redactionMutex);
        for (const OXUrlRedaction *r = current; r; r = r->outer) {
            for (const QString &secret : {r->query, r->decodedQuery}) {
                if (!secret.isEmpty())
                    text.replace(secret, QStringLiteral("<parameters>"));
            }
            // Only the outermost redaction found a handler other than this one.
            next = r->previous;
        }
    }
    // Called after the lock is released, since a handler that logs again would block on this
    // non-recursive mutex. With no redaction left in the chain, `next` is null and the line goes
    // to stderr.
    if (next) {
        next(type, context, text);
    } else {
        const QByteArray line = (qFormatLogMessage(type, context, text) + QLatin1Char('\n')).toLocal8Bit();
        std::fputs(line.constData(), stderr);
    }
}

} // namespace Oxvel
