#include "platform/engine.h"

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

} // namespace platform
