#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace OxvelTest {

using FakeHeader = QPair<QByteArray, QByteArray>;
using FakeHeaders = QList<FakeHeader>;

// One HTTP request as the fake service received it, nothing decoded.
struct FakeRequest
{
    QByteArray method;
    // The request target exactly as on the request line, e.g. "/v2/devices-detailed?df=type%3DAGENT".
    QByteArray target;
    // The target up to the first "?" and the raw text after it (both still percent-encoded).
    QByteArray path;
    QByteArray query;
    QByteArray version; // "HTTP/1.1"
    // Every header line in arrival order, names as sent.
    FakeHeaders headers;
    QByteArray body;
    // The connection it came on (counted from 1); pipelined and keep-alive requests share one.
    int connection = 0;

    // The first header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Every value of headers of that name, in order.
    QList<QByteArray> headerValues(const QByteArray &name) const;
    // The query, decoded ("+" stays "+"; use queryItem for one value).
    QUrlQuery queryItems() const;
    // One query value, decoded as the service's web server does: "+" is a blank, then every
    // percent escape is undone (so a client must send a plus sign as %2B); empty when absent.
    QString queryItem(const QString &name) const;
    bool hasQueryItem(const QString &name) const;
    // An "application/x-www-form-urlencoded" body, decoded ("+" taken as a blank).
    QList<QPair<QString, QString>> formItems() const;
    QString formItem(const QString &name) const;
};

// Percent-decodes a form or query component; with plusIsSpace, "+" becomes a blank first.
QString decodeComponent(const QByteArray &raw, bool plusIsSpace);

} // namespace OxvelTest

Q_DECLARE_METATYPE(OxvelTest::FakeRequest)
