#include "tools/framegeometry.h"

#include <algorithm>

namespace framegeometry {

DragOperation hitTest(QPoint p, QSize size, bool drawingMode)
{
    if (drawingMode)
        return Draw;
    const int w = size.width(), h = size.height(), b = grabBand;
    if (QRect(0, 0, b, b).contains(p))
        return ResizeTopLeft;
    if (QRect(w - b, 0, b, b).contains(p))
        return ResizeTopRight;
    if (QRect(0, h - b, b, b).contains(p))
        return ResizeBottomLeft;
    if (QRect(w - b, h - b, b, b).contains(p))
        return ResizeBottomRight;
    if (QRect(0, b, b, h - 2 * b).contains(p))
        return ResizeLeft;
    if (QRect(w - b, b, b, h - 2 * b).contains(p))
        return ResizeRight;
    if (QRect(b, 0, w - 2 * b, b).contains(p))
        return ResizeTop;
    if (QRect(b, h - b, w - 2 * b, b).contains(p))
        return ResizeBottom;
    return Move;
}

Qt::CursorShape cursorFor(DragOperation operation)
{
    switch (operation) {
    case Draw: return Qt::CrossCursor;
    case ResizeTopLeft:
    case ResizeBottomRight: return Qt::SizeFDiagCursor;
    case ResizeTopRight:
    case ResizeBottomLeft: return Qt::SizeBDiagCursor;
    case ResizeLeft:
    case ResizeRight: return Qt::SizeHorCursor;
    case ResizeTop:
    case ResizeBottom: return Qt::SizeVerCursor;
    case Move: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

bool isResize(DragOperation operation)
{
    return operation >= ResizeTopLeft && operation <= ResizeBottom;
}

QRect resized(DragOperation op, const QRect &s, QPoint delta, bool locked, QSize minimum)
{
    QRect r = s;
    const double aspect = double(s.width()) / double(s.height());
    // The locked edge drags move the two sides across by half the change each.
    auto spreadHeight = [&](int height) {
        const int d = (height - s.height()) / 2;
        r.setTop(s.top() - d);
        r.setBottom(s.bottom() + d);
    };
    auto spreadWidth = [&](int width) {
        const int d = (width - s.width()) / 2;
        r.setLeft(s.left() - d);
        r.setRight(s.right() + d);
    };
    switch (op) {
    case ResizeTopLeft:
        r.setTopLeft(s.topLeft() + delta);
        if (locked)
            r.setTop(s.bottom() - int((s.right() - r.left()) / aspect));
        break;
    case ResizeTopRight:
        r.setTopRight(s.topRight() + delta);
        if (locked)
            r.setTop(s.bottom() - int((r.right() - s.left()) / aspect));
        break;
    case ResizeBottomLeft:
        r.setBottomLeft(s.bottomLeft() + delta);
        if (locked)
            r.setBottom(s.top() + int((s.right() - r.left()) / aspect));
        break;
    case ResizeBottomRight:
        r.setBottomRight(s.bottomRight() + delta);
        if (locked)
            r.setBottom(s.top() + int((r.right() - s.left()) / aspect));
        break;
    case ResizeLeft:
        r.setLeft(s.left() + delta.x());
        if (locked)
            spreadHeight(int((s.right() - r.left()) / aspect));
        break;
    case ResizeRight:
        r.setRight(s.right() + delta.x());
        if (locked)
            spreadHeight(int((r.right() - s.left()) / aspect));
        break;
    case ResizeTop:
        r.setTop(s.top() + delta.y());
        if (locked)
            spreadWidth(int((s.bottom() - r.top()) * aspect));
        break;
    case ResizeBottom:
        r.setBottom(s.bottom() + delta.y());
        if (locked)
            spreadWidth(int((r.bottom() - s.top()) * aspect));
        break;
    default:
        return s;
    }

    if (r.width() < minimum.width()) {
        if (op == ResizeLeft || op == ResizeTopLeft || op == ResizeBottomLeft)
            r.setLeft(r.right() - minimum.width());
        else if (op == ResizeRight || op == ResizeTopRight || op == ResizeBottomRight)
            r.setRight(r.left() + minimum.width());
    }
    if (r.height() < minimum.height()) {
        if (op == ResizeTop || op == ResizeTopLeft || op == ResizeTopRight)
            r.setTop(r.bottom() - minimum.height());
        else if (op == ResizeBottom || op == ResizeBottomLeft || op == ResizeBottomRight)
            r.setBottom(r.top() + minimum.height());
    }
    return r;
}

QPoint moved(const QRect &s, QPoint delta, const QRect &available, int barHeight)
{
    const QPoint p = s.topLeft() + delta;
    const int x = std::max(available.left(), std::min(available.right() - s.width(), p.x()));
    const int y = std::max(available.top(), std::min(available.bottom() + barHeight - s.height(), p.y()));
    return QPoint(x, y);
}

QPoint barDragged(QPoint wanted, int frameWidth, const QRect &available)
{
    return QPoint(std::max(available.left(), std::min(available.right() - frameWidth, wanted.x())), wanted.y());
}

QPoint barPosition(const QRect &area, QSize bar, const QRect &screen, Qt::Alignment side, int gap, int inset)
{
    const int w = bar.width(), h = bar.height();
    const int above = area.top() - gap - h;
    const int below = area.bottom() + 1 + gap;
    const bool roomAbove = above >= screen.top();
    const bool roomBelow = below + h - 1 <= screen.bottom();
    const bool wantsTop = side & Qt::AlignTop;
    const bool rightAligned = side & Qt::AlignRight;

    int x = rightAligned ? area.right() - w : area.left();
    int y;
    if (wantsTop ? roomAbove : roomBelow) {
        y = wantsTop ? above : below;
    } else if (wantsTop ? roomBelow : roomAbove) {
        y = wantsTop ? below : above;
    } else {
        // Inside the edge of the part of the area that is on the screen.
        y = wantsTop ? std::max(area.top(), screen.top()) + inset
                     : std::min(area.bottom(), screen.bottom()) + 1 - inset - h;
        if (w + inset <= area.width())
            x += rightAligned ? -inset : inset;
    }
    x = std::max(screen.left(), std::min(screen.right() + 1 - w, x));
    y = std::max(screen.top(), std::min(screen.bottom() + 1 - h, y));
    return QPoint(x, y);
}

} // namespace framegeometry
