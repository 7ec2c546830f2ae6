#pragma once

#include <QString>
#include <QUrl>

// The one way the application hands URLs and files to the desktop (the browser, the
// registered URL-scheme handlers, the application of a file's type). On Linux this is
// QDesktopServices, that is xdg-open; tests take the schemes over with
// QDesktopServices::setUrlHandler and record what would have been opened.
namespace UrlOpener {

// Opens a URL the service answered with; false when nothing could open it.
bool openUrl(const QUrl &url);
// Opens a local file with the application registered for its type. The path becomes a
// file URL as a whole, so a "#" or "?" in a file name stays part of the name.
bool openFile(const QString &path);

} // namespace UrlOpener
