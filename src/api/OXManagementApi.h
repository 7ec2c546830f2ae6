/*
 * Lets a caller start management requests and receive the answers later as signals rather than
 * return values. A request method hands its reply handler to the base client, and the handler
 * announces a record through the operation's plain, E and EFull signals. The session type is the
 * only value this class itself stores between calls, and it can be read at once, without waiting
 * for the answer. Signals of operations with no result leave out the summary but keep the same
 * error arguments.
 */
#pragma once

#include "OXApiClient.h"

#include <QList>
#include <QNetworkReply>
#include <QString>

namespace Oxvel {

// Pointers to these appear only in signal signatures here, so the definitions are not needed; the
// source file with the handlers includes those of the records it announces.
class OXDeviceLink;
class OXDeviceScriptingOptions;
class OXLink;
class OXLocation;
class OXOrganizationDetailed;

// The management API group. The application sends three of its operations (dashboard link,
// remote session, scripting options); the others are declared by their signals alone, which
// nothing emits. Every reply becomes one record of the operation's type.
class OXManagementApi : public OXApiClient
{
    Q_OBJECT

public:
    // Passes both values to the base client unchanged. No parent is taken, so the creator has to
    // keep the object alive until the awaited signals have arrived.
    OXManagementApi(const QString &host, const QString &basePath);

    // The answer comes through the getDeviceLink signals. The request is not tagged with the id
    // and the signal arguments name no device, so a caller with several requests under way has to
    // keep them apart itself.
    void getDeviceLink(qint32 id, bool redirect);
    // An empty body is sent as "{}"; the type goes into the path unencoded.
    void requestDeviceSession(qint32 id, const QString &type, const QString &body);
    // The session type of the latest requestDeviceSession call, empty before the first.
    QString currentDeviceSessionType() const;
    // Tagged "node_id" with id. An empty lang is still added as a parameter, not left out.
    void requestScriptingOptions(qint32 id, const QString &lang);

    // The response handlers, member functions outside the meta-object.
    void getDeviceLinkCallback(OXHttpRequestWorker *worker);
    void requestDeviceSessionCallback(OXHttpRequestWorker *worker);
    void requestScriptingOptionsCallback(OXHttpRequestWorker *worker);

signals:
    // No summary: the emission itself is the whole result, as with the other signals of this group
    // that take no argument.
    void configureWebhookSignal();
    void controlWindowsServiceSignal();
    void createLocationForOrganizationSignal(OXLocation *summary);
    void createOrganizationSignal(OXOrganizationDetailed *summary);
    void disableWebhookSignal();
    void getDeviceLinkSignal(OXDeviceLink *summary);
    // The same record type as the remote-session signal, so a slot connected to both cannot tell
    // them apart by its argument.
    void getInstallerForLocationSignal(OXLink *summary);
    void nodeApprovalOperationSignal();
    void rebootDevicesSignal();
    // The arguments hold no separate device id; the id goes with the request as its node_id tag.
    void requestScriptingOptionsSignal(OXDeviceScriptingOptions *summary);
    void resetAlertSignal();
    void resetAlertSetActivityDataSignal();
    void runScriptOnDeviceSignal();
    void setWindowsServiceConfigurationSignal();
    void updateDeviceSignal();
    void updateLocationSignal(OXLocation *summary);
    // A list of plain numbers held by value, not pointers to records, so destroying the list
    // leaves no elements to free.
    void updateNodeRolePolicyAssignmentForOrganizationSignal(QList<qint32> *summary);
    void updateOrganizationSignal();
    void requestDeviceSessionSignal(OXLink *summary);

    // With no summary to pass, the error code comes first, so slots for these signals need a
    // different signature from those of operations with a record.
    void configureWebhookSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void controlWindowsServiceSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void createLocationForOrganizationSignalE(OXLocation *summary, QNetworkReply::NetworkError error_type,
                                              QString &error_str);
    void createOrganizationSignalE(OXOrganizationDetailed *summary, QNetworkReply::NetworkError error_type,
                                   QString &error_str);
    void disableWebhookSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    // Qt cannot queue a non-const reference such as error_str, so a receiver has to be connected
    // directly and runs in the emitting thread.
    void getDeviceLinkSignalE(OXDeviceLink *summary, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getInstallerForLocationSignalE(OXLink *summary, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void nodeApprovalOperationSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void rebootDevicesSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void requestScriptingOptionsSignalE(OXDeviceScriptingOptions *summary,
                                        QNetworkReply::NetworkError error_type, QString &error_str);
    void resetAlertSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void resetAlertSetActivityDataSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void runScriptOnDeviceSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void setWindowsServiceConfigurationSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void updateDeviceSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    void updateLocationSignalE(OXLocation *summary, QNetworkReply::NetworkError error_type,
                               QString &error_str);
    void updateNodeRolePolicyAssignmentForOrganizationSignalE(QList<qint32> *summary,
                                                              QNetworkReply::NetworkError error_type,
                                                              QString &error_str);
    void updateOrganizationSignalE(QNetworkReply::NetworkError error_type, QString &error_str);
    // The session type is not an argument. currentDeviceSessionType() gives that of the latest
    // request, which matches this failure only if no newer request has been made.
    void requestDeviceSessionSignalE(OXLink *summary, QNetworkReply::NetworkError error_type,
                                     QString &error_str);

    // Each full form in this group has these same three arguments, whether or not its operation
    // has a record, so one generic error slot fits them all.
    void configureWebhookSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                     QString &error_str);
    void controlWindowsServiceSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                          QString &error_str);
    void createLocationForOrganizationSignalEFull(OXHttpRequestWorker *worker,
                                                  QNetworkReply::NetworkError error_type, QString &error_str);
    void createOrganizationSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                       QString &error_str);
    void disableWebhookSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                   QString &error_str);
    void getDeviceLinkSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getInstallerForLocationSignalEFull(OXHttpRequestWorker *worker,
                                            QNetworkReply::NetworkError error_type, QString &error_str);
    void nodeApprovalOperationSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                          QString &error_str);
    void rebootDevicesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void requestScriptingOptionsSignalEFull(OXHttpRequestWorker *worker,
                                            QNetworkReply::NetworkError error_type, QString &error_str);
    void resetAlertSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                               QString &error_str);
    void resetAlertSetActivityDataSignalEFull(OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);
    void runScriptOnDeviceSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                      QString &error_str);
    void setWindowsServiceConfigurationSignalEFull(OXHttpRequestWorker *worker,
                                                   QNetworkReply::NetworkError error_type,
                                                   QString &error_str);
    void updateDeviceSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                 QString &error_str);
    void updateLocationSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                   QString &error_str);
    void updateNodeRolePolicyAssignmentForOrganizationSignalEFull(OXHttpRequestWorker *worker,
                                                                  QNetworkReply::NetworkError error_type,
                                                                  QString &error_str);
    void updateOrganizationSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                       QString &error_str);
    void requestDeviceSessionSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                         QString &error_str);

private:
    // Written by requestDeviceSession just before sending and not reset by the handler, so it is
    // still readable when the answer's signals arrive.
    QString lastSessionType;
};

} // namespace Oxvel
