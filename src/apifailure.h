#pragma once

#include <QNetworkReply>
#include <QString>

namespace Oxvel {
class OXHttpRequestWorker;
} // namespace Oxvel

// A failed request as its receivers read it: the error, its text, the body decoded once for
// every reader of the same reply, and whether the service refused the token.
struct ApiFailure
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
    QString body;
    bool authError = false;

    // The text for the user: the service's own description where the body has one.
    QString message() const;

    // The failure of the worker's reply; the body is decoded at the first call and kept on the
    // worker, which lives until the reply has been delivered.
    static ApiFailure of(Oxvel::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error,
                         const QString &errorText);
};
