#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

// Fetches one file into the user's Downloads folder under the file name that ends the URL's
// path, and reports progress, the saved file or a failure. One download at a time: asking for
// another URL replaces the running one; asking for the same URL again lets it run on.
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    // Names the downloader in the log ("Update", "RDP").
    QString downloadLabel;
    // When not empty, the saved file always ends in this suffix (".rdp"), so the desktop opens
    // it with the handler of that type whatever name the URL carries.
    QString requiredSuffix;

    // The name the file of this URL is saved under (inside the Downloads folder), or an empty
    // text when the URL names no file that may be written there.
    static QString safeFileName(const QUrl &url, const QString &requiredSuffix = QString());
    // Whether a request to this URL may carry the session's credentials: only to the
    // service's own scheme, host and port.
    static bool isServiceOrigin(const QUrl &url);

signals:
    void onReady(QString fileName);
    void onError(QString errorMessage);
    void onDownloadProgress(int percent);

public slots:
    void getData(QString t_path);
    void onResult(QNetworkReply *t_reply);
    void cancelDownload();

private:
    void onProgress(qint64 bytesReceived, qint64 bytesTotal);
    void save(QNetworkReply *reply);
    void abortCurrent();

    QNetworkAccessManager *networkManager;
    QPointer<QNetworkReply> currentReply;
    bool isAborted = false;
    bool isDownloading = false;
    QString urlFileName;
};
