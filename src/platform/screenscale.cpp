#include "platform/screenscale.h"

#include <cmath>

namespace platform::screenscale {

namespace {

int roundHalfAway(double value)
{
    return int(std::lround(value));
}

} // namespace

QRect physicalGeometry(const Screen &screen)
{
    const QRect &g = screen.geometry;
    return QRect(g.topLeft(), QSize(roundHalfAway(g.width() * screen.dpr), roundHalfAway(g.height() * screen.dpr)));
}

int screenAtPhysical(const QList<Screen> &screens, QPoint physical)
{
    for (int i = 0; i < screens.size(); ++i)
        if (physicalGeometry(screens[i]).contains(physical))
            return i;
    return -1;
}

GrabRequest grabRequest(const QList<Screen> &screens, const QRect &physical)
{
    GrabRequest request;
    if (physical.isEmpty())
        return request;
    request.screen = screenAtPhysical(screens, physical.topLeft());
    if (request.screen < 0)
        return request;
    const qreal r = screens[request.screen].dpr;
    const QPoint from = physical.topLeft() - screens[request.screen].geometry.topLeft();
    // Start at or before the area (a rounded-down start never rounds past it),
    // and reach at least half a pixel past its end (the size is rounded too).
    const int x = int(std::floor(from.x() / r));
    const int y = int(std::floor(from.y() / r));
    const QPoint native(qRound(x * r), qRound(y * r));
    const int width = int(std::ceil((from.x() + physical.width() - native.x() + 0.5) / r));
    const int height = int(std::ceil((from.y() + physical.height() - native.y() + 0.5) / r));
    request.logical = QRect(x, y, width, height);
    request.offset = from - native;
    return request;
}

} // namespace platform::screenscale
