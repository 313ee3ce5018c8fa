#include "platform/platform.h"

#include <windows.h>

namespace platform {

void prepareFramelessWindow(quint64 window)
{
    // Qt makes a frameless window a plain popup; the system menu and minimise box
    // styles give it back the taskbar's minimise/restore and the system menu
    // without bringing back a frame.
    const auto hwnd = reinterpret_cast<HWND>(window);
    if (!IsWindow(hwnd))
        return;
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_SYSMENU | WS_MINIMIZEBOX);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

bool filterRecordingWindowMessage(QWindow *, const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    auto *msg = static_cast<MSG *>(message);
    switch (msg->message) {
    case WM_SYSCOMMAND: {
        const WPARAM command = (msg->wParam & 0xFFFF) & 0xFFF0;
        if (command == SC_RESTORE || command == SC_MAXIMIZE) {
            *result = 0;
            return true;
        }
        return false;
    }
    case WM_WINDOWPOSCHANGING:
        reinterpret_cast<WINDOWPOS *>(msg->lParam)->flags |= SWP_NOACTIVATE;
        *result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace platform
