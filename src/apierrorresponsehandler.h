#pragma once

#include <QNetworkReply>
#include <QString>

class QObject;

// Turns a failed service request into a message for the user and tells whether it means
// that the sign-in has expired. Holds no state.
class ApiErrorResponseHandler
{
public:
    explicit ApiErrorResponseHandler(QObject *parent = nullptr);
    virtual ~ApiErrorResponseHandler();

    static ApiErrorResponseHandler *GetInstance();

    // The error text, replaced by the body's own description when it has one, followed by the
    // body's parameter message and incident id on lines of their own; each part cut to what a
    // label or box can show.
    QString getErrorMessage(const QString &errorString, const QString &body);
    // True for HTTP 401 whose body's "error" names an expired sign-in.
    bool isAuthError(const QNetworkReply::NetworkError &error, const QString &body);
};
