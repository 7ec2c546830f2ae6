#include "httpdownload.h"

#include "OXUrlRedaction.h"
#include "oxusersession.h"

#include <QDebug>
#include <QDir>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

int defaultPort(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool hasControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

QString writeErrorText()
{
    return HttpDownload::tr("Error on writing file");
}

} // namespace

HttpDownload::HttpDownload(QObject *parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
{
    connect(networkManager, &QNetworkAccessManager::finished, this, &HttpDownload::onResult);
}

HttpDownload::~HttpDownload()
{
    // A reply still running must not report into a downloader that is gone.
    if (currentReply) {
        isAborted = true;
        currentReply->abort();
    }
}

QString HttpDownload::safeFileName(const QUrl &url, const QString &requiredSuffix)
{
    // The name comes from the service's answer: it must stay a plain name inside the
    // Downloads folder, whatever separators or dots the decoded path holds.
    // A hidden name is refused as well: where the desktop has no Downloads folder of its own,
    // downloads go to the home folder, whose hidden files are the user's start-up files.
    QString name = url.fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || hasControlCharacter(name))
        return QString();
    if (!requiredSuffix.isEmpty() && !name.endsWith(requiredSuffix, Qt::CaseInsensitive))
        name += requiredSuffix;
    return name;
}

bool HttpDownload::isServiceOrigin(const QUrl &url)
{
    const QUrl service(OXUserSession::GetInstance()->environmentPath(), QUrl::TolerantMode);
    if (!url.isValid() || !service.isValid() || url.host().isEmpty())
        return false;
    return url.scheme().compare(service.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(service.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url)) == service.port(defaultPort(service));
}

void HttpDownload::getData(QString t_path)
{
    if (isDownloading && currentReply) {
        if (t_path == currentReply->url().toString()) {
            qDebug() << downloadLabel << "is already downloading";
            return;
        }
        qDebug() << "Abort current" << downloadLabel << "downloading";
        abortCurrent();
    }
    isAborted = false;
    isDownloading = true;

    const QUrl url(t_path, QUrl::TolerantMode);
    urlFileName = url.fileName(QUrl::FullyDecoded);

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "OpenAPI-Generator/1.0.0/cpp-qt5");
    if (isServiceOrigin(url))
        request.setRawHeader("Authorization", OXUserSession::GetInstance()->authorizationString().toUtf8());
    // A redirect is answered as a failure below: following it would carry the credentials to
    // wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    qDebug() << "Start download" << downloadLabel << Oxvel::OXUrlRedaction::shownUrl(url);
    currentReply = networkManager->get(request);
    connect(currentReply.data(), &QNetworkReply::downloadProgress, this, &HttpDownload::onProgress);
}

void HttpDownload::onProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (sender() != currentReply || isAborted)
        return;
    // An answer without a length (or an empty one) gives no percentage.
    if (bytesTotal <= 0)
        return;
    const qint64 percent = bytesReceived * 100 / bytesTotal;
    emit onDownloadProgress(static_cast<int>(qBound<qint64>(0, percent, 100)));
}

void HttpDownload::onResult(QNetworkReply *t_reply)
{
    t_reply->deleteLater();
    if (isAborted || t_reply != currentReply) {
        qDebug() << "Received response, but it's aborted";
        return;
    }
    isDownloading = false;
    currentReply = nullptr;

    if (t_reply->error() != QNetworkReply::NoError) {
        // The network layer's error text names the URL as a whole; a download URL may carry a
        // signed token in its query (or credentials before its host).
        const QString text = Oxvel::OXUrlRedaction::withoutUrl(t_reply->errorString(), t_reply->url());
        qWarning() << downloadLabel << "download error:" << text;
        emit onError(text);
        return;
    }
    // Qt reports a redirect, or any other answer without an error status, as no error; only a
    // 2xx answer carries the file.
    const int status = t_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        const QString text = tr("The server did not send the file (HTTP status %1)").arg(status);
        qWarning() << downloadLabel << "download error:" << text;
        emit onError(text);
        return;
    }
    save(t_reply);
}

void HttpDownload::save(QNetworkReply *reply)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString name = safeFileName(reply->url(), requiredSuffix);
    if (name.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning() << "Error on writing file:" << urlFileName;
        emit onError(writeErrorText());
        return;
    }
    const QString target = QStringLiteral("%1/%2").arg(folder, name);
    // Written beside the target and renamed over it at the end: a failed write leaves no
    // truncated file, and an earlier file of the same name stays as it was.
    QSaveFile file(target);
    const QByteArray body = reply->readAll();
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        qWarning() << "Error on writing file:" << target << file.errorString();
        file.cancelWriting();
        emit onError(writeErrorText());
        return;
    }
    qDebug() << downloadLabel << "downloading is completed" << target;
    emit onReady(target);
}

void HttpDownload::abortCurrent()
{
    isAborted = true;
    if (currentReply) {
        QNetworkReply *reply = currentReply;
        currentReply = nullptr;
        reply->close();
    }
}

void HttpDownload::cancelDownload()
{
    qDebug() << "Cancel" << downloadLabel << "downloading";
    abortCurrent();
    isDownloading = false;
}
