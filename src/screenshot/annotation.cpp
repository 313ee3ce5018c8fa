#include "screenshot/annotation.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>

namespace annotation {

namespace {

QPen linePen(const QColor &colour, qreal width, Qt::PenCapStyle cap = Qt::RoundCap)
{
    return QPen(colour, width, Qt::SolidLine, cap, Qt::RoundJoin);
}

qreal arrowHeadLength(int width)
{
    return 4.0 * width + 8;
}

// The head's three corners: the tip at the end of the drag.
QPolygonF arrowHead(const QLineF &line, int width)
{
    const qreal length = arrowHeadLength(width);
    QLineF back(line.p2(), line.p1());
    back.setLength(length);
    const QPointF base = back.p2();
    QLineF side = back.normalVector();
    side.setLength(length / 2);
    const QPointF offset = side.p2() - side.p1();
    return QPolygonF({line.p2(), base + offset, base - offset});
}

bool isPixelTool(Tool tool)
{
    return tool == Tool::Pixelate || tool == Tool::Blur;
}

// The average colour of a block, alpha included.
QRgb average(const QImage &image, const QRect &block)
{
    quint64 r = 0, g = 0, b = 0, a = 0;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = block.left(); x <= block.right(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    const quint64 n = quint64(block.width()) * block.height();
    return qRgba(int(r / n), int(g / n), int(b / n), int(a / n));
}

} // namespace

bool isFreehand(Tool tool)
{
    return tool == Tool::Pen || tool == Tool::Marker;
}

bool isComplete(const Shape &shape)
{
    switch (shape.tool) {
    case Tool::Pen:
    case Tool::Marker: return shape.points.size() > 1;
    case Tool::Counter: return !shape.points.isEmpty();
    case Tool::Text: return !shape.points.isEmpty() && !shape.text.trimmed().isEmpty();
    case Tool::Line:
    case Tool::Arrow: return shape.points.size() > 1 && shape.start() != shape.end();
    default: {
        const QRectF r = shape.dragRect();
        return shape.points.size() > 1 && r.width() >= 1 && r.height() >= 1;
    }
    }
}

qreal counterDiameter(int width)
{
    return 2.0 * width + 18;
}

int markerWidth(int width)
{
    return qMax(12, 4 * width);
}

QColor markerColour(const QColor &colour)
{
    QColor see(colour);
    see.setAlpha(110);
    return see;
}

QFont textFont(int width)
{
    QFont font;
    font.setPixelSize(8 + 4 * width);
    return font;
}

int pixelBlock(qreal scale)
{
    return qMax(2, qRound(10 * scale));
}

QPainterPath outline(const Shape &shape)
{
    QPainterPath path;
    qreal width = shape.width;
    switch (shape.tool) {
    case Tool::Pen:
    case Tool::Marker:
        path.addPolygon(shape.points);
        if (shape.tool == Tool::Marker)
            width = markerWidth(shape.width);
        break;
    case Tool::Line: path.addPolygon(QPolygonF({shape.start(), shape.end()})); break;
    case Tool::Arrow:
        path.addPolygon(QPolygonF({shape.start(), shape.end()}));
        path.addPolygon(arrowHead(QLineF(shape.start(), shape.end()), shape.width));
        break;
    case Tool::Rectangle: path.addRect(shape.dragRect()); break;
    case Tool::Ellipse: path.addEllipse(shape.dragRect()); break;
    case Tool::Counter: {
        const qreal d = counterDiameter(shape.width);
        QPainterPath disc;
        disc.addEllipse(shape.start(), d / 2, d / 2);
        return disc;
    }
    case Tool::Text: {
        QPainterPath area;
        area.addRect(QRectF(shape.start(), QFontMetricsF(textFont(shape.width)).size(0, shape.text)));
        return area;
    }
    case Tool::Pixelate:
    case Tool::Blur: {
        QPainterPath area;
        area.addRect(shape.dragRect());
        return area;
    }
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width + 2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

void paint(QPainter &painter, const Shape &shape)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    switch (shape.tool) {
    case Tool::Pen:
        painter.setPen(linePen(shape.colour, shape.width));
        painter.drawPolyline(shape.points);
        break;
    case Tool::Marker:
        // One path: where it crosses itself it is no darker.
        painter.setPen(linePen(markerColour(shape.colour), markerWidth(shape.width), Qt::FlatCap));
        painter.drawPolyline(shape.points);
        break;
    case Tool::Line:
        painter.setPen(linePen(shape.colour, shape.width));
        painter.drawLine(shape.start(), shape.end());
        break;
    case Tool::Arrow: {
        const QLineF line(shape.start(), shape.end());
        const QPolygonF head = arrowHead(line, shape.width);
        // The shaft stops inside the head, so its round end does not show past the tip.
        QLineF shaft(line);
        shaft.setLength(qMax<qreal>(0, line.length() - arrowHeadLength(shape.width) / 2));
        painter.setPen(linePen(shape.colour, shape.width, Qt::FlatCap));
        if (shaft.length() > 0)
            painter.drawLine(shaft);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shape.colour);
        painter.drawPolygon(head);
        break;
    }
    case Tool::Rectangle:
        painter.setPen(QPen(shape.colour, shape.width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(shape.dragRect());
        break;
    case Tool::Ellipse:
        painter.setPen(linePen(shape.colour, shape.width));
        painter.drawEllipse(shape.dragRect());
        break;
    case Tool::Counter: {
        const qreal d = counterDiameter(shape.width);
        const QRectF disc(shape.start() - QPointF(d / 2, d / 2), QSizeF(d, d));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shape.colour);
        painter.drawEllipse(disc);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(6, qRound(d * 0.55)));
        painter.setFont(font);
        painter.setPen(shape.colour.lightnessF() > 0.6 ? Qt::black : Qt::white);
        painter.drawText(disc, Qt::AlignCenter, QString::number(shape.number));
        break;
    }
    case Tool::Text:
        painter.setPen(shape.colour);
        painter.setFont(textFont(shape.width));
        painter.drawText(QRectF(shape.start(), QSizeF(1e5, 1e5)), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                         shape.text);
        break;
    case Tool::Pixelate:
    case Tool::Blur:
        // The window has no picture of the screen below it; the file gets the real thing.
        painter.setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
        painter.setBrush(QColor(128, 128, 128, 220));
        painter.drawRect(shape.dragRect());
        painter.setBrush(QBrush(QColor(200, 200, 200), Qt::DiagCrossPattern));
        painter.drawRect(shape.dragRect());
        break;
    }
    painter.restore();
}

void hidePixels(QImage &picture, const QRect &wanted, Tool tool, int block)
{
    if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32
        && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture.convertTo(QImage::Format_ARGB32);
    const QRect area = wanted & picture.rect();
    if (area.isEmpty() || block < 1)
        return;
    const int columns = (area.width() + block - 1) / block;
    const int rows = (area.height() + block - 1) / block;
    QImage coarse(columns, rows, picture.format());
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRect cell = QRect(area.left() + column * block, area.top() + row * block, block, block) & area;
            coarse.setPixel(column, row, average(picture, cell));
        }
    }
    QImage replacement;
    if (tool == Tool::Pixelate) {
        replacement = coarse.scaled(columns * block, rows * block, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else {
        // Coarser still, then blended smoothly: nothing finer than the averages is left.
        const QImage coarser = coarse.scaled(qMax(1, columns / 2), qMax(1, rows / 2), Qt::IgnoreAspectRatio,
                                             Qt::SmoothTransformation);
        replacement = coarser.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    for (int y = 0; y < area.height(); ++y) {
        const QRgb *from = reinterpret_cast<const QRgb *>(replacement.constScanLine(y));
        QRgb *to = reinterpret_cast<QRgb *>(picture.scanLine(area.top() + y)) + area.left();
        std::copy(from, from + area.width(), to);
    }
}

void paintOnto(QImage &picture, const QTransform &toPicture, const QList<Shape> &shapes)
{
    const int block = pixelBlock(toPicture.m11());
    for (const Shape &shape : shapes) {
        if (isPixelTool(shape.tool)) {
            hidePixels(picture, toPicture.mapRect(shape.dragRect()).toAlignedRect(), shape.tool, block);
            continue;
        }
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setTransform(toPicture);
        paint(painter, shape);
    }
}

void History::add(const Shape &shape)
{
    undoStack.append(current);
    redoStack.clear();
    current.append(shape);
}

void History::clear()
{
    if (current.isEmpty())
        return;
    undoStack.append(current);
    redoStack.clear();
    current.clear();
}

bool History::undo()
{
    if (undoStack.isEmpty())
        return false;
    redoStack.append(current);
    current = undoStack.takeLast();
    return true;
}

bool History::redo()
{
    if (redoStack.isEmpty())
        return false;
    undoStack.append(current);
    current = redoStack.takeLast();
    return true;
}

int History::nextNumber() const
{
    int highest = 0;
    for (const Shape &shape : current) {
        if (shape.tool == Tool::Counter)
            highest = qMax(highest, shape.number);
    }
    return highest + 1;
}

} // namespace annotation
