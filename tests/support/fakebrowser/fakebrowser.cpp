/*
 * Records the URLs handed to QDesktopServices and plays the browser's part in an OAuth sign-in.
 * openUrl() notes the URL and passes an authorize URL to fetch(), which requests one page and
 * calls itself again for a redirect or for the sign-in link until some page ends the chain.
 * Outcomes are reported through signals from the network reply, so a test needs a running event
 * loop. QDesktopServices reaches the object only between install() and uninstall().
 */
#include "fakebrowser.h"

#include <QDesktopServices>
#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace OxvelTest {

namespace {

bool isAuthorizeUrl(const QUrl &url)
{
    return url.path().endsWith(QLatin1String("/oauth/authorize"));
}

bool isLoopback(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"));
}

} // namespace

FakeBrowser::FakeBrowser(QObject *parent)
    : QObject(parent)
{
}

FakeBrowser::~FakeBrowser()
{
    uninstall();
}

void FakeBrowser::install()
{
    // The handler is looked up by this name, so openUrl must stay an invokable slot that takes one
    // QUrl.
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    m_installed = true;
}

void FakeBrowser::uninstall()
{
    // Without this check a repeated call could remove a handler that another object has registered
    // since.
    if (!m_installed)
        return;
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    m_installed = false;
}

void FakeBrowser::setFollowAuthorize(bool on)
{
    m_follow = on;
}

QList<QUrl> FakeBrowser::openedUrls() const
{
    return m_opened;
}

void FakeBrowser::clear()
{
    m_opened.clear();
}

void FakeBrowser::openUrl(const QUrl &url)
{
    m_opened.append(url);
    emit urlOpened(url);
    if (m_follow && isAuthorizeUrl(url))
        fetch(url, 10);
}

void FakeBrowser::fetch(const QUrl &url, int redirectsLeft)
{
    // Only the loopback interface: the service and the app's listener both live there.
    if (!isLoopback(url)) {
        emit failed(url, QStringLiteral("not a loopback URL"));
        return;
    }
    // The sign-in click uses up a step too: starting from 10, at most ten requests are sent.
    if (redirectsLeft <= 0) {
        emit failed(url, QStringLiteral("too many redirects"));
        return;
    }
    QNetworkRequest request(url);
    // Redirects are taken by hand, so that each one passes the loopback check and is announced by
    // redirected().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("oxvel-fake-browser"));
    QNetworkReply *reply = m_network.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url, redirectsLeft] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // With no HTTP answer the attribute is unset and reads as 0. A 404 does have a status and
        // goes on below.
        if (status == 0) {
            emit failed(url, reply->errorString());
            return;
        }
        const QByteArray location = reply->rawHeader("Location");
        if (status >= 300 && status < 400 && !location.isEmpty()) {
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            emit redirected(next);
            fetch(next, redirectsLeft - 1);
            return;
        }
        // The demo service first shows a sign-in page; click its button as a user would.
        static const QRegularExpression signIn(QStringLiteral("id=\"sign-in\" href=\"([^\"]+)\""));
        const auto m = signIn.match(QString::fromUtf8(body));
        if (status == 200 && isAuthorizeUrl(url) && m.hasMatch()) {
            // The href is HTML-escaped; without undoing that, query parameters after the first
            // would get wrong names.
            const QString href = m.captured(1).replace(QLatin1String("&amp;"), QLatin1String("&"));
            fetch(url.resolved(QUrl::fromEncoded(href.toUtf8())), redirectsLeft - 1);
            return;
        }
        if (isAuthorizeUrl(url)) {
            emit failed(url, QStringLiteral("the authorization answered %1 without a redirect").arg(status));
            return;
        }
        emit pageLoaded(url, status, body);
    });
}

QString fakeBrowserDir()
{
    return QStringLiteral(OXVEL_FAKE_BROWSER_DIR);
}

QString fakeBrowserCommand()
{
    return QDir(fakeBrowserDir()).filePath(QStringLiteral("xdg-open"));
}

} // namespace OxvelTest
