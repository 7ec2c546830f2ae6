/*
 * Finds the System V objects behind each key file by recomputing its key, then deletes the file.
 */
#include "ipcleftovers.h"

#include <QDir>
#include <QFile>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace OxvelTest {

void removeIpcLeftovers(const QString &folder)
{
    const QFileInfoList keys = QDir(folder).entryInfoList({QStringLiteral("qipc_*")}, QDir::Files);
    for (const QFileInfo &keyFile : keys) {
        const key_t key = ::ftok(QFile::encodeName(keyFile.absoluteFilePath()).constData(), 'Q');
        if (key == -1)
            continue;
        // Size 0 and no IPC_CREAT look up an existing segment without creating one.
        const int shm = ::shmget(key, 0, 0);
        if (shm != -1)
            ::shmctl(shm, IPC_RMID, nullptr);
        const int sem = ::semget(key, 1, 0);
        if (sem != -1)
            ::semctl(sem, 0, IPC_RMID);
        // The file goes last because ftok() needs it to exist.
        QFile::remove(keyFile.absoluteFilePath());
    }
}

} // namespace OxvelTest
