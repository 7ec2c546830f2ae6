#pragma once

#include "desktopentry.h"
#include "loginitem.h"

#include <QString>

#include <optional>

// A login item as an XDG autostart entry: a Desktop Entry file with a fixed file id in the
// user's autostart folder, whose Exec line names the program. "Hidden" in the Desktop Entry
// sense means the entry is deleted, so opening hidden is kept in a key of our own.
class XdgAutostartLoginItem : public LoginItem
{
public:
    static const QString kFileId;
    static const QString kHiddenKey;

    // name: the entry's display name; programPath: the program the entry starts;
    // autostartFolder: the folder the entry lives in ($XDG_CONFIG_HOME/autostart).
    XdgAutostartLoginItem(const QString &name, const QString &programPath, const QString &autostartFolder);

    // The autostart folder of the user's configuration folder.
    static QString userAutostartFolder();

    QString filePath() const;

    bool exists() const override;
    bool isHidden() const override;
    bool add(bool hidden) override;
    bool remove() override;
    bool setHidden(bool hidden) override;

private:
    // The entry when it exists and is not marked deleted.
    std::optional<DesktopEntry> load() const;

    const QString name;
    const QString programPath;
    const QString autostartFolder;
};
