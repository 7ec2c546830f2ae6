/*
 * Sends the account-wide requests and turns the replies into typed signals. Each request builds
 * its URL, leaves out paging values that are not positive, and passes the input to the base client
 * with the handler for the reply. Lists and single records are left to shared templates, while the
 * version map is built by hand and operations without a result announce the outcome alone. The
 * organization id set as a tag on the detailed device request comes back through the worker, so
 * the same key has to be used at both ends.
 */
#include "OXSystemApi.h"

#include "OXActivitiesResponse.h"
#include "OXAlert.h"
#include "OXAppVersionComponent.h"
#include "OXDevice.h"
#include "OXDeviceSearchResults.h"
#include "OXGroup.h"
#include "OXHelpers.h"
#include "OXJob.h"
#include "OXLocationWithOrganizationRef.h"
#include "OXNodeRole.h"
#include "OXNodeWithDetailedReferences.h"
#include "OXOrganization.h"
#include "OXOrganizationDetailed.h"
#include "OXPolicy.h"
#include "OXScheduledTask.h"
#include "OXSoftwareProduct.h"
#include "OXUrlRedaction.h"
#include "OXUser.h"

#include <QDebug>

namespace Oxvel {

OXSystemApi::OXSystemApi(const QString &host, const QString &basePath)
    : OXApiClient(host, basePath)
{
}

void OXSystemApi::getDevicesDetailed(const QString &df, const QString &rawQuery, qint64 organizationId,
                                     qint32 pageSize, qint32 after)
{
    QString url = operationUrl(QStringLiteral("/v2/devices-detailed"));
    // An empty filter is left out altogether rather than sent as a df without a value.
    if (!df.isEmpty())
        addQueryParameter(url, QStringLiteral("df"), df);
    // The caller has to encode the fragment itself: an unescaped & inside a value would start a
    // new parameter.
    if (!rawQuery.isEmpty())
        addRawQuery(url, rawQuery);
    // Zero and negative sizes count as not given: 50 adds pageSize with the value 50, while 0
    // leaves the parameter out and the amount to the service.
    if (pageSize > 0)
        addQueryParameter(url, QStringLiteral("pageSize"), stringValue(pageSize));
    // A caller starts with 0, which sends no position, and passes a positive one for later pages;
    // a negative value acts like 0.
    if (after > 0)
        addQueryParameter(url, QStringLiteral("after"), stringValue(after));
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    // getDevicesDetailedCallback reads this tag back under the same key. The id is not put into
    // the URL: it only marks the answer, so limiting the devices to the organization is up to df
    // or the fragment.
    sendList(input, &OXSystemApi::getDevicesDetailedCallback, &OXSystemApi::getDevicesDetailedSignal,
             {"org_id", QVariant::fromValue(organizationId)});
}

void OXSystemApi::getOrganizations(qint32 pageSize, qint32 after)
{
    QString url = operationUrl(QStringLiteral("/v2/organizations"));
    if (pageSize > 0)
        addQueryParameter(url, QStringLiteral("pageSize"), stringValue(pageSize));
    if (after > 0)
        addQueryParameter(url, QStringLiteral("after"), stringValue(after));
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    // No tag here, so the signal's arguments do not say which of two overlapping calls for
    // different pages an answer belongs to.
    sendList(input, &OXSystemApi::getOrganizationsCallback, &OXSystemApi::getOrganizationsSignal);
}

void OXSystemApi::getAppLatestVersion(const QString &codes)
{
    QString url = operationUrl(QStringLiteral("/v2/components"));
    addQueryParameter(url, QStringLiteral("codes"), codes);
    qDebug() << "Check updates request:" << url;
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    send(input, &OXSystemApi::getAppLatestVersionCallback);
}

void OXSystemApi::getUserProfile()
{
    OXHttpRequestInput input(operationUrl(QStringLiteral("/v2/me")), QStringLiteral("GET"));
    send(input, &OXSystemApi::getUserProfileCallback);
}

void OXSystemApi::searchDevices(const QString &q, qint32 limit, const QString &expand)
{
    QString url = operationUrl(QStringLiteral("/v2/devices/search"));
    // The search text is added even when empty; only limit and expand can be left out.
    addQueryParameter(url, QStringLiteral("q"), q);
    if (limit > 0)
        addQueryParameter(url, QStringLiteral("limit"), stringValue(limit));
    if (!expand.isEmpty())
        addQueryParameter(url, QStringLiteral("expand"), expand);
    qDebug() << "Search devices request:" << url;
    OXHttpRequestInput input(url, QStringLiteral("GET"));
    send(input, &OXSystemApi::searchDevicesCallback);
}

void OXSystemApi::revokeToken(const QString &oauthPath, const QString &clientId, const QString &tokenTypeHint,
                              const QString &token)
{
    // Below the OAuth path, not the API base path; neither the URL nor the token is logged.
    QString url = host + oauthPath + QStringLiteral("/revoke");
    addQueryParameter(url, QStringLiteral("client_id"), clientId);
    OXHttpRequestInput input(url, QStringLiteral("POST"));
    // The hint and the token go in as request variables, so the query built above holds just the
    // client id.
    input.add_var(QStringLiteral("token_type_hint"), tokenTypeHint);
    input.add_var(QStringLiteral("token"), token);
    // The empty braces fill the tag's place so that the header choice can be given after it.
    send(input, &OXSystemApi::revokeTokenCallback, {}, Headers::None);
}

void OXSystemApi::getDevicesDetailedCallback(OXHttpRequestWorker *worker)
{
    // A worker without the tag gives an invalid variant, which converts to 0; that is the id
    // announced if this slot is invoked with an untagged worker.
    const qint64 orgId = worker->property("org_id").toLongLong();
    // orgId follows the signals and fills the org_id parameter that all three of them end with.
    // The element type is not written out, unlike in the other list handlers.
    announceList(worker, &OXSystemApi::getDevicesDetailedSignal, &OXSystemApi::getDevicesDetailedSignalE,
                 &OXSystemApi::getDevicesDetailedSignalEFull, orgId);
}

void OXSystemApi::getOrganizationsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXOrganization>(worker, &OXSystemApi::getOrganizationsSignal,
                                 &OXSystemApi::getOrganizationsSignalE,
                                 &OXSystemApi::getOrganizationsSignalEFull);
}

