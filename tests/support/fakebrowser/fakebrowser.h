#pragma once

// A browser stand-in for in-process suites: takes over QDesktopServices::openUrl for the
// http, https and file schemes, records every URL and, for an authorization URL (a path
// ending in "/oauth/authorize"), performs the GET and follows the redirect to the loopback
// listener as the user's browser would. Needs QtGui, hence its own library oxvel_fakebrowser.
//
// For end-to-end runs of the real app binary use fakeBrowserDir() instead: put it first on
// PATH (and/or set BROWSER to fakeBrowserCommand()) and set OXVEL_BROWSER_LOG to a file; the
// xdg-open there appends each URL it is asked to open as one line and follows authorize
// redirects the same way.

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

namespace OxvelTest {

class FakeBrowser : public QObject
{
    Q_OBJECT
public:
    explicit FakeBrowser(QObject *parent = nullptr);
    // Uninstalls itself.
    ~FakeBrowser() override;

    // Becomes the URL handler of http, https and file.
    void install();
    void uninstall();

    // Follow authorize redirects (on by default); off, it only records.
    void setFollowAuthorize(bool on);

    // Every URL opened so far, oldest first.
    QList<QUrl> openedUrls() const;
    void clear();

public slots:
    // The handler QDesktopServices calls.
    void openUrl(const QUrl &url);

signals:
    void urlOpened(const QUrl &url);
    // The authorize GET answered with a redirect and the browser went on to this URL.
    void redirected(const QUrl &location);
    // The page reached at the end (the loopback listener's answer), with its HTTP status.
    void pageLoaded(const QUrl &url, int status, const QByteArray &body);
    // The authorize GET failed or did not redirect.
    void failed(const QUrl &url, const QString &error);

private:
    void fetch(const QUrl &url, int redirectsLeft);

    QNetworkAccessManager m_network;
    QList<QUrl> m_opened;
    bool m_follow = true;
    bool m_installed = false;
};

// The folder holding the xdg-open stand-in (put it first on PATH).
QString fakeBrowserDir();
// The stand-in program itself (a value for BROWSER).
QString fakeBrowserCommand();

} // namespace OxvelTest
