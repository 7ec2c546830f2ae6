#include "OXApiClient.h"

#include <QCoreApplication>
#include <QJsonParseError>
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

namespace {

// The length of the well-formed UTF-8 sequence at p (remaining bytes from there), 0 when the
// byte there starts none.
int sequenceLength(const uchar *p, int remaining)
{
    const uchar lead = p[0];
    if (lead < 0x80)
        return 1;
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (remaining < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    }
    return length;
}

// The body itself when it is well-formed UTF-8; otherwise a copy in which every byte that
// starts no well-formed sequence is replaced by U+FFFD, as decoding the bytes as text does.
QByteArray wellFormedUtf8(const QByteArray &body)
{
    const auto *bytes = reinterpret_cast<const uchar *>(body.constData());
    const int size = body.size();
    int at = 0;
    while (at < size) {
        const int length = bytes[at] < 0x80 ? 1 : sequenceLength(bytes + at, size - at);
        if (length == 0)
            break;
        at += length;
    }
    if (at == size)
        return body;

    QByteArray repaired;
    repaired.reserve(size + 16);
    repaired.append(body.constData(), at);
    while (at < size) {
        const int length = sequenceLength(bytes + at, size - at);
        if (length == 0) {
            repaired.append("\xEF\xBF\xBD");
            ++at;
        } else {
            repaired.append(body.constData() + at, length);
            at += length;
        }
    }
    return repaired;
}

QString clientText(const char *text)
{
    return QCoreApplication::translate("Oxvel::OXApiClient", text);
}

} // namespace

OXApiClient::Outcome::Outcome(const OXHttpRequestWorker *worker)
    : error_type(worker->error_type)
    , error_str(worker->error_str)
{
    const int status = worker->http_status;
    if (!failed() && (status < 200 || status > 299)) {
        error_type = QNetworkReply::ProtocolFailure;
        error_str = clientText("The service answered with HTTP status %1").arg(status);
    }
}

void OXApiClient::Outcome::setUnreadable()
{
    if (failed())
        return;
    error_type = QNetworkReply::UnknownContentError;
    error_str = clientText("The service sent an answer that could not be read");
}

QJsonDocument OXApiClient::parseBody(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(wellFormedUtf8(body), &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}

QJsonArray OXApiClient::bodyArray(const QByteArray &body, Outcome &outcome)
{
    const QJsonDocument document = parseBody(body);
    if (!document.isArray())
        outcome.setUnreadable();
    return document.array();
}

QJsonObject OXApiClient::bodyObject(const QByteArray &body, Outcome &outcome)
{
    const QJsonDocument document = parseBody(body);
    if (!document.isObject())
        outcome.setUnreadable();
    return document.object();
}

} // namespace Oxvel
