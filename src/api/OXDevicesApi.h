/*
 * Turns device requests into Qt signals that carry typed records. The request for management
 * options goes out tagged with the device id, its handler receives the worker, and the outcome
 * leaves through one family of three signals. In each family the plain name is the success form,
 * the E form adds a network error and its text to the summary, and the EFull form hands over the
 * worker in place of the summary. A receiver has to be connected before the answer arrives, since
 * a signal emitted without a connection is lost.
 */
#pragma once

#include "OXApiClient.h"

#include <QList>
#include <QNetworkReply>
#include <QString>

namespace Oxvel {

// The signals below only name pointers to these records, so incomplete types are enough for the
// declarations. A slot that reads a record's fields has to include that record's own header.
class OXAlert;
class OXApplication;
class OXDevice;
class OXDiskDrive;
class OXJob;
class OXLoggedOnUser;
class OXNodeActivitiesResponse;
class OXOSPatch;
class OXProcessor;
class OXSoftwarePatch;
class OXVolume;
class OXWindowsService;

// The device API group. The application sends one of its operations, the remote-access options
// of a device; the others are declared by their signals alone, which nothing emits.
class OXDevicesApi : public OXApiClient
{
    Q_OBJECT

public:
    // Takes no parent object, so the creator decides how long the client lives. It has to outlast
    // the requests whose signals are awaited, because destroying a QObject drops its connections.
    OXDevicesApi(const QString &host, const QString &basePath);

    // Tagged "node_id" with id.
    void getDeviceManagementOptions(qint32 id);
    // The response handler, a member function outside the meta-object.
    void getDeviceManagementOptionsCallback(OXHttpRequestWorker *worker);

signals:
    // The plain form has no error argument, so a receiver that must notice a failure connects to
    // one of the error forms as well.
    void getDeviceSignal(OXDevice *summary);
    // A pointer to a list of pointers: clearing or deleting the list does not delete the records,
    // as QList does not own what its pointers refer to.
    void getDeviceActiveJobsSignal(QList<OXJob *> *summary);
    void getDeviceActivitiesSignal(OXNodeActivitiesResponse *summary);
    void getDeviceAlertsSignal(QList<OXAlert *> *summary);
    void getDeviceDiskDrivesSignal(QList<OXDiskDrive *> *summary);
    // Shares its argument type with the signal for pending, failed and rejected OS patches, so
    // only the signal a slot is connected to tells the two sets apart.
    void getDeviceInstalledOSPatchesSignal(QList<OXOSPatch *> *summary);
    void getDeviceInstalledSoftwarePatchesSignal(QList<OXSoftwarePatch *> *summary);
    void getDeviceLastLoggedOnUserSignal(OXLoggedOnUser *summary);
    void getDevicePendingFailedRejectedOSPatchesSignal(QList<OXOSPatch *> *summary);
    void getDevicePendingFailedRejectedSoftwarePatchesSignal(QList<OXSoftwarePatch *> *summary);
    void getDeviceProcessorsSignal(QList<OXProcessor *> *summary);
    void getDeviceServicesSignal(QList<OXWindowsService *> *summary);
    void getDeviceSoftwareSignal(QList<OXApplication *> *summary);
    void getDeviceVolumesSignal(QList<OXVolume *> *summary);
    // node_id is the id given to the request, so a slot can drop an answer for a device that is no
    // longer of interest: after requests for 7 and then 9, a slot that wants 9 ignores the answer
    // carrying 7. The elements are pointers to strings, so comparing two of them compares
    // addresses, not text.
    void getDeviceManagementOptionsSignal(QList<QString *> *summary, int node_id);

