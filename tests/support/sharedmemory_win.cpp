#include "support/sharedmemory.h"

namespace testenv {

void dropOrphanedSharedMemory(const QString &)
{
    // Windows frees a named block with the last handle to it, even a killed
    // program's: nothing is left behind.
}

} // namespace testenv
