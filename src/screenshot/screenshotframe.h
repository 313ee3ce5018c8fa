#pragma once

#include "tools/framegeometry.h"

#include <QPoint>
#include <QRect>
#include <QSize>

// The screenshot frame's mouse maths, apart from the widget. The frame shares
// the recording frame's bands and resizing (never ratio-locked), but its inside
// does nothing: it is moved by its toolbar only.
namespace screenshotframe {

using Operation = framegeometry::DragOperation;

// The operation a press at point (widget coordinates) of a frame of this size starts.
Operation hitTest(QPoint point, QSize size, bool drawingMode);

// The frame's geometry after a drag by delta that began with the frame at start.
QRect resized(Operation operation, const QRect &start, QPoint delta, QSize minimum);

// Top-left of the toolbar: inside the frame at its top-right corner for a
// full-screen frame, otherwise right-aligned just below the frame, or where
// framegeometry::barPosition finds room on `screen`.
QPoint toolbarPosition(const QRect &frame, QSize toolbar, bool fullScreen, const QRect &screen);

} // namespace screenshotframe
