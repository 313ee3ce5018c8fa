#include "platform/platform.h"
#include "platform/win/win32core.h"

#include <QDebug>
#include <QWidget>

namespace platform {
namespace {
HWND hwndOf(QWidget *window)
{
    return reinterpret_cast<HWND>(window->winId());
}
} // namespace

int prepareLayeredWindow(QWidget *window)
{
    win32::makeLayeredWindow(hwndOf(window));
    // Without its caption the client area moves up by the caption's height.
    return -30;
}

void setLayeredWindowAlpha(QWidget *window, int alpha)
{
    win32::setLayeredWindowAlpha(hwndOf(window), alpha);
}

bool setInputRegion(QWidget *, const QRegion &)
{
    // A window region (the mask) clips the picture and the clicks alike, and
    // the desktop's composition honours it.
    return false;
}

bool compositorRuns()
{
    return true; // the desktop window manager composes since Windows 8
}

bool setExcludedFromCapture(QWidget *window, bool excluded)
{
    // Systems without the exclusion (before Windows 10 2004) refuse it: the
    // window stays capturable and the recording goes on as it is.
    if (win32::setExcludedFromCapture(hwndOf(window), excluded))
        return true;
    qWarning() << "Could not change the capture exclusion of a window, error" << GetLastError();
    return false;
}

} // namespace platform

namespace platform {

void installWindowGeometryWatch()
{
    // Win32 reports window positions synchronously; nothing to correct.
}

} // namespace platform
