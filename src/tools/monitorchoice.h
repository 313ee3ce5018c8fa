#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QScreen;

// Which monitor a full-screen recording or screenshot takes, and which monitor
// an area lies on. A monitor is remembered by its name and place, which stay
// the same across restarts while the desktop keeps its shape.
namespace monitorchoice {

// "MonB 1280x720+1920+0" (logical geometry).
QString key(const QScreen *screen);

// The screen the key names; the primary when it is not there (unplugged, moved).
QScreen *screenFor(const QString &key);

// The screen of that name (as the system calls the monitor), or null.
QScreen *screenNamed(const QString &name);

// The screens the area (logical) overlaps, in the toolkit's order.
QList<QScreen *> screensUnder(const QRect &area);

// The screen holding the area: the one it overlaps most, the primary where it
// overlaps none.
QScreen *screenHolding(const QRect &area);

// The screen's area in its own physical pixels, as the capture counts them.
// Each screen keeps its top-left in pixels and scales from there (with mixed
// scales a ratio applied from the desktop's origin lands on another monitor).
QRect physicalGeometry(const QScreen *screen);

// The screen whose physical area holds the point; the primary where none does.
QScreen *screenAtPhysical(const QPoint &point);

// A physical rectangle (a picked window) in the logical coordinates of the
// screen that holds its top-left.
QRect logicalFromPhysical(const QRect &physical);

} // namespace monitorchoice
