#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Conversions between the system's physical pixels and the toolkit's logical
// ones, and the placement of a frame of a given recorded size.
namespace screenarea {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
int roundHalfAway(double value);

// A rectangle in physical pixels as logical pixels: each of x, y, width and
// height divided by dpr and rounded, halves away from zero.
QRect logicalFromPhysical(const QRect &physical, qreal dpr);

// A rectangle in logical pixels as physical pixels, clipped to `bounds` (the
// screen's physical area): the top-left corner rounded as the toolkit places
// windows, the size truncated toward zero, so a drag over 300..899 physical at
// 1.5 comes back as those 600 pixels and a full 1707-wide screen as 2560, never
// one pixel past the screen.
QRect physicalFromLogical(const QRect &logical, qreal dpr, const QRect &bounds);

// Physical pixels to crop off for `logical` pixels from the screen's left or
// top edge to the area: a fractional pixel is cropped too, so the recording never takes
// the row the frame's border shares with the area's edge (1.5 x 101 = 151.5,
// and the frame's border, placed at whole pixels, covers pixel 151).
int cropFromLogical(double logical, qreal dpr);

// A preset's size on a monitor of `bounds` physical pixels: as it is where it
// fits, else the largest size of its ratio that does, in even pixels (the
// encoder's), so a 1920x1080 preset on a 1280x720 monitor is 1280x720.
QSize fittedSize(QSize preset, QSize bounds);

// A frame centred on the screen around an area of `physicalSize` pixels.
struct CentredFrame
{
    QRect frame;         // the frame window, border included (logical)
    QPoint areaTopLeft;  // first pixel inside the border
    QPoint areaPastEnd;  // one past the area's last pixel
};
CentredFrame centredFrame(QSize physicalSize, QSize screenLogical, qreal dpr, int border);

} // namespace screenarea
