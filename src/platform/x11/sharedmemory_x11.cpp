#include "platform/sharedmemory.h"

#include "platform/platform.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace platform {

int removeSharedMemoryOf(qint64 pid)
{
    if (pid <= 0 || isProcessAlive(pid))
        return 0;
    shm_info info{};
    const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds *>(&info));
    int removed = 0;
    for (int index = 0; index <= highest; ++index) {
        shmid_ds segment{};
        const int id = ::shmctl(index, SHM_STAT, &segment);
        if (id < 0 || segment.shm_cpid != pid_t(pid) || segment.shm_nattch != 0
            || segment.shm_perm.cuid != ::getuid())
            continue;
        if (::shmctl(id, IPC_RMID, nullptr) == 0)
            ++removed;
    }
    return removed;
}

} // namespace platform
