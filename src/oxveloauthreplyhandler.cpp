/*
 * Runs the local redirect listener and turns a failed or unreadable token reply into
 * onRequestError, so a sign-in or refresh does not wait for tokens that will not come.
 */
#include "oxveloauthreplyhandler.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>

namespace {

// Qt logs a JSON body that is not an object in full, and a token reply carries the tokens.
bool isUnreadableJson(QNetworkReply *reply)
{
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (!type.startsWith(QLatin1String("application/json")) &&
        !type.startsWith(QLatin1String("text/javascript")))
        return false;
    // peek leaves the body in the reply, because the base class still has to read it.
    const QByteArray body = reply->peek(reply->bytesAvailable());
    return !body.isEmpty() && !QJsonDocument::fromJson(body).isObject();
}

} // namespace

OxvelOAuthReplyHandler::OxvelOAuthReplyHandler(quint16 port, QObject *parent)
    : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, port, parent)
{
    // A requested port 0 becomes a real number only once the listener is open, so it is noted here
    // for callback() to use after closing. It stays 0 when listening failed.
    if (isListening())
        boundPort = this->port();
}

QString OxvelOAuthReplyHandler::callback() const
{
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(boundPort);
    qDebug() << "Callback" << address;
    return address;
}

void OxvelOAuthReplyHandler::networkReplyFinished(QNetworkReply *reply)
{
    const QString failure = tr("Error occurred during authorization. Please try to sign in again.");
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "networkReplyFinished error:" << reply->error();
        emit onRequestError(failure);
        QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
        return;
    }
    // This has to return before the base class sees the reply, or the body would end up in the
    // log.
    if (isUnreadableJson(reply)) {
        qWarning() << "Token reply is not a JSON object";
        emit onRequestError(failure);
        return;
    }
    // The base class drops bodies it cannot read without a word; the caller must hear of it.
    bool delivered = false;
    const auto watch =
        connect(this, &QAbstractOAuthReplyHandler::tokensReceived, this, [&] { delivered = true; });
    QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
    // The lambda refers to a local variable, so the connection must be gone before this method
    // returns.
    disconnect(watch);
    if (!delivered) {
        qWarning() << "Token reply could not be read";
        emit onRequestError(failure);
    }
}
