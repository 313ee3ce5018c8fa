#include "platform/platform.h"

#include <windows.h>

namespace platform {

void prepareAllocator()
{
    // The process heap's low-fragmentation front end needs nothing set.
}

void releaseFreedMemory()
{
    // Decommits the free blocks of the heap that the C runtime allocates from.
    HeapCompact(GetProcessHeap(), 0);
}

} // namespace platform
