/*
 * Looks up headers, query values and form fields in the raw bytes of a received request. Each
 * lookup scans them again and caches nothing, so a changed field shows at once. Query and form
 * text go through splitPairs, which hands names and values to decodeComponent; queryItems alone
 * leaves the splitting to QUrlQuery.
 */
#include "fakerequest.h"

namespace OxvelTest {

QString decodeComponent(const QByteArray &raw, bool plusIsSpace)
{
    QByteArray bytes = raw;
    // The blank has to go in before the percent escapes are undone: "a+b%2Bc" becomes "a b+c",
    // while the other order would turn the encoded plus sign into a blank as well.
    if (plusIsSpace)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QByteArray FakeRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QList<QByteArray> FakeRequest::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(h.second);
    }
    return values;
}

QUrlQuery FakeRequest::queryItems() const
{
    return QUrlQuery(QString::fromLatin1(query));
}

static QList<QPair<QString, QString>> splitPairs(const QByteArray &text, bool plusIsSpace)
{
    QList<QPair<QString, QString>> items;
    if (text.isEmpty())
        return items;
    // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value:
    // "a=1%262&b" gives ("a", "1&2") and ("b", "").
    for (const QByteArray &part : text.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.append({decodeComponent(key, plusIsSpace), decodeComponent(value, plusIsSpace)});
    }
    return items;
}

QString FakeRequest::queryItem(const QString &name) const
{
    for (const auto &item : splitPairs(query, true)) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

bool FakeRequest::hasQueryItem(const QString &name) const
{
    for (const auto &item : splitPairs(query, true)) {
        if (item.first == name)
            return true;
    }
    return false;
}

QList<QPair<QString, QString>> FakeRequest::formItems() const
{
    return splitPairs(body, true);
}

QString FakeRequest::formItem(const QString &name) const
{
    for (const auto &item : formItems()) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

} // namespace OxvelTest
