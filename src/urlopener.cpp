#include "urlopener.h"

#include <QDesktopServices>

namespace UrlOpener {

bool openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString shownUrl(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace UrlOpener
