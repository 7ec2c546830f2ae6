#pragma once

#include <QByteArray>

namespace qorCrashReport {

// Reads the descriptor until its writer closes it or the time is up, whichever comes first;
// closed tells which. The crash-log helper has no event loop, hence plain POSIX.
QByteArray readWithin(int fd, int timeoutMs, bool *closed = nullptr);

} // namespace qorCrashReport
