#pragma once

#include <QOAuthHttpServerReplyHandler>

// The loopback listener of the sign-in. It listens on 127.0.0.1 only, from construction on,
// and keeps its redirect address after it is closed so the access-token request still
// names the address the authorization used.
class OxvelOAuthReplyHandler : public QOAuthHttpServerReplyHandler
{
    Q_OBJECT
public:
    // Port 0 lets the system choose a free port.
    explicit OxvelOAuthReplyHandler(quint16 port, QObject *parent = nullptr);

    QString callback() const override;
    void networkReplyFinished(QNetworkReply *reply) override;

signals:
    void onRequestError(const QString &error);

private:
    quint16 boundPort = 0;
};
