#include "tools/cameradrag.h"

namespace cameradrag {

namespace {
// Conversion toward zero, as the aspect formulas are defined.
int trunc(float value)
{
    return static_cast<int>(value);
}
} // namespace

CameraOperation hitTest(const QPoint &p, const QSize &size)
{
    const int w = size.width(), h = size.height(), m = kGrabMargin;
    if (QRect(0, 0, m, m).contains(p))
        return CameraOperation::ResizeTopLeft;
    if (QRect(w - m, 0, m, m).contains(p))
        return CameraOperation::ResizeTopRight;
    if (QRect(0, h - m, m, m).contains(p))
        return CameraOperation::ResizeBottomLeft;
    if (QRect(w - m, h - m, m, m).contains(p))
        return CameraOperation::ResizeBottomRight;
    if (QRect(0, m, m, h - 2 * m).contains(p))
        return CameraOperation::ResizeLeft;
    if (QRect(w - m, m, m, h - 2 * m).contains(p))
        return CameraOperation::ResizeRight;
    if (QRect(m, 0, w - 2 * m, m).contains(p))
        return CameraOperation::ResizeTop;
    if (QRect(m, h - m, w - 2 * m, m).contains(p))
        return CameraOperation::ResizeBottom;
    return CameraOperation::Move;
}

Qt::CursorShape cursorFor(CameraOperation operation)
{
    switch (operation) {
    case CameraOperation::ResizeTopLeft:
    case CameraOperation::ResizeBottomRight:
        return Qt::SizeFDiagCursor;
    case CameraOperation::ResizeTopRight:
    case CameraOperation::ResizeBottomLeft:
        return Qt::SizeBDiagCursor;
    case CameraOperation::ResizeLeft:
    case CameraOperation::ResizeRight:
        return Qt::SizeHorCursor;
    case CameraOperation::ResizeTop:
    case CameraOperation::ResizeBottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect dragGeometry(CameraOperation operation, const QRect &s, const QPoint &delta, float a, int minimumWidth)
{
    QRect r = s;
    switch (operation) {
    case CameraOperation::None:
        return r;
    case CameraOperation::Move:
        r.moveTopLeft(s.topLeft() + delta);
        break;
    case CameraOperation::ResizeTopLeft: {
        const int x = s.left() + delta.x();
        r.setTopLeft(QPoint(x, s.bottom() - trunc(float(s.right() - x) / a)));
        break;
    }
    case CameraOperation::ResizeTopRight: {
        const int x = s.right() + delta.x();
        r.setTopRight(QPoint(x, s.bottom() - trunc(float(x - s.left()) / a)));
        break;
    }
    case CameraOperation::ResizeBottomLeft: {
        const int x = s.left() + delta.x();
        r.setBottomLeft(QPoint(x, s.top() + trunc(float(s.right() - x) / a)));
        break;
    }
    case CameraOperation::ResizeBottomRight: {
        const int x = s.right() + delta.x();
        r.setBottomRight(QPoint(x, s.top() + trunc(float(x - s.left()) / a)));
        break;
    }
    case CameraOperation::ResizeLeft:
    case CameraOperation::ResizeRight: {
        int w;
        if (operation == CameraOperation::ResizeLeft) {
            w = s.right() - delta.x() - s.left();
            r.setLeft(s.right() - w);
        } else {
            w = s.width() + delta.x();
            r.setRight(s.left() + w);
        }
        const int h = trunc(float(w) / a);
        const int d = (h - r.height()) / 2;
        r.setTop(r.top() - d);
        r.setBottom(r.bottom() + d);
        break;
    }
    case CameraOperation::ResizeTop:
    case CameraOperation::ResizeBottom: {
        int h;
        if (operation == CameraOperation::ResizeTop) {
            h = s.bottom() - delta.y() - s.top();
            r.setTop(s.bottom() - h);
        } else {
            h = s.height() + delta.y();
            r.setBottom(s.top() + h);
        }
        const int w = trunc(float(h) * a);
        const int d = (w - r.width()) / 2;
        r.setLeft(r.left() - d);
        r.setRight(r.right() + d);
        break;
    }
    }

    if (r.width() < minimumWidth) {
        const int m = minimumWidth;
        const int mh = trunc(float(m) / a);
        const bool fromLeft = operation == CameraOperation::ResizeTopLeft ||
                              operation == CameraOperation::ResizeBottomLeft || operation == CameraOperation::ResizeLeft;
        if (fromLeft)
            r.setLeft(r.right() - m);
        else
            r.setRight(r.left() + m);
        const bool fromTop = operation == CameraOperation::ResizeTop || operation == CameraOperation::ResizeTopLeft ||
                             operation == CameraOperation::ResizeTopRight;
        if (fromTop)
            r.setTop(r.bottom() - mh);
        else
            r.setBottom(r.top() + mh);
    }
    return r;
}

} // namespace cameradrag
