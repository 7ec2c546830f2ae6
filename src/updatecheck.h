#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class HttpDownload;

namespace Oxvel {
class OXAppVersionComponent;
class OXSystemApi;
} // namespace Oxvel

// The update check: the newest version of the application's component, the download of its
// package into Downloads, the digest check (before the package takes its name there), and
// opening the package (a rejected one is removed). One check at a time, from the request until its window
// closes. It reports by signals named like the dashboard's, which forwards them; the version answers are
// handed to it.
class UpdateCheck : public QObject
{
    Q_OBJECT
public:
    // `client` gives the system client of the latest grant (null before the first one).
    explicit UpdateCheck(std::function<Oxvel::OXSystemApi *()> client, QObject *parent = nullptr);

    // A check was started and its window not yet closed.
    bool isChecking() const { return checking; }

    // The lower-case hex digest of the file; empty when it cannot be read.
    static QByteArray fileChecksum(const QString &fileName, QCryptographicHash::Algorithm algorithm);

public slots:
    void check();
    // A token grant during a check asks again with the new client.
    void repeatAfterGrant();
    void versionReceived(const QMap<QString, Oxvel::OXAppVersionComponent *> *summary);
    // A failure that is no expired sign-in: the window closes and the box shows the message.
    void versionFailed(const QString &message);
    void download();
    void windowClosed();

signals:
    void showCheckUpdatesSpinner();
    // Emitted before checkUpdatesCompleted, whose handlers read the version.
    void newAppVersion(const QString &version);
    void checkUpdatesCompleted(bool hasUpdates);
    void forceCheckUpdatesSpinnerClose();
    void downloadingNewAppVersion();
    void downloadingNewAppVersionCompleted();
    void downloadProgress(int percent);

private:
    void downloaded(const QString &path);
    void rejected();

    std::function<Oxvel::OXSystemApi *()> client;
    bool checking = false;
    QString url;
    QString sha256;
    HttpDownload *packageDownload = nullptr;
};
