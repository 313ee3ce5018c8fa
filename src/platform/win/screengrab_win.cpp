#include "platform/screengrab.h"
#include "platform/screenscale.h"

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
    // From the screen under the area's top-left, with its own ratio.
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<screenscale::Screen> scales;
    for (const QScreen *each : screens)
        scales.append({each->geometry(), each->devicePixelRatio()});
    const screenscale::GrabRequest request = screenscale::grabRequest(scales, area);
    if (request.screen < 0)
        return {};
    const QRect &logical = request.logical;
    const QImage grabbed =
        screens[request.screen]->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height()).toImage();
    return grabbed.copy(QRect(request.offset, area.size()) & grabbed.rect());
}

QRect monitorPixels(const QString &)
{
    return {}; // not asked here: callers keep the toolkit's sizes times the scale
}

} // namespace platform
