#pragma once

#include "tools/framegeometry.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The screenshot frame's mouse maths, apart from the widget. The frame shares
// the recording frame's bands and resizing (never ratio-locked); its inside
// moves it while no tool is chosen, as its toolbar does.
namespace screenshotframe {

using Operation = framegeometry::DragOperation;

// The operation a press at point (widget coordinates) of a frame of this size starts.
Operation hitTest(QPoint point, QSize size, bool drawingMode);

// The frame after a drag of its inside by delta, kept within `desktop` (a
// frame larger than the desktop keeps the desktop's top-left).
QRect moved(const QRect &start, QPoint delta, const QRect &desktop);

// The handles on the corners and the middles of the edges (widget
// coordinates), each inside the band that resizes by it.
QList<QRect> handles(QSize size);

// Top-left of the size text: just above the frame's top-left corner, inside
// it where there is no room above or the toolbar is there; always wholly on `screen`.
QPoint sizeLabelPosition(const QRect &frame, QSize label, const QRect &screen, const QRect &toolbar);

// Top-left of the magnifier: below and right of the pointer, on the other
// side where the screen ends, never covering the pointer.
QPoint magnifierPosition(QPoint pointer, QSize size, const QRect &screen);

// The frame's geometry after a drag by delta that began with the frame at start.
QRect resized(Operation operation, const QRect &start, QPoint delta, QSize minimum);

// Top-left of the toolbar: inside the frame at its top-right corner for a
// full-screen frame, otherwise right-aligned just below the frame, or where
// framegeometry::barPosition finds room on `screen`.
QPoint toolbarPosition(const QRect &frame, QSize toolbar, bool fullScreen, const QRect &screen);

} // namespace screenshotframe
