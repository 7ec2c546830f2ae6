#include "httpdownload.h"

#include "OXHttpRequest.h"
#include "OXUrlRedaction.h"
#include "oxusersession.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// What the network layer may hold of a download before it stops reading the socket: it
// receives in a thread of its own, and without a bound a fast connection queues up most of a
// large package in memory ahead of the file.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

// Fresh names tried for one download before it gives up.
constexpr int kMaxNumberedNames = 100;

// The n-th fresh form of a taken name, as browsers make it: "name (n).ext".
QString numberedFileName(const QString &name, int n)
{
    if (n <= 0)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Which file a path names, and as which content: a regular file found there without following
// a link, by device and inode, with its size and time of change (an edit in place changes them).
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedNs == other.modifiedNs;
    }
};

std::optional<FileIdentity> identityOf(const struct stat &status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
#ifdef Q_OS_DARWIN
    const struct timespec &modified = status.st_mtimespec;
#else
    const struct timespec &modified = status.st_mtim;
#endif
    return FileIdentity{status.st_dev, status.st_ino, status.st_size,
                        qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

std::optional<FileIdentity> regularFileAt(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

// The file an open descriptor writes to, whatever name it has now.
std::optional<FileIdentity> openFileIdentity(int descriptor)
{
    struct stat status = {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

// The files the downloads of this run have saved, by full name.
QHash<QString, FileIdentity> &savedFiles()
{
    static QHash<QString, FileIdentity> files;
    return files;
}

// Whether the path still holds the very file a download of this run saved there.
bool isSavedFile(const QString &path)
{
    const auto it = savedFiles().constFind(path);
    if (it == savedFiles().cend())
        return false;
    const auto found = regularFileAt(path);
    return found && *found == *it;
}

// Gives the file `from` the name `to` in place of what holds it: 0 on success, else errno.
// A link at `to` is replaced itself, never followed.
int moveReplacing(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

// Gives the file `from` the name `to` unless that name exists in any form (a file, a folder, a
// link, dangling or not): 0 on success, EEXIST for a taken name, another errno otherwise.
// Nothing here follows a link at `to`.
int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
#endif
    // Where the file system cannot rename without replacing: a hard link is never made over
    // an existing name either.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    // No hard links either (FAT and the like): look, then rename.
    struct stat status = {};
    if (::lstat(target.constData(), &status) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

} // namespace

HttpDownload::HttpDownload(QObject *parent)
    : QObject(parent)
    , networkManager(new QNetworkAccessManager(this))
    , stallTimer(new QTimer(this))
{
    connect(networkManager, &QNetworkAccessManager::finished, this, &HttpDownload::onResult);
    stallTimer->setSingleShot(true);
    connect(stallTimer, &QTimer::timeout, this, &HttpDownload::onStalled);
}

HttpDownload::~HttpDownload()
{
    // A reply still running must not report into a downloader that is gone.
    if (currentReply) {
        isAborted = true;
        QNetworkReply *reply = currentReply;
        currentReply = nullptr;
        reply->abort();
    }
    discardPartFile();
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
    const QUrl service(OXUserSession::GetInstance()->tokenEnvironmentPath(), QUrl::TolerantMode);
    if (!url.isValid() || !service.isValid() || url.host().isEmpty())
        return false;
    return url.scheme().compare(service.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(service.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort(url)) == service.port(defaultPort(service));
}

bool HttpDownload::removeSavedFile(const QString &path)
{
    const bool ours = isSavedFile(path);
    savedFiles().remove(path);
    return ours && QFile::remove(path);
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
    QNetworkReply *reply = networkManager->get(request);
    currentReply = reply;
    reply->setReadBufferSize(kReadBufferBytes);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpDownload::onProgress);
    connect(reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply == currentReply)
            stallTimer->start();
    });
    // The same time-out as a REST request, counted from the last sign of progress: a large
    // package may take long, a stalled one must not keep its caller busy for ever.
    stallTimer->start(Oxvel::OXHttpRequestWorker::transferTimeout());
}

void HttpDownload::onProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (sender() != currentReply || isAborted)
        return;
    stallTimer->start();
    // An answer without a length (or an empty one) gives no percentage.
    if (bytesTotal <= 0)
        return;
    const qint64 percent = bytesReceived * 100 / bytesTotal;
    emit onDownloadProgress(static_cast<int>(qBound<qint64>(0, percent, 100)));
}

void HttpDownload::onReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != currentReply)
        return;
    stallTimer->start();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        // Not the file: the answer is reported when it ends, its body is not kept.
        reply->readAll();
        return;
    }
    if (!writeArrived(reply))
        fail(writeErrorText());
}

void HttpDownload::onStalled()
{
    if (!currentReply)
        return;
    qWarning() << downloadLabel << "download error: nothing arrived for" << stallTimer->interval() << "ms";
    fail(tr("The download timed out. Please try again."));
}

