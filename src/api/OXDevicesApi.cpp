#include "OXDevicesApi.h"

#include "OXHelpers.h"

namespace Oxvel {

OXDevicesApi::OXDevicesApi(const QString &host, const QString &basePath)
    : OXApiClient(host, basePath)
{
}

void OXDevicesApi::getDeviceManagementOptions(qint32 id)
{
    QString url = operationUrl(QStringLiteral("/v2/device/{id}/remoting/options"));
    setPathParameter(url, QStringLiteral("id"), stringValue(id));
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    send(input, &OXDevicesApi::getDeviceManagementOptionsCallback, {"node_id", QVariant::fromValue<int>(id)});
}

void OXDevicesApi::getDeviceManagementOptionsCallback(OXHttpRequestWorker *worker)
{
    Outcome outcome(worker);
    const int nodeId = worker->property("node_id").toInt();
    // The names of the options as texts, in array order; what is no string gives an empty text.
    auto *options = hold(new QList<QString *>());
    const QJsonArray names = bodyArray(worker->response, outcome);
    for (const QJsonValue &name : names)
        options->append(new QString(name.toString()));
    worker->deleteLater();
    // The error signal carries no device id, so the shared announce() does not fit here.
    if (outcome.failed()) {
        emit getDeviceManagementOptionsSignalE(options, outcome.error_type, outcome.error_str);
        emit getDeviceManagementOptionsSignalEFull(worker, outcome.error_type, outcome.error_str, nodeId);
    } else {
        emit getDeviceManagementOptionsSignal(options, nodeId);
    }
}

} // namespace Oxvel
