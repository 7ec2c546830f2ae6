/*
 * Builds a failure from a worker and leaves the decoded body and the token verdict on that worker
 * as dynamic properties, so a second call for the same reply reads them back instead of decoding
 * and parsing again.
 */
#include "apifailure.h"

#include "OXHttpRequest.h"
#include "apierrorresponsehandler.h"

namespace {

const char *const bodyProperty = "ox_failure_body";
const char *const authErrorProperty = "ox_failure_auth";

} // namespace

QString ApiFailure::message() const
{
    return ApiErrorResponseHandler::GetInstance()->getErrorMessage(errorText, body);
}

ApiFailure ApiFailure::of(Oxvel::OXHttpRequestWorker *worker, QNetworkReply::NetworkError error,
                          const QString &errorText)
{
    ApiFailure failure;
    failure.error = error;
    failure.errorText = errorText;
    if (worker == nullptr)
        return failure;
    const QVariant decoded = worker->property(bodyProperty);
    // A property that was never set reads as an invalid variant, whereas an empty body was stored
    // as a valid empty text and so counts as decoded.
    if (decoded.isValid()) {
        failure.body = decoded.toString();
        failure.authError = worker->property(authErrorProperty).toBool();
        return failure;
    }
    failure.body = QString::fromUtf8(worker->response);
    failure.authError = ApiErrorResponseHandler::GetInstance()->isAuthError(error, failure.body);
    worker->setProperty(bodyProperty, failure.body);
    worker->setProperty(authErrorProperty, failure.authError);
    return failure;
}
