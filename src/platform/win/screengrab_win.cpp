#include "platform/screengrab.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace platform {

bool captureExclusionAvailable()
{
    // The exclude-from-capture affinity is asked for per window and may be
    // refused (before Windows 10 2004, or by the session): grabs here cannot tell
    // whether it took, so callers hide their windows before a grab.
    return false;
}

QRect grabbableArea()
{
    return {}; // the grab below clips to the screen by itself
}

QImage grabScreen(const QRect &area, bool *windowsExcluded)
{
    if (windowsExcluded)
        *windowsExcluded = false;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical(int(area.x() / ratio), int(area.y() / ratio), int(area.width() / ratio),
                        int(area.height() / ratio));
    return screen->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height()).toImage();
}

QRect monitorPixels(const QString &)
{
    return {}; // not asked here: callers keep the toolkit's sizes times the scale
}

} // namespace platform
