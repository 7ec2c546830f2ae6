#include "fakebrowser.h"

#include <QDesktopServices>
#include <QDir>

namespace OxvelTest {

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
    for (const char *scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openUrl");
    m_installed = true;
}

void FakeBrowser::uninstall()
{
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
}

void FakeBrowser::fetch(const QUrl &, int) {}

QString fakeBrowserDir()
{
    return QStringLiteral(OXVEL_FAKE_BROWSER_DIR);
}

QString fakeBrowserCommand()
{
    return QDir(fakeBrowserDir()).filePath(QStringLiteral("xdg-open"));
}

} // namespace OxvelTest
