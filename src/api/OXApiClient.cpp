#include "OXApiClient.h"

#include <QUrl>

namespace Oxvel {

OXApiClient::OXApiClient(const QString &host, const QString &basePath)
    : QObject(nullptr)
    , host(host)
    , basePath(basePath)
{
}

void OXApiClient::retire()
{
    retired = true;
    if (open == 0)
        deleteLater();
}

void OXApiClient::answered()
{
    announcing.removeLast();
    --open;
    if (retired && open == 0)
        deleteLater();
}

QString OXApiClient::operationUrl(const QString &path) const
{
    return host + basePath + path;
}

void OXApiClient::setPathParameter(QString &url, const QString &name, const QString &value)
{
    url.replace(QLatin1Char('{') + name + QLatin1Char('}'), value, Qt::CaseSensitive);
}

static void addSeparator(QString &url)
{
    // A "?" in the very first position does not start a query.
    url += url.indexOf(QLatin1Char('?'), 1) > 0 ? QLatin1Char('&') : QLatin1Char('?');
}

void OXApiClient::addQueryParameter(QString &url, const QString &key, const QString &value)
{
    addSeparator(url);
    url += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
           QString::fromLatin1(QUrl::toPercentEncoding(value));
}

void OXApiClient::addRawQuery(QString &url, const QString &fragment)
{
    addSeparator(url);
    url += fragment;
}

QJsonDocument OXApiClient::parseBody(const QByteArray &body)
{
    // The body is UTF-8 text; what does not parse is an empty document, not an error. Bytes that
    // are valid JSON are valid UTF-8, so reading them as text first would give the same bytes:
    // only a body that fails goes through the text, whose decoding replaces malformed UTF-8.
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return document;
    return QJsonDocument::fromJson(QString::fromUtf8(body).toUtf8());
}

} // namespace Oxvel
