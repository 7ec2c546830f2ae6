/*
 * Asks the system client for the newest version of the platform's package, announces the outcome
 * by signals, and on request has the package downloaded and opens it. check() sends the request,
 * and the answer comes back through versionReceived() or versionFailed(). versionReceived() keeps
 * the URL and digest that a later download() hands to the downloader. The `checking` flag is set
 * in check() and stays set after an answer or a failure, until windowClosed() or
 * repeatAfterGrant() clears it.
 */
#include "updatecheck.h"

#include "OXAppVersionComponent.h"
#include "OXSystemApi.h"
#include "OXUrlRedaction.h"
#include "httpdownload.h"
#include "messagebox.h"
#include "oxplatformdetails.h"
#include "oxvelconfig.h"
#include "urlopener.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <utility>

// The texts are the dashboard's, in its catalogue.

UpdateCheck::UpdateCheck(std::function<Oxvel::OXSystemApi *()> client, QObject *parent)
    : QObject(parent)
    , client(std::move(client))
{
}

void UpdateCheck::check()
{
    // Emitted even while a check is under way: a repeated call gets its spinner signal again but
    // sends no second request.
    emit showCheckUpdatesSpinner();
    if (checking)
        return;
    checking = true;
    qDebug() << "Start request app latest version";
    Oxvel::OXSystemApi *api = client ? client() : nullptr;
    // `checking` stays set on this path, so repeatAfterGrant() can still send the request once a
    // grant has brought a client.
    if (api == nullptr) {
        qWarning() << "Check updates without a client";
        emit forceCheckUpdatesSpinnerClose();
        return;
    }
    const bool windows = OXPlatformDetails::GetInstance()->isWindows();
    api->getAppLatestVersion(windows ? QStringLiteral("OXVEL_DESKTOP_WINDOWS")
                                     : QStringLiteral("OXVEL_DESKTOP_MAC"));
    // A running package download is kept: the window's Cancel still stops it, and its package
    // is opened once.
}

void UpdateCheck::repeatAfterGrant()
{
    if (!checking)
        return;
    // Cleared first, because check() returns early while the flag is set.
    checking = false;
    check();
}

void UpdateCheck::versionReceived(const QMap<QString, Oxvel::OXAppVersionComponent *> *summary)
{
    // The emptiness test has to come before first(), which must not be called on an empty map.
    // Only the entry with the lowest key is read.
    if (!summary || summary->isEmpty() || !summary->first()) {
        qWarning() << "Check updates response is empty";
        emit checkUpdatesCompleted(false);
        return;
    }
    const QMap<QString, QString *> *resources = summary->first()->getResources();
    // A missing map, a missing key and a null value all give an empty string, so the callers below
    // need only one test.
    const auto resource = [resources](const QString &key) {
        const QString *value = resources ? resources->value(key) : nullptr;
        return value ? *value : QString();
    };
    const QString version = resource(QStringLiteral("version"));
    // Without a version the kept URL is cleared too, so a following download() stops at its own
    // check instead of fetching the package of an earlier answer.
    if (version.isEmpty()) {
        emit newAppVersion(QString());
        url.clear();
        qDebug() << "Check updates: version is empty";
        emit checkUpdatesCompleted(false);
        return;
    }
    // Compared as text without regard to case, not by order: any version that differs from the
    // running one counts as an update.
    const bool hasUpdates =
        version.compare(QLatin1String(OxvelConfig::kAppVersion), Qt::CaseInsensitive) != 0;
    emit newAppVersion(version);
    qDebug() << "Check updates: new version" << version;
    emit checkUpdatesCompleted(hasUpdates);
    // The URL and the digest follow different key rules. For 0 the keys are "url" and "sha256",
    // for 64 they are "url_64" and "sha256", for 32 they would be "url_32" and "sha256_32".
    const int windowsVersion = OXPlatformDetails::GetInstance()->windowsVersion();
    const QString suffix = QStringLiteral("_%1").arg(windowsVersion);
    url = resource(windowsVersion == 0 ? QStringLiteral("url") : QStringLiteral("url") + suffix);
    sha256 = resource(windowsVersion == 0 || windowsVersion == 64 ? QStringLiteral("sha256")
                                                                  : QStringLiteral("sha256") + suffix);
    // The package URL may be signed: its query stays out of the log.
    qDebug() << "Check updates: url" << Oxvel::OXUrlRedaction::shownUrl(QUrl(url, QUrl::TolerantMode));
}

void UpdateCheck::versionFailed(const QString &message)
{
    emit forceCheckUpdatesSpinnerClose();
    MessageBox::critical(QCoreApplication::translate("Dashboard", "Error"), message);
}

void UpdateCheck::download()
{
    if (url.isEmpty()) {
        qWarning() << "Url is empty";
        MessageBox::critical(
            QCoreApplication::translate("Dashboard", "Error"),
            QCoreApplication::translate("Dashboard", "Error occurred. Please try again later."));
        return;
    }
    emit downloadingNewAppVersion();
    // Made once and reused for later downloads. The connections belong inside this block, since
    // repeating them on each call would deliver every signal several times.
    if (!packageDownload) {
        packageDownload = new HttpDownload(this);
        packageDownload->downloadLabel = QStringLiteral("Update");
        connect(packageDownload, &HttpDownload::onReady, this, &UpdateCheck::downloaded);
        connect(packageDownload, &HttpDownload::onRejected, this, &UpdateCheck::rejected);
        connect(packageDownload, &HttpDownload::onDownloadProgress, this, &UpdateCheck::downloadProgress);
        connect(packageDownload, &HttpDownload::onError, this, [this](const QString &text) {
            qWarning() << "Update downloading error" << text;
            emit forceCheckUpdatesSpinnerClose();
            MessageBox::critical(QCoreApplication::translate("Dashboard", "Error"), text);
        });
    }
    // Downloaded code runs only when it is the package the service described: the downloader
    // checks the bytes it received, so a package swapped in Downloads before it is opened
    // cannot pass as checked, and a rejected one never shows there under its name.
    packageDownload->requiredSha256 = sha256;
    qDebug() << "Start download update";
    packageDownload->getData(url);
}

void UpdateCheck::downloaded(const QString &path)
{
    qDebug() << "Update downloading is completed" << path;
    emit downloadingNewAppVersionCompleted();
    UrlOpener::openFile(path);
}

void UpdateCheck::rejected()
{
    // Only the downloader's own signal leads here, so packageDownload is set. An absent and an
    // empty digest both count as "could not be verified"; a digest that was given but did not
    // match gets the other text.
    const bool withoutDigest = !packageDownload->requiredSha256 || packageDownload->requiredSha256->isEmpty();
    qWarning() << (withoutDigest ? "Update has no SHA256; it is not opened" : "Wrong SHA256");
    emit forceCheckUpdatesSpinnerClose();
    MessageBox::critical(
        QCoreApplication::translate("Dashboard", "Error"),
        withoutDigest
            ? QCoreApplication::translate(
                  "Dashboard", "The downloaded file could not be verified. Please try again later.")
            : QCoreApplication::translate("Dashboard", "Incorrect file was downloaded. Please try again."));
}

void UpdateCheck::windowClosed()
{
    checking = false;
    // The downloader is only stopped, not deleted, so the next download() finds it connected.
    if (packageDownload)
        packageDownload->cancelDownload();
}

QByteArray UpdateCheck::fileChecksum(const QString &fileName, QCryptographicHash::Algorithm algorithm)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(algorithm);
    // Given the device, the hash reads the file in pieces, so a large package is not held in
    // memory.
    hash.addData(&file);
    return hash.result().toHex();
}
