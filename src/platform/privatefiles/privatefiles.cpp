#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions kOwner =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kGroupAndOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

bool PrivateFiles::makeFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (!folder.isDir()) {
        if (!QDir().mkpath(folder.absolutePath()))
            return false;
        // mkdir with the final mode: the folder is never open to others, not even briefly.
        ::mkdir(QFile::encodeName(folder.absoluteFilePath()).constData(), 0700);
        if (!QFileInfo(path).isDir())
            return false;
    }
    restrict(path);
    return true;
}

bool PrivateFiles::restrict(const QString &path)
{
    const QFileDevice::Permissions permissions = QFile::permissions(path);
    if (!(permissions & kGroupAndOther))
        return true;
    // The "User" flags tell what the running user may do (everything, for root), not the mode:
    // only the owner's flags are kept.
    return QFile::setPermissions(path, permissions & kOwner);
}

bool PrivateFiles::restrict(QFileDevice &file)
{
    const QFileDevice::Permissions permissions = file.permissions();
    if (!(permissions & kGroupAndOther))
        return true;
    return file.setPermissions(permissions & kOwner);
}