void OXSystemApi::getAppLatestVersionCallback(OXHttpRequestWorker *worker)
{
    // Made before the body is parsed and handed to bodyObject(), so that parsing and announcing
    // work on one and the same outcome.
    Outcome outcome(worker);
    // The answer's package URLs may be signed in their query.
    qDebug() << "Check updates response:"
             << OXUrlRedaction::withoutQueries(QString::fromUtf8(worker->response));
    // One member per component code; QJsonObject visits its keys in ascending order.
    const QJsonObject members = bodyObject(worker->response, outcome);
    // Created whatever the outcome, so an answer without members is announced with an empty map
    // and not a null pointer.
    auto *components = hold(new QMap<QString, OXAppVersionComponent *>());
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        auto *component = hold(new OXAppVersionComponent());
        // toObject() yields an empty object for a member of another kind, so such a code still
        // gets an entry. With an object under "a" and the number 5 under "b", the map has two
        // entries, and b's component is read from an empty object.
        component->fromJsonObject(it.value().toObject());
        // The keys of a QJsonObject are unique, so no insertion replaces an earlier component and
        // loses its pointer.
        components->insert(it.key(), component);
    }
    announce(worker, outcome, components, &OXSystemApi::getAppLatestVersionSignal,
             &OXSystemApi::getAppLatestVersionSignalE, &OXSystemApi::getAppLatestVersionSignalEFull);
}

void OXSystemApi::getUserProfileCallback(OXHttpRequestWorker *worker)
{
    announceRecord<OXUser>(worker, "OXUser", &OXSystemApi::getUserProfileSignal,
                           &OXSystemApi::getUserProfileSignalE, &OXSystemApi::getUserProfileSignalEFull);
}

void OXSystemApi::searchDevicesCallback(OXHttpRequestWorker *worker)
{
    announceRecord<OXDeviceSearchResults>(worker, "OXDeviceSearchResults", &OXSystemApi::searchDevicesSignal,
                                          &OXSystemApi::searchDevicesSignalE,
                                          &OXSystemApi::searchDevicesSignalEFull);
}

void OXSystemApi::revokeTokenCallback(OXHttpRequestWorker *worker)
{
    // Only a 2xx answer means the service has revoked the token (the outcome's rule).
    Outcome outcome(worker);
    // Network error texts quote the request URL, whose query carries the client id.
    if (outcome.failed())
        qDebug() << "Error:" << OXUrlRedaction::withoutQueries(outcome.error_str);
    else
        qDebug() << "Success!" << worker->response.size() << "bytes";
    // No data argument is passed: the result is the outcome itself, and the success signal has no
    // parameters.
    announce(worker, outcome, &OXSystemApi::revokeTokenSignal, &OXSystemApi::revokeTokenSignalE,
             &OXSystemApi::revokeTokenSignalEFull);
}

