/*
 * Starts account-level requests and reports their answers as signals, each operation having a
 * success, an error and a full error form. A request method gives its input and a handler to the
 * base client; the handler receives the worker, obtains the record, list or map, and announces it.
 * The handlers are slots and can also be invoked by name, which is the only way to those without a
 * request method. A handler passes all three signals of its operation to one template, so their
 * signatures have to change together.
 */
#pragma once

#include "OXApiClient.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QString>

namespace Oxvel {

// Enough for signatures that only name pointers; the source of a slot has to include the header of
// the record it reads.
class OXActivitiesResponse;
class OXAlert;
class OXAppVersionComponent;
class OXDevice;
class OXDeviceSearchResults;
class OXGroup;
class OXJob;
class OXLocationWithOrganizationRef;
class OXNodeRole;
class OXNodeWithDetailedReferences;
class OXOrganization;
class OXOrganizationDetailed;
class OXPolicy;
class OXScheduledTask;
class OXSoftwareProduct;
class OXUser;

// The account-wide operations: profile, organizations, devices, search, the latest version of
// the application's component and token revocation, and the response handlers of the service's
// further system operations, which the application never requests. Signals are grouped by kind
// (success, error, full error), each group in the same operation order; the response handlers
// follow.
class OXSystemApi : public OXApiClient
{
    Q_OBJECT

public:
    // Hands both values to the base client. revokeToken puts its own path directly after the host,
    // so the host must not already contain the API base path.
    OXSystemApi(const QString &host, const QString &basePath);

    // Tagged "org_id" with organizationId; the fragment goes into the query unencoded.
    void getDevicesDetailed(const QString &df, const QString &rawQuery, qint64 organizationId,
                            qint32 pageSize, qint32 after);
    // Values of 0 or below leave their parameter out, so a call with 0 and 0 sends neither.
    void getOrganizations(qint32 pageSize, qint32 after);
    // codes goes out as one parameter value. The answer is a map with one entry per code the
    // service returned, so a code that was asked for may be absent.
    void getAppLatestVersion(const QString &codes);
    void getUserProfile();
    // limit counts only above 0 and expand only when not empty; q is part of the request even when
    // empty.
    void searchDevices(const QString &q, qint32 limit, const QString &expand);
    // RFC 7009, below host and the OAuth path; carries no default headers.
    void revokeToken(const QString &oauthPath, const QString &clientId, const QString &tokenTypeHint,
                     const QString &token);

signals:
    // In the list signals both the list and its elements are pointers, and QList does not delete
    // what its elements point to.
    void getActiveJobsSignal(QList<OXJob *> *summary);
    void getActivitiesSignal(OXActivitiesResponse *summary);
    void getAlertsSignal(QList<OXAlert *> *summary);
    // Announces success alone; no attachment data comes with it.
    void getAttachmentSignal();
    void getDevicesSignal(QList<OXNodeWithDetailedReferences *> *summary);
    // org_id repeats the organizationId of the request, so a receiver can drop the devices when
    // another organization has been chosen since. With calls for 3 and then 5, the answer to the
    // first still arrives marked 3.
    void getDevicesDetailedSignal(QList<OXDevice *> *summary, qint64 org_id);
    void getGroupsSignal(QList<OXGroup *> *summary);
    void getLocationsSignal(QList<OXLocationWithOrganizationRef *> *summary);
    void getNodeRolesSignal(QList<OXNodeRole *> *summary);
    void getOrganizationsSignal(QList<OXOrganization *> *summary);
    void getOrganizationsDetailedSignal(QList<OXOrganizationDetailed *> *summary);
    void getPoliciesSignal(QList<OXPolicy *> *summary);
    void getScheduledTasksSignal(QList<OXScheduledTask *> *summary);
    void getSoftwareProductsSignal(QList<OXSoftwareProduct *> *summary);
    void getUsersSignal(QList<OXUser *> *summary);
    // Maps component code to component in ascending key order. Look codes up with find() or
    // value(), because operator[] on a non-const QMap inserts a null pointer for a missing code.
    void getAppLatestVersionSignal(QMap<QString, OXAppVersionComponent *> *summary);
    void getUserProfileSignal(OXUser *summary);
    void searchDevicesSignal(OXDeviceSearchResults *summary);
    // No argument says which token was revoked, so two revocations under way at once give signals
    // that look the same.
    void revokeTokenSignal();

