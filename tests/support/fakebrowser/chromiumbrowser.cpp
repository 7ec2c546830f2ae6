/*
 * Turns each opened URL into one headless Chromium process and reports its outcome by signal. Once
 * installed, the object receives http and https URLs from QDesktopServices in openUrl, which
 * returns without waiting for the page. The process's handlers later emit the printed document or
 * an error, so the caller needs a running event loop. Each run stays in the list until the
 * destructor.
 */
#include "chromiumbrowser.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

namespace OxvelTest {

// Members are destroyed in reverse order, so the process is gone before its profile folder is
// removed.
struct ChromiumBrowser::Run
{
    QTemporaryDir profile;
    QProcess process;
};

ChromiumBrowser::ChromiumBrowser(QObject *parent)
    : QObject(parent)
{
}

ChromiumBrowser::~ChromiumBrowser()
{
    uninstall();
    for (const std::unique_ptr<Run> &run : runs) {
        // Killing a process makes it emit finished with a crash status; disconnecting first keeps
        // that from being reported as a failed page during destruction.
        run->process.disconnect(this);
        run->process.kill();
        run->process.waitForFinished(5000);
    }
}

QString ChromiumBrowser::program()
{
    // A user's browser may be installed elsewhere than Debian's.
    const QString named = qEnvironmentVariable("OXVEL_CHROMIUM");
    // A named program that cannot be found is returned as given, so the start fails visibly
    // instead of falling back to another browser.
    if (!named.isEmpty())
        return QStandardPaths::findExecutable(named).isEmpty() ? named
                                                               : QStandardPaths::findExecutable(named);
    for (const char *name : {"chromium", "chromium-browser"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QStringList ChromiumBrowser::arguments(const QString &profileFolder, const QUrl &url)
{
    QStringList list{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-quic"), QStringLiteral("--no-first-run"),
                     // Without these it reaches out to the network at every start.
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                     QStringLiteral("--user-data-dir=") + profileFolder,
                     // The suite's Secret Service holds the app's items alone.
                     QStringLiteral("--password-store=basic"),
                     // Runs the page's scripts and follows its navigations before it prints.
                     QStringLiteral("--virtual-time-budget=15000"), QStringLiteral("--dump-dom")};
    // Chromium refuses to start as root inside its sandbox; nobody else needs this.
    if (::geteuid() == 0)
        list << QStringLiteral("--no-sandbox");
    list << url.toString(QUrl::FullyEncoded);
    return list;
}

void ChromiumBrowser::install()
{
    // Qt looks the handler up by this string when a URL is opened, so openUrl must keep its name
    // and remain a slot.
    for (const char *scheme : {"http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    installed = true;
}

void ChromiumBrowser::uninstall()
{
    // Unsetting works by scheme, whoever holds it; without this check an object never installed
    // would remove another's handler.
    if (!installed)
        return;
    for (const char *scheme : {"http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    installed = false;
}

void ChromiumBrowser::openUrl(const QUrl &url)
{
    auto run = std::make_unique<Run>();
    if (!run->profile.isValid()) {
        emit failed(url, QStringLiteral("no profile folder"));
        return;
    }
    QProcess *process = &run->process;
    // A process that fails to start never emits finished, so it is reported here. A crash emits
    // both signals and is left to the finished handler, which avoids a second report.
    connect(process, &QProcess::errorOccurred, this, [this, url, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            emit failed(url, process->errorString());
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, url, process](int code, QProcess::ExitStatus status) {
                const QByteArray document = process->readAllStandardOutput();
                if (status != QProcess::NormalExit || code != 0 || document.isEmpty())
                    emit failed(
                        url, QStringLiteral("chromium ended with %1: %2")
                                 .arg(code)
                                 .arg(QString::fromLocal8Bit(process->readAllStandardError().right(2000))));
                else
                    emit pageShown(url, document);
            });
    process->start(program(), arguments(run->profile.path(), url));
    // Only the pointer moves, so the process address held by the handlers stays valid as the list
    // grows.
    runs.push_back(std::move(run));
}

} // namespace OxvelTest
