#include "platform/sharedmemory.h"

namespace platform {

int removeSharedMemoryOf(qint64)
{
    return 0; // named sections go with the last handle, which a dead process no longer holds
}

} // namespace platform
