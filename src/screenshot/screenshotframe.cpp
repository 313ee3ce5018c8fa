#include "screenshotframe.h"

namespace screenshotframe {

Operation hitTest(QPoint point, QSize size, bool drawingMode)
{
    const Operation operation = framegeometry::hitTest(point, size, drawingMode);
    return operation == framegeometry::Move ? framegeometry::None : operation;
}

QRect resized(Operation operation, const QRect &start, QPoint delta, QSize minimum)
{
    if (!framegeometry::isResize(operation))
        return start;
    return framegeometry::resized(operation, start, delta, false, minimum);
}

QPoint toolbarPosition(const QRect &frame, QSize toolbar, bool fullScreen, const QRect &screen)
{
    constexpr int inset = 4;
    if (fullScreen) {
        // Inside, whatever room there is around the frame.
        const QRect room = frame.intersects(screen) ? frame.intersected(screen) : screen;
        return framegeometry::barPosition(frame, toolbar, room, Qt::AlignTop | Qt::AlignRight, 0, inset);
    }
    return framegeometry::barPosition(frame, toolbar, screen, Qt::AlignBottom | Qt::AlignRight, 1, inset);
}

} // namespace screenshotframe
