#include "support/sharedmemory.h"

#include <QDirIterator>
#include <QFile>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace testenv {

void dropOrphanedSharedMemory(const QString &folder)
{
    // A program killed in this home leaves its System V block behind, keyed by
    // the key file about to be deleted; drop it so no later home's key (ftok
    // keeps only 16 bits of the inode) lands on it.
    QDirIterator it(folder, {QStringLiteral("qipc_sharedmemory_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const key_t key = ::ftok(QFile::encodeName(it.next()).constData(), 'Q');
        const int id = key == -1 ? -1 : ::shmget(key, 0, 0);
        shmid_ds info{};
        if (id != -1 && ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch == 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }
}

} // namespace testenv