    // error_str is a non-const reference: directly connected slots see the emitter's own string,
    // and one that changes it changes what later slots read. A queued connection cannot carry such
    // an argument.
    void getDeviceSignalE(OXDevice *summary, QNetworkReply::NetworkError error_type, QString &error_str);
    void getDeviceActiveJobsSignalE(QList<OXJob *> *summary, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void getDeviceActivitiesSignalE(OXNodeActivitiesResponse *summary, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void getDeviceAlertsSignalE(QList<OXAlert *> *summary, QNetworkReply::NetworkError error_type,
                                QString &error_str);
    void getDeviceDiskDrivesSignalE(QList<OXDiskDrive *> *summary, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void getDeviceInstalledOSPatchesSignalE(QList<OXOSPatch *> *summary,
                                            QNetworkReply::NetworkError error_type, QString &error_str);
    void getDeviceInstalledSoftwarePatchesSignalE(QList<OXSoftwarePatch *> *summary,
                                                  QNetworkReply::NetworkError error_type, QString &error_str);
    void getDeviceLastLoggedOnUserSignalE(OXLoggedOnUser *summary, QNetworkReply::NetworkError error_type,
                                          QString &error_str);
    void getDevicePendingFailedRejectedOSPatchesSignalE(QList<OXOSPatch *> *summary,
                                                        QNetworkReply::NetworkError error_type,
                                                        QString &error_str);
    void getDevicePendingFailedRejectedSoftwarePatchesSignalE(QList<OXSoftwarePatch *> *summary,
                                                              QNetworkReply::NetworkError error_type,
                                                              QString &error_str);
    void getDeviceProcessorsSignalE(QList<OXProcessor *> *summary, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void getDeviceServicesSignalE(QList<OXWindowsService *> *summary, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getDeviceSoftwareSignalE(QList<OXApplication *> *summary, QNetworkReply::NetworkError error_type,
                                  QString &error_str);
    void getDeviceVolumesSignalE(QList<OXVolume *> *summary, QNetworkReply::NetworkError error_type,
                                 QString &error_str);
    // Has no node_id, unlike the success and full forms; a slot that must match the failure to a
    // device connects to the full form.
    void getDeviceManagementOptionsSignalE(QList<QString *> *summary, QNetworkReply::NetworkError error_type,
                                           QString &error_str);

    // The worker stands where the summary stood, so one slot signature fits the full form of each
    // operation here that adds no device id.
    void getDeviceSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                              QString &error_str);
    void getDeviceActiveJobsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getDeviceActivitiesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getDeviceAlertsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                    QString &error_str);
    void getDeviceDiskDrivesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getDeviceInstalledOSPatchesSignalEFull(OXHttpRequestWorker *worker,
                                                QNetworkReply::NetworkError error_type, QString &error_str);
    void getDeviceInstalledSoftwarePatchesSignalEFull(OXHttpRequestWorker *worker,
                                                      QNetworkReply::NetworkError error_type,
                                                      QString &error_str);
    void getDeviceLastLoggedOnUserSignalEFull(OXHttpRequestWorker *worker,
                                              QNetworkReply::NetworkError error_type, QString &error_str);
    void getDevicePendingFailedRejectedOSPatchesSignalEFull(OXHttpRequestWorker *worker,
                                                            QNetworkReply::NetworkError error_type,
                                                            QString &error_str);
    void getDevicePendingFailedRejectedSoftwarePatchesSignalEFull(OXHttpRequestWorker *worker,
                                                                  QNetworkReply::NetworkError error_type,
                                                                  QString &error_str);
    void getDeviceProcessorsSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                        QString &error_str);
    void getDeviceServicesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                      QString &error_str);
    void getDeviceSoftwareSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                      QString &error_str);
    void getDeviceVolumesSignalEFull(OXHttpRequestWorker *worker, QNetworkReply::NetworkError error_type,
                                     QString &error_str);
    // Adds node_id as the fourth and last argument, after the error text, whereas the success form
    // has it second.
    void getDeviceManagementOptionsSignalEFull(OXHttpRequestWorker *worker,
                                               QNetworkReply::NetworkError error_type, QString &error_str,
                                               int node_id);
};

} // namespace Oxvel
