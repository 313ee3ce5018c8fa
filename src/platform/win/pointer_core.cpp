#include "platform/win/win32core.h"

namespace platform::win32 {
namespace {

HHOOK s_hook = nullptr;
PointerCallback s_callback = nullptr;

LRESULT CALLBACK lowLevelMouseProc(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && s_callback) {
        const POINT at = reinterpret_cast<const MSLLHOOKSTRUCT *>(data)->pt;
        switch (message) {
        case WM_MOUSEMOVE: s_callback(PointerEvent::Moved, at); break;
        case WM_LBUTTONDOWN: s_callback(PointerEvent::LeftPressed, at); break;
        case WM_RBUTTONDOWN: s_callback(PointerEvent::RightPressed, at); break;
        case WM_MBUTTONDOWN: s_callback(PointerEvent::MiddlePressed, at); break;
        default: break;
        }
    }
    // Never swallowed: the window under the pointer gets the input as well.
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

DWORD installPointerHook(PointerCallback callback)
{
    if (s_hook)
        return ERROR_ALREADY_EXISTS;
    s_callback = callback;
    s_hook = SetWindowsHookExW(WH_MOUSE_LL, lowLevelMouseProc, GetModuleHandleW(nullptr), 0);
    if (!s_hook) {
        s_callback = nullptr;
        const DWORD error = GetLastError();
        return error ? error : ERROR_GEN_FAILURE;
    }
    return 0;
}

bool removePointerHook()
{
    if (!s_hook)
        return false;
    const bool removed = UnhookWindowsHookEx(s_hook) != FALSE;
    s_hook = nullptr;
    s_callback = nullptr;
    return removed;
}

bool pointerHookInstalled()
{
    return s_hook != nullptr;
}

bool windowFrame(HWND window, RECT *frame)
{
    return window && IsWindow(window) && GetWindowRect(window, frame);
}

WindowAtPoint windowAt(POINT at)
{
    WindowAtPoint found;
    HWND window = WindowFromPoint(at);
    if (!windowFrame(window, &found.frame))
        return found;
    found.window = window;
    // The shell's desktop (Progman and its list view) on Windows; Wine's desktop
    // window itself.
    const HWND root = GetAncestor(window, GA_ROOT);
    found.desktop = window == GetDesktopWindow() || root == GetDesktopWindow() || (root && root == GetShellWindow());
    return found;
}

} // namespace platform::win32