// ---- the operations the application never requests --------------------------------------

void OXSystemApi::getActiveJobsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXJob>(worker, &OXSystemApi::getActiveJobsSignal, &OXSystemApi::getActiveJobsSignalE,
                        &OXSystemApi::getActiveJobsSignalEFull);
}

void OXSystemApi::getActivitiesCallback(OXHttpRequestWorker *worker)
{
    // The activities arrive as one response object, so this takes the record path although most
    // handlers around it take the list path.
    announceRecord<OXActivitiesResponse>(worker, "OXActivitiesResponse", &OXSystemApi::getActivitiesSignal,
                                         &OXSystemApi::getActivitiesSignalE,
                                         &OXSystemApi::getActivitiesSignalEFull);
}

void OXSystemApi::getAlertsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXAlert>(worker, &OXSystemApi::getAlertsSignal, &OXSystemApi::getAlertsSignalE,
                          &OXSystemApi::getAlertsSignalEFull);
}

void OXSystemApi::getAttachmentCallback(OXHttpRequestWorker *worker)
{
    // Reports the outcome only: worker->response is not read in this handler, and the success
    // signal carries no content.
    Outcome outcome(worker);
    announce(worker, outcome, &OXSystemApi::getAttachmentSignal, &OXSystemApi::getAttachmentSignalE,
             &OXSystemApi::getAttachmentSignalEFull);
}

void OXSystemApi::getDevicesCallback(OXHttpRequestWorker *worker)
{
    // The element type differs from the OXDevice of the detailed list, so the two device signals
    // cannot share a typed slot.
    announceList<OXNodeWithDetailedReferences>(worker, &OXSystemApi::getDevicesSignal,
                                               &OXSystemApi::getDevicesSignalE,
                                               &OXSystemApi::getDevicesSignalEFull);
}

void OXSystemApi::getGroupsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXGroup>(worker, &OXSystemApi::getGroupsSignal, &OXSystemApi::getGroupsSignalE,
                          &OXSystemApi::getGroupsSignalEFull);
}

void OXSystemApi::getLocationsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXLocationWithOrganizationRef>(worker, &OXSystemApi::getLocationsSignal,
                                                &OXSystemApi::getLocationsSignalE,
                                                &OXSystemApi::getLocationsSignalEFull);
}

void OXSystemApi::getNodeRolesCallback(OXHttpRequestWorker *worker)
{
    announceList<OXNodeRole>(worker, &OXSystemApi::getNodeRolesSignal, &OXSystemApi::getNodeRolesSignalE,
                             &OXSystemApi::getNodeRolesSignalEFull);
}

void OXSystemApi::getOrganizationsDetailedCallback(OXHttpRequestWorker *worker)
{
    // A separate record type from the one in getOrganizationsCallback, so a slot typed for one
    // list does not accept the other.
    announceList<OXOrganizationDetailed>(worker, &OXSystemApi::getOrganizationsDetailedSignal,
                                         &OXSystemApi::getOrganizationsDetailedSignalE,
                                         &OXSystemApi::getOrganizationsDetailedSignalEFull);
}

void OXSystemApi::getPoliciesCallback(OXHttpRequestWorker *worker)
{
    announceList<OXPolicy>(worker, &OXSystemApi::getPoliciesSignal, &OXSystemApi::getPoliciesSignalE,
                           &OXSystemApi::getPoliciesSignalEFull);
}

void OXSystemApi::getScheduledTasksCallback(OXHttpRequestWorker *worker)
{
    announceList<OXScheduledTask>(worker, &OXSystemApi::getScheduledTasksSignal,
                                  &OXSystemApi::getScheduledTasksSignalE,
                                  &OXSystemApi::getScheduledTasksSignalEFull);
}

void OXSystemApi::getSoftwareProductsCallback(OXHttpRequestWorker *worker)
{
    announceList<OXSoftwareProduct>(worker, &OXSystemApi::getSoftwareProductsSignal,
                                    &OXSystemApi::getSoftwareProductsSignalE,
                                    &OXSystemApi::getSoftwareProductsSignalEFull);
}

void OXSystemApi::getUsersCallback(OXHttpRequestWorker *worker)
{
    // The same record type as the profile, but announced as a list, so code that reads an OXUser
    // can serve both.
    announceList<OXUser>(worker, &OXSystemApi::getUsersSignal, &OXSystemApi::getUsersSignalE,
                         &OXSystemApi::getUsersSignalEFull);
}

} // namespace Oxvel
