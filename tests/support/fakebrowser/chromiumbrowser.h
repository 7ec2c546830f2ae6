#pragma once

// A real browser for in-process suites: headless Chromium (Debian's package, found on PATH,
// or the program named by OXVEL_CHROMIUM) takes over QDesktopServices::openUrl for http and
// https. It loads each URL as a user's browser does (pages, their scripts, redirects) in a
// fresh profile and reports the page it ends on. Its background services are off, so it talks
// to nobody but the URLs it is given.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace OxvelTest {

class ChromiumBrowser : public QObject
{
    Q_OBJECT
public:
    explicit ChromiumBrowser(QObject *parent = nullptr);
    // Uninstalls itself and ends the browsers it started.
    ~ChromiumBrowser() override;

    // The browser program; empty when none is found.
    static QString program();
    // The arguments of one page load.
    static QStringList arguments(const QString &profileFolder, const QUrl &url);

    // Becomes the URL handler of http and https.
    void install();
    void uninstall();

public slots:
    // The handler QDesktopServices calls.
    void openUrl(const QUrl &url);

signals:
    // The document of the page shown at the end, as the browser holds it.
    void pageShown(const QUrl &url, const QByteArray &document);
    void failed(const QUrl &url, const QString &error);

private:
    struct Run;
    std::vector<std::unique_ptr<Run>> runs;
    bool installed = false;
};

} // namespace OxvelTest
