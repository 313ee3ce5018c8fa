#include "screenshotframe.h"

namespace screenshotframe {

namespace {

// Start of a span of `length` kept within [low, high]; at `low` when it cannot fit.
int clampedStart(int start, int length, int low, int high)
{
    return qMax(low, qMin(start, high - length + 1));
}

} // namespace

Operation hitTest(QPoint point, QSize size, bool drawingMode)
{
    return framegeometry::hitTest(point, size, drawingMode);
}

QRect moved(const QRect &start, QPoint delta, const QRect &desktop)
{
    const QRect wanted = start.translated(delta);
    return QRect(QPoint(clampedStart(wanted.left(), wanted.width(), desktop.left(), desktop.right()),
                        clampedStart(wanted.top(), wanted.height(), desktop.top(), desktop.bottom())),
                 start.size());
}

QList<QRect> handles(QSize size)
{
    constexpr int side = 8;
    const int right = size.width() - side, bottom = size.height() - side;
    const int middleX = right / 2, middleY = bottom / 2;
    QList<QRect> all;
    for (const QPoint at : {QPoint(0, 0), QPoint(middleX, 0), QPoint(right, 0), QPoint(right, middleY),
                            QPoint(right, bottom), QPoint(middleX, bottom), QPoint(0, bottom), QPoint(0, middleY)})
        all.append(QRect(at, QSize(side, side)));
    return all;
}

QPoint sizeLabelPosition(const QRect &frame, QSize label, const QRect &screen, const QRect &toolbar)
{
    constexpr int gap = 4;
    const auto onScreen = [&](QPoint at) {
        return QPoint(clampedStart(at.x(), label.width(), screen.left(), screen.right()),
                      clampedStart(at.y(), label.height(), screen.top(), screen.bottom()));
    };
    const QPoint above = onScreen(QPoint(frame.left(), frame.top() - gap - label.height()));
    if (above.y() + label.height() <= frame.top() && !QRect(above, label).intersects(toolbar))
        return above;
    // Inside, clear of the corner's handle.
    return onScreen(frame.topLeft() + QPoint(gap + 4, gap + 4));
}

QPoint magnifierPosition(QPoint pointer, QSize size, const QRect &screen)
{
    constexpr int offset = 24;
    int x = pointer.x() + offset, y = pointer.y() + offset;
    if (x + size.width() - 1 > screen.right())
        x = pointer.x() - offset - size.width();
    if (y + size.height() - 1 > screen.bottom())
        y = pointer.y() - offset - size.height();
    return QPoint(x, y);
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
