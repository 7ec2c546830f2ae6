#pragma once

#include <QString>

class QFileDevice;

// Folders and files that hold what only their user may read (the daily log, the crash-report
// queue: request URLs, answer bodies, the user's id): folders 0700, files 0600. Permissions are
// only ever narrowed: group and other bits are cleared and the owner's left as they are, so a
// folder the user made read-only stays read-only.
class PrivateFiles
{
public:
    // Makes the folder when it is missing (its missing parents with the user's normal modes,
    // the folder itself owner-only from the start) and narrows an existing one. False when the
    // folder is not there afterwards.
    static bool makeFolder(const QString &path);
    // Clears the group and other permissions of a file or folder; true when none are left.
    static bool restrict(const QString &path);
    // The same for an open file, before anything is written to it.
    static bool restrict(QFileDevice &file);
};
