#include "platform/platform.h"

#include <QWidget>

#include <windows.h>

namespace platform {
namespace {
HWND hwndOf(QWidget *window)
{
    return reinterpret_cast<HWND>(window->winId());
}
} // namespace

int prepareLayeredWindow(QWidget *window)
{
    const HWND hwnd = hwndOf(window);
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~LONG(0xCF0000));
    SetWindowLongW(hwnd, GWL_EXSTYLE, (GetWindowLongW(hwnd, GWL_EXSTYLE) & ~LONG(0x20301)) | WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, RGB(40, 40, 46), 0, LWA_ALPHA);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x227);
    return -30;
}

void setLayeredWindowAlpha(QWidget *window, int alpha)
{
    SetLayeredWindowAttributes(hwndOf(window), RGB(40, 40, 46), BYTE(qBound(0, alpha, 255)), LWA_ALPHA);
}

bool setExcludedFromCapture(QWidget *window, bool excluded)
{
    return SetWindowDisplayAffinity(hwndOf(window), excluded ? 0x11 : WDA_NONE) != FALSE;
}

} // namespace platform

namespace platform {

void installWindowGeometryWatch()
{
    // Win32 reports window positions synchronously; nothing to correct.
}

} // namespace platform

namespace platform {

QString invalidFileNameCharacters()
{
    return QStringLiteral("<>:\"/\\|?*");
}

} // namespace platform
