#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The keys of the main group of a freedesktop.org Desktop Entry file, read and written with the
// format's escaping. Lines it does not change (comments, other groups, other keys) are kept.
class DesktopEntry
{
public:
    // False when the file is missing or unreadable; the entry is then empty.
    bool load(const QString &path);
    // Replaces the file in one step, so a reader never sees half of it.
    bool save(const QString &path) const;

    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value);

    // One argument of an Exec value: quoted, with the characters that are special inside the
    // quotes escaped and a literal percent sign doubled, so the launcher passes it unchanged.
    static QString quoteExecArgument(const QString &argument);
    // The arguments of an Exec value, as a launcher splits and unquotes them.
    static QStringList execArguments(const QString &exec);

    // The escapes of the format's string values (\s \n \t \r \\).
    static QString escape(const QString &text);
    static QString unescape(const QString &text);

private:
    // Index of the key's line in the main group, or -1.
    int lineOf(const QString &key) const;

    QStringList lines;
};
