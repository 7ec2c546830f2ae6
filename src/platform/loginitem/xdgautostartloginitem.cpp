/*
 * Implements the login item as one desktop entry file in an autostart folder. The file is the only
 * state: each query reads it again through load(), so changes made by the desktop's settings or
 * the user show up at once. add() writes a fresh entry, while setHidden() alters one key of the
 * loaded entry and keeps its other lines.
 */
#include "xdgautostartloginitem.h"

#include "desktopentry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

const QString XdgAutostartLoginItem::kFileId = QStringLiteral("com.oxvelworks.oxveldesktop.desktop");
// Separate from the standard Hidden key, which load() treats as a deleted entry; this one holds
// the flag that isHidden() reports.
const QString XdgAutostartLoginItem::kHiddenKey = QStringLiteral("X-Oxvelworks-OpenMinimized");

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(const QString &name, const QString &programPath,
                                             const QString &autostartFolder)
    : name(name)
    , programPath(programPath)
    , autostartFolder(autostartFolder)
{
}

QString XdgAutostartLoginItem::userAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::filePath() const
{
    return QDir(autostartFolder).filePath(kFileId);
}

// An absent key counts as switched on: Hidden defaults to false and the GNOME key to true. An
// empty result can therefore also mean that the file exists but is disabled.
std::optional<DesktopEntry> XdgAutostartLoginItem::load() const
{
    DesktopEntry entry;
    if (!entry.load(filePath()))
        return std::nullopt;
    // An entry marked Hidden=true counts as deleted; GNOME's session settings switch an entry
    // off with their own key instead. Either way the desktop will not start the program.
    if (entry.value(QStringLiteral("Hidden")).value_or(kFalse) == kTrue ||
        entry.value(QStringLiteral("X-GNOME-Autostart-enabled")).value_or(kTrue) == kFalse)
        return std::nullopt;
    return entry;
}

bool XdgAutostartLoginItem::exists() const
{
    return load().has_value();
}

bool XdgAutostartLoginItem::isHidden() const
{
    const std::optional<DesktopEntry> entry = load();
    return entry && entry->value(kHiddenKey).value_or(kFalse) == kTrue;
}

// Starts from an empty entry instead of load(), so markers that had disabled an earlier file
// disappear. The folder is created first because saving does not create it.
bool XdgAutostartLoginItem::add(bool hidden)
{
    if (!QDir().mkpath(autostartFolder))
        return false;
    DesktopEntry entry;
    entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(QStringLiteral("Name"), name);
    entry.setValue(QStringLiteral("Exec"), DesktopEntry::quoteExecArgument(programPath));
    entry.setValue(QStringLiteral("Terminal"), kFalse);
    entry.setValue(kHiddenKey, hidden ? kTrue : kFalse);
    return entry.save(filePath());
}

// Tests the file itself and not exists(), so a disabled entry is deleted too.
bool XdgAutostartLoginItem::remove()
{
    return !QFile::exists(filePath()) || QFile::remove(filePath());
}

bool XdgAutostartLoginItem::setHidden(bool hidden)
{
    std::optional<DesktopEntry> entry = load();
    if (!entry)
        return false;
    entry->setValue(kHiddenKey, hidden ? kTrue : kFalse);
    return entry->save(filePath());
}
