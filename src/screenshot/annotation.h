#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

class QImage;
class QPainter;
class QTransform;
class QRect;

// The shapes a user draws over a screenshot, as plain values: the window shows
// them and the saved picture gets them, both through paint() below.
namespace annotation {

enum class Tool {
    Pen,
    Line,
    Arrow,
    Rectangle,
    Ellipse,
    Marker,
    Counter,
    Pixelate,
    Blur,
    Text,
};

struct Shape
{
    Tool tool = Tool::Pen;
    QColor colour = Qt::red;
    int width = 3;
    // The pen's and the marker's path; every other tool uses the first and the
    // last point (a drag), the counter only the first (a click).
    QPolygonF points;
    int number = 0; // the counter's
    QString text;   // the text tool's, written from the first point down

    QPointF start() const { return points.isEmpty() ? QPointF() : points.first(); }
    QPointF end() const { return points.isEmpty() ? QPointF() : points.last(); }
    QRectF dragRect() const { return QRectF(start(), end()).normalized(); }
};

// Whether a finished drag or click makes a shape worth keeping.
bool isComplete(const Shape &shape);
// Tools that follow the whole path of the pointer, not just its two ends.
bool isFreehand(Tool tool);
// The counter's disc size for a width.
qreal counterDiameter(int width);
// The marker's stroke for a width: broad and see-through.
int markerWidth(int width);
QColor markerColour(const QColor &colour);
// The text tool's font for a width: the width choice is its size.
QFont textFont(int width);
// Side of the squares a pixelated area is made of, in the picture's pixels.
int pixelBlock(qreal scale);

// What the shape covers in logical pixels (its stroke included): the window
// takes the mouse there when it is not being drawn on.
QPainterPath outline(const Shape &shape);

// Paints the shapes, drawn in logical pixels, onto a picture in its own pixels
// (`toPicture` maps the one to the other). Pixelate and blur are worked out
// from the picture's pixels and replace them.
void paintOnto(QImage &picture, const QTransform &toPicture, const QList<Shape> &shapes);

// Paints one shape with `painter` (already mapping logical pixels). Pixelate
// and blur, which need the pixels below, show as a covered area.
void paint(QPainter &painter, const Shape &shape);
// Replaces the pixels of `area` (the picture's pixels) by squares of their
// average (pixelate) or a smooth blend of coarser averages (blur): what was
// there cannot be read back, only the averages.
void hidePixels(QImage &picture, const QRect &area, Tool tool, int block);

// The shapes in order, with their undo and redo. Clear is a step of its own.
class History
{
public:
    const QList<Shape> &shapes() const { return current; }
    bool canUndo() const { return !undoStack.isEmpty(); }
    bool canRedo() const { return !redoStack.isEmpty(); }
    void add(const Shape &shape);
    void clear();
    bool undo();
    bool redo();
    // The number the next counter click gets: one past the highest in sight.
    int nextNumber() const;

private:
    QList<Shape> current;
    QList<QList<Shape>> undoStack;
    QList<QList<Shape>> redoStack;
};

} // namespace annotation
