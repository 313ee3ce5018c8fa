#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The screenshot frame's mouse maths, apart from the widget: which operation a
// press starts, how a drag resizes the frame, where the toolbar goes.
namespace framegeometry {

enum class Operation {
    None = 0,
    ResizeTopLeft,
    ResizeTopRight,
    ResizeBottomLeft,
    ResizeBottomRight,
    ResizeLeft,
    ResizeRight,
    ResizeTop,
    ResizeBottom,
    Draw,
};

// Width of the grab bands along the edges; the corners are squares of that size.
inline constexpr int kBand = 10;

// The operation a press at point (widget coordinates) of a frame of this size starts.
Operation hitTest(QPoint point, QSize size, bool drawingMode);

// The frame's geometry after a drag by delta that began with the frame at start.
// A frame that would become narrower or lower than minimum keeps its fixed edge
// and stops one pixel beyond the minimum (the moving edge at fixed + minimum).
QRect resized(Operation operation, const QRect &start, QPoint delta, QSize minimum);

// Top-left of the toolbar: inside the frame at its top-right corner for a
// full-screen frame, otherwise right-aligned just below the frame.
QPoint toolbarPosition(const QRect &frame, int toolbarWidth, bool fullScreen);

} // namespace framegeometry
