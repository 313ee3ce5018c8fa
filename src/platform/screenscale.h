#pragma once

// Screens of different scales side by side. The toolkit keeps each screen's
// top-left corner where the system has it and scales only its size, so a
// screen's physical area starts at its logical top-left and is its logical
// size times its ratio; a physical point must be looked up in those areas
// (the logical geometries leave gaps and overlaps beside a scaled screen).

#include <QList>
#include <QPoint>
#include <QRect>

namespace platform::screenscale {

struct Screen
{
    QRect geometry; // logical, as QScreen::geometry()
    qreal dpr = 1.0;
};

// The screen's area in physical pixels, each far edge rounded.
QRect physicalGeometry(const Screen &screen);
// The index of the screen whose physical area holds the point, -1 for none.
int screenAtPhysical(const QList<Screen> &screens, QPoint physical);

// What to ask QScreen::grabWindow(0, x, y, w, h) of screen `screen` for, so
// that the physical area is inside the picture it returns, and where the area
// starts in that picture. Qt 6 takes the position relative to the screen and
// rounds the scaled position and size each to the nearest pixel; a plain
// division truncates at 125, 150 and 175 % and loses the last row and column.
struct GrabRequest
{
    int screen = -1; // the screen holding the area's top-left; -1: none
    QRect logical;
    QPoint offset;
};
GrabRequest grabRequest(const QList<Screen> &screens, const QRect &physical);

} // namespace platform::screenscale
