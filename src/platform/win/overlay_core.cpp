#include "platform/win/win32core.h"

#ifndef WDA_EXCLUDEFROMCAPTURE // Windows SDKs before 10.0.19041
#define WDA_EXCLUDEFROMCAPTURE 0x00000011
#endif

namespace platform::win32 {

// Caption, system menu, thick frame, minimise and maximise boxes.
static_assert(WS_OVERLAPPEDWINDOW == 0xCF0000);
constexpr LONG kEdgeStyles = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
static_assert(kEdgeStyles == 0x20301 && WS_EX_LAYERED == 0x80000);
constexpr UINT kFrameChange = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED;
static_assert(kFrameChange == 0x227);
static_assert(WDA_EXCLUDEFROMCAPTURE == 0x11 && WDA_NONE == 0);

void makeLayeredWindow(HWND window)
{
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & ~LONG(WS_OVERLAPPEDWINDOW));
    SetWindowLongW(window, GWL_EXSTYLE, (GetWindowLongW(window, GWL_EXSTYLE) & ~kEdgeStyles) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(window, kLayeredColourKey, 0, LWA_ALPHA);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, kFrameChange);
}

bool setLayeredWindowAlpha(HWND window, int alpha)
{
    const BYTE clamped = BYTE(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    return SetLayeredWindowAttributes(window, kLayeredColourKey, clamped, LWA_ALPHA) != FALSE;
}

DWORD captureAffinity(bool excluded)
{
    return excluded ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE;
}

bool setExcludedFromCapture(HWND window, bool excluded)
{
    return SetWindowDisplayAffinity(window, captureAffinity(excluded)) != FALSE;
}

} // namespace platform::win32
