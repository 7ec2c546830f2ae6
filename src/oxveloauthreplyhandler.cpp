#include "oxveloauthreplyhandler.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkReply>

OxvelOAuthReplyHandler::OxvelOAuthReplyHandler(quint16 port, QObject *parent)
    : QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, port, parent)
{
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
    // The base class drops bodies it cannot read without a word; the caller must hear of it.
    bool delivered = false;
    const auto watch =
        connect(this, &QAbstractOAuthReplyHandler::tokensReceived, this, [&] { delivered = true; });
    QOAuthHttpServerReplyHandler::networkReplyFinished(reply);
    disconnect(watch);
    if (!delivered) {
        qWarning() << "Token reply could not be read";
        emit onRequestError(failure);
    }
}
