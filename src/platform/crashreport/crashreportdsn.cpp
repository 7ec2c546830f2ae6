/*
 * Takes a DSN apart and builds the upload address and authentication value from the parts. Parsing
 * sets valid last, so each early return gives an invalid DSN with default fields.
 */
#include "crashreportdsn.h"

#include <QUrl>

CrashReportDsn CrashReportDsn::parse(const QString &text)
{
    CrashReportDsn dsn;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return dsn;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return dsn;
    if (url.host().isEmpty() || url.userName().isEmpty() || url.hasQuery() || url.hasFragment())
        return dsn;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // "/relay/42/" has become "/relay/42" here: cut is 6, the prefix "/relay" and the project
    // "42". For "/42" the prefix is empty.
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    const QString project = path.mid(cut + 1);
    if (cut < 0 || project.isEmpty())
        return dsn;
    dsn.scheme = scheme;
    dsn.host = url.host(QUrl::FullyEncoded);
    dsn.port = url.port();
    dsn.pathPrefix = path.left(cut);
    dsn.key = url.userName();
    dsn.project = project;
    dsn.valid = true;
    return dsn;
}

QString CrashReportDsn::envelopeUrl() const
{
    if (!valid)
        return {};
    // QUrl gives an IPv6 host without its brackets, and its colons would run into the port. A port
    // of -1 means none was given.
    QString hostPart = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port >= 0)
        hostPart += QLatin1Char(':') + QString::number(port);
    return QStringLiteral("%1://%2%3/api/%4/envelope/").arg(scheme, hostPart, pathPrefix, project);
}

QString CrashReportDsn::authHeader(const QString &client) const
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2").arg(client, key);
}
