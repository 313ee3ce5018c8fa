#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

// The recording frame's mouse maths, apart from the widget: which operation a
// press starts, and what a drag does to the frame's geometry. Logical pixels.
namespace framegeometry {

enum DragOperation {
    None = 0,
    Draw,
    ResizeTopLeft,
    ResizeTopRight,
    ResizeBottomLeft,
    ResizeBottomRight,
    ResizeLeft,
    ResizeRight,
    ResizeTop,
    ResizeBottom,
    Move,
};

constexpr int grabBand = 10; // wider than the 4 px border

// The operation a press at `point` (widget coordinates) starts.
DragOperation hitTest(QPoint point, QSize size, bool drawingMode);
Qt::CursorShape cursorFor(DragOperation operation);
bool isResize(DragOperation operation);

// The frame after a resize drag by `delta` from `start`; with `ratioLocked`
// the aspect ratio of `start` is kept. Never smaller than `minimum` (one
// pixel more, with QRect's inclusive right and bottom edges).
QRect resized(DragOperation operation, const QRect &start, QPoint delta, bool ratioLocked, QSize minimum);

// The frame's top-left after a move drag: kept inside `available`
// horizontally, and vertically allowed `barHeight` below it.
QPoint moved(const QRect &start, QPoint delta, const QRect &available, int barHeight);

// The frame's top-left while it is dragged by its button bar to `wanted`:
// kept inside `available` horizontally, free vertically.
QPoint barDragged(QPoint wanted, int frameWidth, const QRect &available);

// Where a frame's button bar goes. `side` says which edge of `area` it wants
// (Qt::AlignTop or Qt::AlignBottom, outside the area, `gap` pixels off) and
// which edge it lines up with (Qt::AlignLeft or Qt::AlignRight). Where that
// side has no room on `screen` it takes the other one; where neither has, it
// lies inside the area's edge, `inset` pixels in (our bars are kept out of
// captures, so covering the area costs nothing). The bar always ends wholly
// on `screen` when it is no larger than it.
QPoint barPosition(const QRect &area, QSize bar, const QRect &screen, Qt::Alignment side, int gap, int inset);

} // namespace framegeometry