    // Keeps the summary in first place, before the error. error_str is a non-const reference,
    // which Qt cannot put into a queued connection, so receivers connect directly.
    void getActiveJobsSignalE(QList<OXJob *> *summary, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getActivitiesSignalE(OXActivitiesResponse *summary, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getAlertsSignalE(QList<OXAlert *> *summary, QNetworkReply::NetworkError error_type,
                          QString &error_str);
    // Without a summary the error code is the first argument, as in revokeTokenSignalE.
    void getAttachmentSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void getDevicesSignalE(QList<OXNodeWithDetailedReferences *> *summary,
                           QNetworkReply::NetworkError error_type, QString &error_str);
    // org_id stays the last argument, after error_str, so a failure too can be matched to the
    // organization asked for.
    void getDevicesDetailedSignalE(QList<OXDevice *> *summary, QNetworkReply::NetworkError error_type,
                                   QString &error_str, qint64 org_id);
    void getGroupsSignalE(QList<OXGroup *> *summary, QNetworkReply::NetworkError error_type,
                          QString &error_str);
    void getLocationsSignalE(QList<OXLocationWithOrganizationRef *> *summary,
                             QNetworkReply::NetworkError error_type, QString &error_str);
    void getNodeRolesSignalE(QList<OXNodeRole *> *summary, QNetworkReply::NetworkError error_type,
                             QString &error_str);
    void getOrganizationsSignalE(QList<OXOrganization *> *summary, QNetworkReply::NetworkError error_type,
                                 QString &error_str);
    void getOrganizationsDetailedSignalE(QList<OXOrganizationDetailed *> *summary,
                                         QNetworkReply::NetworkError error_type, QString &error_str);
    void getPoliciesSignalE(QList<OXPolicy *> *summary, QNetworkReply::NetworkError error_type,
                            QString &error_str);
    void getScheduledTasksSignalE(QList<OXScheduledTask *> *summary, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getSoftwareProductsSignalE(QList<OXSoftwareProduct *> *summary,
                                    QNetworkReply::NetworkError error_type, QString &error_str);
    void getUsersSignalE(QList<OXUser *> *summary, QNetworkReply::NetworkError error_type,
                         QString &error_str);
    // On a failure the map may simply be empty: the handler creates it without checking the
    // outcome first.
    void getAppLatestVersionSignalE(QMap<QString, OXAppVersionComponent *> *summary,
                                    QNetworkReply::NetworkError error_type, QString &error_str);
    void getUserProfileSignalE(OXUser *summary, QNetworkReply::NetworkError error_type, QString &error_str);
    void searchDevicesSignalE(OXDeviceSearchResults *summary, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void revokeTokenSignalE(QNetworkReply::NetworkError error_type, QString &error_str);

    // The worker takes the summary's place, which gives a slot access to the raw response.
    void getActiveJobsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getActivitiesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getAlertsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getAttachmentSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getDevicesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                               QString &error_str);
    // The organization id is passed as an argument here, so a slot need not read the worker's
    // org_id property itself.
    void getDevicesDetailedSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                       QString &error_str, qint64 org_id);
    void getGroupsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getLocationsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                 QString &error_str);
    void getNodeRolesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                 QString &error_str);
    void getOrganizationsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                     QString &error_str);
    void getOrganizationsDetailedSignalEFull(OXHttpRequestWorker *worker,
                                             QNetworkReply::NetworkError error_type, QString &error_str);
    void getPoliciesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                QString &error_str);
    void getScheduledTasksSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                      QString &error_str);
    void getSoftwareProductsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getUsersSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                             QString &error_str);
    void getAppLatestVersionSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getUserProfileSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                   QString &error_str);
    void searchDevicesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void revokeTokenSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                QString &error_str);

public slots:
    // Reached through the meta-object only: no request of this client leads to them.
    void getActiveJobsCallback(OXHttpRequestWorker *worker);
    void getActivitiesCallback(OXHttpRequestWorker *worker);
    void getAlertsCallback(OXHttpRequestWorker *worker);
    void getAttachmentCallback(OXHttpRequestWorker *worker);
    void getDevicesCallback(OXHttpRequestWorker *worker);
    // Given to the client by getDevicesDetailed; expects the org_id property on the worker and
    // reports 0 without it.
    void getDevicesDetailedCallback(OXHttpRequestWorker *worker);
    void getGroupsCallback(OXHttpRequestWorker *worker);
    void getLocationsCallback(OXHttpRequestWorker *worker);
    void getNodeRolesCallback(OXHttpRequestWorker *worker);
    // Serves getOrganizations; the detailed variant below has no request method in this class.
    void getOrganizationsCallback(OXHttpRequestWorker *worker);
    void getOrganizationsDetailedCallback(OXHttpRequestWorker *worker);
    void getPoliciesCallback(OXHttpRequestWorker *worker);
    void getScheduledTasksCallback(OXHttpRequestWorker *worker);
    void getSoftwareProductsCallback(OXHttpRequestWorker *worker);
    void getUsersCallback(OXHttpRequestWorker *worker);
    // Ends a getAppLatestVersion request. As a slot it can also be found by name, so renaming it
    // would break such callers without a compile error.
    void getAppLatestVersionCallback(OXHttpRequestWorker *worker);
    void getUserProfileCallback(OXHttpRequestWorker *worker);
    void searchDevicesCallback(OXHttpRequestWorker *worker);
    // Works from the worker's outcome; of the body it uses only the size, for the log.
    void revokeTokenCallback(OXHttpRequestWorker *worker);
};

} // namespace Oxvel
