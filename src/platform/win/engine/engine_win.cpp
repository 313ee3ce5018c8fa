#include "platform/engine.h"

#include <windows.h>

namespace platform {

const char *engineId(EngineRole role)
{
    for (const auto &row : kEngineIds)
        if (row.role == role)
            return row.windows;
    return "";
}

bool prepareEngineStartup()
{
    return true; // libobs finds Direct3D by itself
}

void registerEngineSources()
{
    // "monitor_capture" comes with the win-capture module.
}

void prepareEngineMemory()
{
    // The process heap's low-fragmentation front end needs nothing set.
}

void releaseFreedMemory()
{
    // Decommits the free blocks of the heap that the C runtime allocates from.
    HeapCompact(GetProcessHeap(), 0);
}

} // namespace platform
