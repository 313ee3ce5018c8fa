#include "screenshot/annotationicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace annotationicons {

namespace {

// Icons drawn in place: undo, redo, copy, the colour and the width.
QIcon drawnIcon(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return QIcon(pixmap);
}

} // namespace


// A tool's button shows the tool's own shape, drawn by the same code as the picture's.
QIcon toolIcon(annotation::Tool tool, const QColor &colour)
{
    using annotation::Tool;
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    annotation::Shape shape;
    shape.tool = tool;
    shape.colour = colour;
    shape.width = 2;
    shape.number = 1;
    switch (tool) {
    case Tool::Pen: shape.points = QPolygonF({{3, 14}, {7, 8}, {11, 12}, {16, 5}}); break;
    case Tool::Marker:
        shape.width = 2;
        shape.points = QPolygonF({{2, 10}, {18, 10}});
        break;
    case Tool::Line: shape.points = QPolygonF({{3, 17}, {17, 3}}); break;
    case Tool::Arrow:
        shape.width = 1;
        shape.points = QPolygonF({{3, 17}, {17, 3}});
        break;
    case Tool::Counter:
        shape.width = 0;
        shape.points = QPolygonF({{10, 10}});
        break;
    case Tool::Text:
        shape.text = QStringLiteral("T");
        shape.points = QPolygonF({{5, 1}});
        break;
    default: shape.points = QPolygonF({{3, 5}, {17, 15}}); break;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (tool == Tool::Pixelate || tool == Tool::Blur) {
        // A chequer for pixelate, soft bands for blur.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                QColor cell(colour);
                cell.setAlpha(tool == Tool::Pixelate ? ((x + y) % 2 ? 90 : 255) : 255 - 50 * x);
                painter.fillRect(QRectF(2 + 4 * x, 4 + 4 * y, 4, 4), cell);
            }
        }
    } else {
        annotation::paint(painter, shape);
    }
    return QIcon(pixmap);
}

QIcon turnIcon(const QColor &colour, bool forward)
{
    return drawnIcon([&](QPainter &painter) {
        if (forward)
            painter.setTransform(QTransform(-1, 0, 0, 1, 20, 0));
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path(QPointF(5, 9));
        path.cubicTo(QPointF(9, 4), QPointF(17, 6), QPointF(15, 15));
        painter.drawPath(path);
        painter.drawPolyline(QPolygonF({{4, 4}, {5, 9}, {10, 9}}));
    });
}

QIcon copyIcon(const QColor &colour)
{
    return drawnIcon([&](QPainter &painter) {
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawRoundedRect(QRectF(7, 7, 9, 10), 1.5, 1.5);
        painter.drawPolyline(QPolygonF({{4, 13}, {4, 3.5}, {12, 3.5}}));
    });
}

QIcon saveAsIcon(const QColor &colour)
{
    return drawnIcon([&](QPainter &painter) {
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolygon(QPolygonF({{3, 16}, {3, 5}, {8, 5}, {10, 7}, {17, 7}, {17, 16}}));
        painter.drawPolyline(QPolygonF({{10, 9.5}, {10, 14}}));
        painter.drawPolyline(QPolygonF({{8, 12}, {10, 14}, {12, 12}}));
    });
}

QIcon colourIcon(const QColor &colour)
{
    return drawnIcon([&](QPainter &painter) {
        painter.setPen(QPen(kColour, 1));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(4, 4, 12, 12));
    });
}

QIcon widthIcon(int width, const QColor &colour)
{
    return drawnIcon([&](QPainter &painter) {
        painter.setPen(QPen(colour, qMin(width, 10), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5, 10), QPointF(15, 10));
    });
}

} // namespace annotationicons
