#include "platform/platform.h"
#include "platform/win/win32core.h"

#include <cstdio>
#include <iostream>

namespace platform {

void attachParentConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE *stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
    freopen_s(&stream, "CONOUT$", "w", stderr);
    std::cout.clear();
    std::cerr.clear();
}

qint64 currentProcessId()
{
    return qint64(GetCurrentProcessId());
}

bool isProcessAlive(qint64 pid)
{
    return pid > 0 && pid <= qint64(MAXDWORD) && win32::isProcessAlive(DWORD(pid));
}

bool windowBelongsToProcess(quint64 window, qint64 pid)
{
    return pid > 0 && pid <= qint64(MAXDWORD) && win32::windowBelongsToProcess(reinterpret_cast<HWND>(window), DWORD(pid));
}

bool activateInstanceWindow(quint64 window)
{
    return win32::activateInstanceWindow(reinterpret_cast<HWND>(window));
}

} // namespace platform
