#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// What a left press on the camera window does, by where it lands.
enum class CameraOperation {
    None = 0,
    Move = 1,
    ResizeTopLeft = 2,
    ResizeTopRight = 3,
    ResizeBottomLeft = 4,
    ResizeBottomRight = 5,
    ResizeLeft = 6,
    ResizeRight = 7,
    ResizeTop = 8,
    ResizeBottom = 9,
};

namespace cameradrag {

inline constexpr int kGrabMargin = 10;

// Corners (10 x 10), then the left, right, top and bottom bands, else Move.
CameraOperation hitTest(const QPoint &position, const QSize &size);
Qt::CursorShape cursorFor(CameraOperation operation);

// The window's geometry while dragging: start is the geometry at the press, delta
// the cursor's movement since, aspect the camera's width / height. Resizing keeps
// the aspect ratio (corners follow the horizontal movement only) and never goes
// below minimumWidth.
QRect dragGeometry(CameraOperation operation, const QRect &start, const QPoint &delta, float aspect,
                   int minimumWidth);

} // namespace cameradrag
