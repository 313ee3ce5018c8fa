#include "platform/win/win32core.h"

namespace platform::win32 {

static_assert(SC_RESTORE == 0xF120 && SC_MAXIMIZE == 0xF030);
static_assert(SWP_NOACTIVATE == 0x0010);

void addFramelessWindowStyles(HWND window)
{
    // Qt makes a frameless window a plain popup; the system menu and minimise box
    // styles give it back the taskbar's minimise/restore and the system menu
    // without bringing back a frame.
    if (!IsWindow(window))
        return;
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, style | WS_SYSMENU | WS_MINIMIZEBOX);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

bool filterRecordingMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    switch (message) {
    case WM_SYSCOMMAND: {
        // The low four bits of the command are the system's own.
        const WPARAM command = (wParam & 0xFFFF) & 0xFFF0;
        if (command != SC_RESTORE && command != SC_MAXIMIZE)
            return false;
        *result = 0;
        return true;
    }
    case WM_WINDOWPOSCHANGING:
        reinterpret_cast<WINDOWPOS *>(lParam)->flags |= SWP_NOACTIVATE;
        *result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace platform::win32
