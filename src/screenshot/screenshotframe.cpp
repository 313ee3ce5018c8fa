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

QPoint toolbarPosition(const QRect &frame, int toolbarWidth, bool fullScreen)
{
    if (fullScreen)
        return QPoint(frame.topRight().x() - 4 - toolbarWidth, frame.top() + 4);
    return QPoint(frame.bottomRight().x() - toolbarWidth, frame.bottom() + 2);
}

} // namespace screenshotframe
