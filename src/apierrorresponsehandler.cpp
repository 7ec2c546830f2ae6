#include "apierrorresponsehandler.h"

#include "OXTextLimits.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace {

QJsonObject bodyObject(const QString &body)
{
    return QJsonDocument::fromJson(body.toUtf8()).object();
}

// A value's text form: strings as they are, numbers in their shortest decimal form,
// booleans as words; anything else is empty.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // Whole numbers in plain digits: the shortest 'g' form would write 10000000 as 1e+07.
        const double number = value.toDouble();
        const double exactLimit = 9007199254740992.0; // 2^53
        if (std::trunc(number) == number && std::fabs(number) <= exactLimit)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

} // namespace

ApiErrorResponseHandler::ApiErrorResponseHandler(QObject *) {}

ApiErrorResponseHandler::~ApiErrorResponseHandler() = default;

ApiErrorResponseHandler *ApiErrorResponseHandler::GetInstance()
{
    static ApiErrorResponseHandler instance(nullptr);
    return &instance;
}

QString ApiErrorResponseHandler::getErrorMessage(const QString &errorString, const QString &body)
{
    // Each part comes from outside and is bounded on its own, so a long description cannot
    // push the incident id out of the message.
    using Oxvel::OXTextLimits;
    const QJsonObject object = bodyObject(body);
    QString message = OXTextLimits::shown(errorString);
    for (const char *key : {"error_description", "errorMessage", "code", "resultCode"}) {
        const QString text = textOf(object.value(QLatin1String(key)));
        if (!text.isEmpty()) {
            message = OXTextLimits::shown(text);
            break;
        }
    }
    const QString params =
        textOf(object.value(QLatin1String("params")).toObject().value(QLatin1String("message")));
    if (!params.isEmpty())
        message += QLatin1Char('\n') + OXTextLimits::shown(params);
    const QString incident = textOf(object.value(QLatin1String("incidentId")));
    if (!incident.isEmpty())
        message += QLatin1Char('\n') +
                   QCoreApplication::translate("ApiErrorResponseHandler", "Incident ID: ") +
                   OXTextLimits::shown(incident);
    return message;
}

bool ApiErrorResponseHandler::isAuthError(const QNetworkReply::NetworkError &error, const QString &body)
{
    if (error != QNetworkReply::AuthenticationRequiredError)
        return false;
    const QString code = textOf(bodyObject(body).value(QLatin1String("error")));
    return code.compare(QLatin1String("not_authenticated"), Qt::CaseInsensitive) == 0 ||
           code.compare(QLatin1String("invalid_session_key"), Qt::CaseInsensitive) == 0;
}
