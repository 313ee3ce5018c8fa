#include "platform/win/win32core.h"

namespace platform::win32 {

bool isProcessAlive(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // exists, but not ours to open
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

bool windowBelongsToProcess(HWND window, DWORD pid)
{
    if (!IsWindow(window))
        return false;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == pid;
}

bool liftWindow(HWND window)
{
    if (!IsWindow(window))
        return false;
    // Topmost and back lifts it above every window without leaving it on top.
    constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    return SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags)
        && SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
}

FLASHWINFO instanceFlash(HWND window)
{
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    flash.uCount = 3;
    flash.dwTimeout = 0; // the cursor blink rate
    return flash;
}

bool activateInstanceWindow(HWND window)
{
    if (!IsWindow(window))
        return false;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    liftWindow(window);
    SetForegroundWindow(window);
    FLASHWINFO flash = instanceFlash(window);
    FlashWindowEx(&flash);
    return true;
}

} // namespace platform::win32
