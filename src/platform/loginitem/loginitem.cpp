/*
 * Supplies the XDG autostart implementation as the login item, filled with the running
 * application's name, program path and the user's autostart folder.
 */
#include "loginitem.h"

#include "xdgautostartloginitem.h"

#include <QCoreApplication>

std::unique_ptr<LoginItem> LoginItem::forApplication()
{
    return std::make_unique<XdgAutostartLoginItem>(QCoreApplication::applicationName(),
                                                   QCoreApplication::applicationFilePath(),
                                                   XdgAutostartLoginItem::userAutostartFolder());
}
