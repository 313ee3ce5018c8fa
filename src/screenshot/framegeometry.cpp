#include "framegeometry.h"

namespace framegeometry {

Operation hitTest(QPoint p, QSize size, bool drawingMode)
{
    if (drawingMode)
        return Operation::Draw;
    const int w = size.width();
    const int h = size.height();
    const struct
    {
        QRect band;
        Operation operation;
    } bands[] = {
        {QRect(0, 0, kBand, kBand), Operation::ResizeTopLeft},
        {QRect(w - kBand, 0, kBand, kBand), Operation::ResizeTopRight},
        {QRect(0, h - kBand, kBand, kBand), Operation::ResizeBottomLeft},
        {QRect(w - kBand, h - kBand, kBand, kBand), Operation::ResizeBottomRight},
        {QRect(0, kBand, kBand, h - 2 * kBand), Operation::ResizeLeft},
        {QRect(w - kBand, kBand, kBand, h - 2 * kBand), Operation::ResizeRight},
        {QRect(kBand, 0, w - 2 * kBand, kBand), Operation::ResizeTop},
        {QRect(kBand, h - kBand, w - 2 * kBand, kBand), Operation::ResizeBottom},
    };
    for (const auto &each : bands) {
        if (each.band.contains(p))
            return each.operation;
    }
    return Operation::None;
}

QRect resized(Operation operation, const QRect &start, QPoint delta, QSize minimum)
{
    QRect r = start;
    switch (operation) {
    case Operation::ResizeTopLeft: r.setTopLeft(start.topLeft() + delta); break;
    case Operation::ResizeTopRight: r.setTopRight(start.topRight() + delta); break;
    case Operation::ResizeBottomLeft: r.setBottomLeft(start.bottomLeft() + delta); break;
    case Operation::ResizeBottomRight: r.setBottomRight(start.bottomRight() + delta); break;
    case Operation::ResizeLeft: r.setLeft(start.left() + delta.x()); break;
    case Operation::ResizeRight: r.setRight(start.right() + delta.x()); break;
    case Operation::ResizeTop: r.setTop(start.top() + delta.y()); break;
    case Operation::ResizeBottom: r.setBottom(start.bottom() + delta.y()); break;
    case Operation::None:
    case Operation::Draw: return start;
    }
    const bool movesLeft = operation == Operation::ResizeLeft || operation == Operation::ResizeTopLeft
        || operation == Operation::ResizeBottomLeft;
    const bool movesRight = operation == Operation::ResizeRight || operation == Operation::ResizeTopRight
        || operation == Operation::ResizeBottomRight;
    const bool movesTop = operation == Operation::ResizeTop || operation == Operation::ResizeTopLeft
        || operation == Operation::ResizeTopRight;
    const bool movesBottom = operation == Operation::ResizeBottom || operation == Operation::ResizeBottomLeft
        || operation == Operation::ResizeBottomRight;
    if (r.width() < minimum.width()) {
        if (movesLeft)
            r.setLeft(r.right() - minimum.width());
        else if (movesRight)
            r.setRight(r.left() + minimum.width());
    }
    if (r.height() < minimum.height()) {
        if (movesTop)
            r.setTop(r.bottom() - minimum.height());
        else if (movesBottom)
            r.setBottom(r.top() + minimum.height());
    }
    return r;
}

QPoint toolbarPosition(const QRect &frame, int toolbarWidth, bool fullScreen)
{
    if (fullScreen)
        return QPoint(frame.topRight().x() - 4 - toolbarWidth, frame.top() + 4);
    return QPoint(frame.bottomRight().x() - toolbarWidth, frame.bottom() + 2);
}

} // namespace framegeometry
