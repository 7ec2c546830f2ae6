#pragma once

#include <QString>

namespace OxvelTest {

// Removes the System V segments and semaphores behind Qt's key files ("qipc_*") in the
// folder, and the key files. An instance that was killed leaves them in the kernel, and a
// later key file that reuses the inode would meet them.
void removeIpcLeftovers(const QString &folder);

} // namespace OxvelTest
