#pragma once

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QFile;
class QTimer;

// Fetches one file into the user's Downloads folder under the file name that ends the URL's
// path, and reports progress, the saved file or a failure. One download at a time: asking for
// another URL replaces the running one; asking for the same URL again lets it run on.
//
// The body goes to a temporary file in the Downloads folder as it arrives and is renamed to its
// name at the end. A name that another file already holds (the user's own file, a link, a
// folder) is never replaced: the file is saved as "name (1).ext" and so on. Only a file this
// run of the application saved itself may be replaced by a later download of the same name.
// A download that receives nothing for the request time-out fails.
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
    // When set, the file is kept only when the SHA-256 of the bytes received, in lower-case
    // hex, is this text (an empty text matches nothing). It is checked before the file takes
    // its name, so a rejected file never shows in the Downloads folder: it is removed and
    // onRejected is emitted instead of onReady.
    std::optional<QString> requiredSha256;

    // The name the file of this URL is saved under (inside the Downloads folder), or an empty
    // text when the URL names no file that may be written there.
    static QString safeFileName(const QUrl &url, const QString &requiredSuffix = QString());
    // Whether a request to this URL may carry the session's credentials: only to the
    // service's own scheme, host and port.
    static bool isServiceOrigin(const QUrl &url);
    // Deletes a file that a download of this run saved, while that path still holds that very
    // file; anything else at the path (a file put there since, or never a download) is left
    // alone. False when nothing was deleted.
    static bool removeSavedFile(const QString &path);

signals:
    void onReady(QString fileName);
    void onError(QString errorMessage);
    void onRejected();
    void onDownloadProgress(int percent);

public slots:
    void getData(QString t_path);
    void onResult(QNetworkReply *t_reply);
    void cancelDownload();

private:
    void onProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReadyRead();
    void onStalled();
    // Writes what has arrived of the body to the temporary file; false when that fails.
    bool writeArrived(QNetworkReply *reply);
    bool openPartFile(const QUrl &url);
    void save(QNetworkReply *reply);
    // Ends the running download with this error: the reply is aborted, the temporary file
    // removed, and onError emitted.
    void fail(const QString &text);
    void abortCurrent();
    void discardPartFile();

    QNetworkAccessManager *networkManager;
    QPointer<QNetworkReply> currentReply;
    bool isAborted = false;
    bool isDownloading = false;
    QString urlFileName;
    // Restarted by every sign of progress; fires when a transfer stalls.
    QTimer *stallTimer;
    // The temporary file the body is written to while it arrives.
    std::unique_ptr<QFile> partFile;
    // The digest of what has been written to it.
    QCryptographicHash bodyHash{QCryptographicHash::Sha256};
};