bool HttpDownload::writeArrived(QNetworkReply *reply)
{
    if (!partFile && !openPartFile(reply->url()))
        return false;
    const QByteArray data = reply->readAll();
    if (!data.isEmpty() && partFile->write(data) != data.size()) {
        qWarning() << "Error on writing file:" << partFile->fileName() << partFile->errorString();
        return false;
    }
    bodyHash.addData(data);
    return true;
}

bool HttpDownload::openPartFile(const QUrl &url)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (safeFileName(url, requiredSuffix).isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning() << "Error on writing file:" << urlFileName;
        return false;
    }
    // A fresh hidden name beside the target, so the final rename stays in one folder. NewOnly
    // creates it here or fails: it is never opened through a link or over another file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString random = QString::number(QRandomGenerator::global()->generate64(), 16);
        auto file = std::make_unique<QFile>(QStringLiteral("%1/.oxvel-download-%2.part").arg(folder, random));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            partFile = std::move(file);
            bodyHash.reset();
            return true;
        }
        if (!QFileInfo(file->fileName()).isSymLink() && !QFileInfo::exists(file->fileName())) {
            qWarning() << "Error on writing file:" << file->fileName() << file->errorString();
            return false;
        }
    }
    qWarning() << "Error on writing file: no free temporary name in" << folder;
    return false;
}

void HttpDownload::onResult(QNetworkReply *t_reply)
{
    t_reply->deleteLater();
    if (t_reply != currentReply) {
        qDebug() << "Received response, but it's aborted";
        return;
    }
    isDownloading = false;
    currentReply = nullptr;
    stallTimer->stop();

    if (t_reply->error() != QNetworkReply::NoError) {
        // The network layer's error text names the URL as a whole; a download URL may carry a
        // signed token in its query (or credentials before its host).
        const QString text = Oxvel::OXUrlRedaction::withoutUrl(t_reply->errorString(), t_reply->url());
        qWarning() << downloadLabel << "download error:" << text;
        fail(text);
        return;
    }
    // Qt reports a redirect, or any other answer without an error status, as no error; only a
    // 2xx answer carries the file.
    const int status = t_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        const QString text = tr("The server did not send the file (HTTP status %1)").arg(status);
        qWarning() << downloadLabel << "download error:" << text;
        fail(text);
        return;
    }
    save(t_reply);
}

void HttpDownload::save(QNetworkReply *reply)
{
    if (!writeArrived(reply)) {
        fail(writeErrorText());
        return;
    }
    if (requiredSha256 && QString::fromLatin1(bodyHash.result().toHex()) != *requiredSha256) {
        qWarning() << downloadLabel << "download does not have the digest it was sent for; removed";
        discardPartFile();
        emit onRejected();
        return;
    }
    // The file written, by the descriptor: a file put at the temporary name since is not it.
    const auto identity = openFileIdentity(partFile->handle());
    partFile->close();
    const QString partName = partFile->fileName();
    const QString folder = QFileInfo(partName).path();
    const QString name = safeFileName(reply->url(), requiredSuffix);
    // The name, or its first fresh form, that no other file holds; a file this run saved may
    // be replaced (rename replaces a name, never what a link at it points to).
    QString target;
    int error = EEXIST;
    for (int n = 0; identity && error == EEXIST && n < kMaxNumberedNames; ++n) {
        target = QStringLiteral("%1/%2").arg(folder, numberedFileName(name, n));
        error =
            isSavedFile(target) ? moveReplacing(partName, target) : moveWithoutReplacing(partName, target);
    }
    if (!identity || error != 0) {
        qWarning() << "Error on writing file:" << (identity ? target : partName)
                   << (identity ? qt_error_string(error) : QStringLiteral("not a regular file"));
        fail(writeErrorText());
        return;
    }
    // Renamed: the temporary name is gone.
    partFile.reset();
    if (!(regularFileAt(target) == identity)) {
        // Another file took the temporary name before the rename: it is not the download, and
        // not ours to remove.
        qWarning() << "Error on writing file:" << target << "is not the file written";
        fail(writeErrorText());
        return;
    }
    savedFiles().insert(target, *identity);
    qDebug() << downloadLabel << "downloading is completed" << target;
    emit onReady(target);
}

void HttpDownload::fail(const QString &text)
{
    QNetworkReply *reply = currentReply;
    currentReply = nullptr;
    isDownloading = false;
    stallTimer->stop();
    discardPartFile();
    // Its completion no longer belongs to a download and is ignored.
    if (reply)
        reply->abort();
    emit onError(text);
}

void HttpDownload::abortCurrent()
{
    isAborted = true;
    stallTimer->stop();
    discardPartFile();
    if (currentReply) {
        QNetworkReply *reply = currentReply;
        currentReply = nullptr;
        reply->close();
    }
}

void HttpDownload::discardPartFile()
{
    if (partFile) {
        partFile->remove();
        partFile.reset();
    }
}

void HttpDownload::cancelDownload()
{
    qDebug() << "Cancel" << downloadLabel << "downloading";
    abortCurrent();
    isDownloading = false;
}
