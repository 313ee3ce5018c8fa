#include "platform/platform.h"

#include <windows.h>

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
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

bool windowBelongsToProcess(quint64 window, qint64 pid)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (!IsWindow(hwnd))
        return false;
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    return qint64(owner) == pid;
}

bool activateInstanceWindow(quint64 window)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (!IsWindow(hwnd))
        return false;
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(hwnd);
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = hwnd;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    flash.uCount = 3;
    flash.dwTimeout = 0;
    FlashWindowEx(&flash);
    return true;
}

} // namespace platform
