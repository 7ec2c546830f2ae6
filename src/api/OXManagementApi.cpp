/*
 * Builds three management requests and turns each answer into signals. A request fills the
 * placeholders of a path template, adds its query or body, and passes the input to send() along
 * with the handler for the reply; the handler names the record type and the three signals to
 * announce it with. The one state kept here between calls is the session type of the latest
 * session request.
 */
#include "OXManagementApi.h"

#include "OXDeviceLink.h"
#include "OXDeviceScriptingOptions.h"
#include "OXHelpers.h"
#include "OXLink.h"

namespace Oxvel {

OXManagementApi::OXManagementApi(const QString &host, const QString &basePath)
    : OXApiClient(host, basePath)
{
}

void OXManagementApi::getDeviceLink(qint32 id, bool redirect)
{
    QString url = operationUrl(QStringLiteral("/v2/device/{id}/dashboard-url"));
    setPathParameter(url, QStringLiteral("id"), stringValue(id));
    // Added for false as well as true, so the request states the choice each time.
    addQueryParameter(url, QStringLiteral("redirect"), stringValue(redirect));
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    send(input, &OXManagementApi::getDeviceLinkCallback);
}

void OXManagementApi::requestDeviceSession(qint32 id, const QString &type, const QString &body)
{
    QString url = operationUrl(QStringLiteral("/v2/device/{id}/session/{type}"));
    setPathParameter(url, QStringLiteral("id"), stringValue(id));
    setPathParameter(url, QStringLiteral("type"), type);
    OXHttpRequestInput input(url, QStringLiteral("POST"));
    // The parentheses make toUtf8() apply to whichever text is chosen; an empty body becomes the
    // two bytes {}.
    input.body.append((body.isEmpty() ? QStringLiteral("{}") : body).toUtf8());
    // Overwritten by each call, not kept per request: after a call with type A and then one with
    // B, the getter says B even while A's answer is being handled.
    lastSessionType = type;
    send(input, &OXManagementApi::requestDeviceSessionCallback);
}

QString OXManagementApi::currentDeviceSessionType() const
{
    return lastSessionType;
}

void OXManagementApi::requestScriptingOptions(qint32 id, const QString &lang)
{
    QString url = operationUrl(QStringLiteral("/v2/device/{id}/scripting/options"));
    setPathParameter(url, QStringLiteral("id"), stringValue(id));
    addQueryParameter(url, QStringLiteral("lang"), lang);
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    // Tagged like the remote-access options: an answer for a device chosen before can be told.
    send(input, &OXManagementApi::requestScriptingOptionsCallback, {"node_id", QVariant::fromValue<int>(id)});
}

void OXManagementApi::getDeviceLinkCallback(OXHttpRequestWorker *worker)
{
    // The class is given both as template argument and as text; the two agree in each handler here
    // and have to be changed together.
    announceRecord<OXDeviceLink>(worker, "OXDeviceLink", &OXManagementApi::getDeviceLinkSignal,
                                 &OXManagementApi::getDeviceLinkSignalE,
                                 &OXManagementApi::getDeviceLinkSignalEFull);
}

void OXManagementApi::requestDeviceSessionCallback(OXHttpRequestWorker *worker)
{
    announceRecord<OXLink>(worker, "OXLink", &OXManagementApi::requestDeviceSessionSignal,
                           &OXManagementApi::requestDeviceSessionSignalE,
                           &OXManagementApi::requestDeviceSessionSignalEFull);
}

void OXManagementApi::requestScriptingOptionsCallback(OXHttpRequestWorker *worker)
{
    announceRecord<OXDeviceScriptingOptions>(worker, "OXDeviceScriptingOptions",
                                             &OXManagementApi::requestScriptingOptionsSignal,
                                             &OXManagementApi::requestScriptingOptionsSignalE,
                                             &OXManagementApi::requestScriptingOptionsSignalEFull);
}

} // namespace Oxvel
