/*
 * Passes URLs and local file paths to QDesktopServices and returns its answer.
 */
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

} // namespace UrlOpener
