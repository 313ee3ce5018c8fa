#include "screenshot/annotation.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTransform>

using annotation::Shape;
using annotation::Tool;

Q_DECLARE_METATYPE(annotation::Tool)

namespace {

const QSize kLogical(200, 150);

QImage whitePicture(qreal scale)
{
    QImage picture(int(kLogical.width() * scale), int(kLogical.height() * scale), QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// Every pixel different from its neighbours, as text and faces are.
QImage busyPicture(qreal scale)
{
    QImage picture = whitePicture(scale);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * y * 7) % 256));
    }
    return picture;
}

QPoint at(QPointF logical, qreal scale)
{
    return QPoint(int(logical.x() * scale), int(logical.y() * scale));
}

bool nearColour(QRgb a, QRgb b, int slack)
{
    return qAbs(qRed(a) - qRed(b)) <= slack && qAbs(qGreen(a) - qGreen(b)) <= slack
        && qAbs(qBlue(a) - qBlue(b)) <= slack;
}

Shape shapeOf(Tool tool, const QPolygonF &points)
{
    Shape shape;
    shape.tool = tool;
    shape.points = points;
    shape.number = 1;
    return shape;
}

} // namespace

class TestAnnotation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each tool drawn red 3 px, as the user drew it in logical pixels, lands on
    // the picture's own pixels at both ratios.
    void toolsLandOnTheRightPixels_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QPolygonF>("drag");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QList<QPointF>>("painted");
        QTest::addColumn<QList<QPointF>>("untouched");
        const QColor red(255, 0, 0);
        const QColor marker(255, 145, 145); // red at 110 of 255 over white
        const QPolygonF across({{20, 50}, {100, 50}, {180, 50}});
        const QPolygonF straight({{20, 50}, {180, 50}});
        const QPolygonF box({{40, 30}, {160, 120}});
        for (const qreal scale : {1.0, 1.5}) {
            QTest::addRow("pen @%g", scale) << Tool::Pen << across << scale << red
                                            << QList<QPointF>{{60, 50}, {150, 50}} << QList<QPointF>{{60, 60}, {10, 50}};
            QTest::addRow("line @%g", scale) << Tool::Line << straight << scale << red
                                             << QList<QPointF>{{25, 50}, {175, 50}} << QList<QPointF>{{100, 56}, {165, 45}};
            // The head: wider than the shaft at its base, pointed at the end.
            QTest::addRow("arrow @%g", scale) << Tool::Arrow << straight << scale << red
                                              << QList<QPointF>{{60, 50}, {165, 45}, {165, 55}, {176, 50}}
                                              << QList<QPointF>{{165, 37}, {100, 56}, {184, 50}};
            QTest::addRow("rectangle @%g", scale) << Tool::Rectangle << box << scale << red
                                                  << QList<QPointF>{{40, 75}, {100, 30}, {160, 100}, {40, 30}}
                                                  << QList<QPointF>{{100, 75}, {35, 75}, {100, 125}};
            QTest::addRow("ellipse @%g", scale) << Tool::Ellipse << box << scale << red
                                                << QList<QPointF>{{100, 30}, {40, 75}, {160, 75}, {100, 120}}
                                                << QList<QPointF>{{100, 75}, {44, 34}, {156, 116}};
            QTest::addRow("marker @%g", scale) << Tool::Marker << across << scale << marker
                                               << QList<QPointF>{{60, 46}, {150, 54}} << QList<QPointF>{{60, 60}};
            // The disc left of its white number and around it.
            QTest::addRow("counter @%g", scale) << Tool::Counter << QPolygonF({{100, 75}}) << scale << red
                                                << QList<QPointF>{{91, 75}, {100, 65}, {109, 80}}
                                                << QList<QPointF>{{100, 90}, {85, 75}};
        }
    }

    void toolsLandOnTheRightPixels()
    {
        QFETCH(Tool, tool);
        QFETCH(QPolygonF, drag);
        QFETCH(qreal, scale);
        QFETCH(QColor, colour);
        QFETCH(QList<QPointF>, painted);
        QFETCH(QList<QPointF>, untouched);
        Shape shape = shapeOf(tool, drag);
        QVERIFY(annotation::isComplete(shape));
        QImage picture = whitePicture(scale);
        annotation::paintOnto(picture, QTransform::fromScale(scale, scale), {shape});
        for (const QPointF &point : painted) {
            const QRgb pixel = picture.pixel(at(point, scale));
            QVERIFY2(nearColour(pixel, colour.rgb(), 3), qPrintable(QStringLiteral("%1,%2 is %3")
                                                                  .arg(point.x()).arg(point.y())
                                                                  .arg(QColor(pixel).name())));
        }
        for (const QPointF &point : untouched) {
            const QRgb pixel = picture.pixel(at(point, scale));
            QVERIFY2(pixel == qRgb(255, 255, 255), qPrintable(QStringLiteral("%1,%2 is %3")
                                                                  .arg(point.x()).arg(point.y())
                                                                  .arg(QColor(pixel).name())));
        }
    }

    // Text is written from its point down and right, inside its outline, in its
    // colour, at both ratios; an empty text is no shape.
    void textLiesInItsOutline_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }

    void textLiesInItsOutline()
    {
        QFETCH(qreal, scale);
        Shape text = shapeOf(Tool::Text, QPolygonF({{40, 40}}));
        QVERIFY(!annotation::isComplete(text));
        text.text = QStringLiteral("Hello");
        QVERIFY(annotation::isComplete(text));
        QImage picture = whitePicture(scale);
        annotation::paintOnto(picture, QTransform::fromScale(scale, scale), {text});
        const QRect outline = QTransform::fromScale(scale, scale)
                                  .mapRect(annotation::outline(text).boundingRect())
                                  .toAlignedRect()
                                  .adjusted(-1, -1, 1, 1);
        QVERIFY(outline.width() > 30 * scale && outline.height() > 12 * scale);
        int red = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb pixel = picture.pixel(x, y);
                if (pixel == qRgb(255, 255, 255))
                    continue;
                QVERIFY2(outline.contains(x, y), qPrintable(QString("%1,%2").arg(x).arg(y)));
                QCOMPARE(qGreen(pixel), qBlue(pixel)); // red on white, antialiased
                red += nearColour(pixel, qRgb(255, 0, 0), 3);
            }
        }
        QVERIFY2(red > 20 * scale * scale, qPrintable(QString::number(red)));
    }

    // Pixelate and blur change the area well past noise, leave everything
    // around it as it was, and keep nothing finer than block averages: two
    // pictures that differ only inside one block give the same result.
    void hiddenAreasCannotBeReadBack_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<qreal>("scale");
        for (const qreal scale : {1.0, 1.5}) {
            QTest::addRow("pixelate @%g", scale) << Tool::Pixelate << scale;
            QTest::addRow("blur @%g", scale) << Tool::Blur << scale;
        }
    }

    void hiddenAreasCannotBeReadBack()
    {
        QFETCH(Tool, tool);
        QFETCH(qreal, scale);
        const Shape shape = shapeOf(tool, QPolygonF({{40, 30}, {160, 120}}));
        const QTransform toPicture = QTransform::fromScale(scale, scale);
        const QRect area = toPicture.mapRect(shape.dragRect()).toAlignedRect();
        const QImage original = busyPicture(scale);
        QImage hidden = original;
        annotation::paintOnto(hidden, toPicture, {shape});

        qint64 difference = 0;
        for (int y = 0; y < original.height(); ++y) {
            for (int x = 0; x < original.width(); ++x) {
                const QRgb a = original.pixel(x, y), b = hidden.pixel(x, y);
                if (!area.contains(x, y)) {
                    QCOMPARE(b, a);
                    continue;
                }
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        const double perPixel = double(difference) / (3.0 * area.width() * area.height());
        QVERIFY2(perPixel > 30, qPrintable(QString::number(perPixel)));

        QImage swapped = original;
        const QPoint first = area.topLeft(), second = area.topLeft() + QPoint(1, 1);
        swapped.setPixel(first, original.pixel(second));
        swapped.setPixel(second, original.pixel(first));
        QVERIFY(swapped != original);
        annotation::paintOnto(swapped, toPicture, {shape});
        QVERIFY(swapped == hidden);
    }

    // A pixelated area is squares of one colour each, the block's size.
    void pixelateMakesSquares()
    {
        const qreal scale = 1.5;
        const Shape shape = shapeOf(Tool::Pixelate, QPolygonF({{40, 30}, {160, 120}}));
        QImage picture = busyPicture(scale);
        annotation::paintOnto(picture, QTransform::fromScale(scale, scale), {shape});
        const int block = annotation::pixelBlock(scale);
        const QPoint origin(60, 45);
        for (int y = 0; y < block; ++y) {
            for (int x = 0; x < block; ++x)
                QCOMPARE(picture.pixel(origin + QPoint(x, y)), picture.pixel(origin));
        }
        QVERIFY(picture.pixel(origin) != picture.pixel(origin + QPoint(block, 0)));
    }

    // Undo and redo walk the steps back and forth; Clear is one step; a new
    // shape after an undo drops what could be redone.
    void undoRedoSequences_data()
    {
        QTest::addColumn<QString>("steps"); // a add, u undo, r redo, c clear
        QTest::addColumn<int>("shapes");
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<bool>("canRedo");
        QTest::newRow("nothing") << "" << 0 << false << false;
        QTest::newRow("undo with nothing") << "u" << 0 << false << false;
        QTest::newRow("two, undo one") << "aau" << 1 << true << true;
        QTest::newRow("undo all, redo all") << "aaauuurrr" << 3 << true << false;
        QTest::newRow("redo past the end") << "aurr" << 1 << true << false;
        QTest::newRow("new shape drops redo") << "aauua" << 1 << true << false;
        QTest::newRow("clear") << "aac" << 0 << true << false;
        QTest::newRow("clear undone") << "aacu" << 2 << true << true;
        QTest::newRow("clear of nothing is no step") << "cu" << 0 << false << false;
    }

    void undoRedoSequences()
    {
        QFETCH(QString, steps);
        annotation::History history;
        int added = 0;
        for (const QChar step : steps) {
            if (step == 'a') {
                Shape shape = shapeOf(Tool::Line, QPolygonF({{0, 0}, {10, 10}}));
                shape.width = ++added; // tells the shapes apart
                history.add(shape);
            } else if (step == 'u') {
                history.undo();
            } else if (step == 'r') {
                history.redo();
            } else {
                history.clear();
            }
        }
        QTEST(int(history.shapes().size()), "shapes");
        QTEST(history.canUndo(), "canUndo");
        QTEST(history.canRedo(), "canRedo");
        // In the order drawn.
        for (int i = 1; i < history.shapes().size(); ++i)
            QVERIFY(history.shapes().at(i - 1).width < history.shapes().at(i).width);
    }

    // Counters go 1, 2, 3; an undone counter's number is given again.
    void countersNumberOnEachClick()
    {
        annotation::History history;
        for (int expected : {1, 2, 3}) {
            QCOMPARE(history.nextNumber(), expected);
            Shape counter = shapeOf(Tool::Counter, QPolygonF({{10, 10}}));
            counter.number = history.nextNumber();
            history.add(counter);
        }
        history.undo();
        QCOMPARE(history.nextNumber(), 3);
    }

    // A click is no line and a flat drag no rectangle; a counter is a click.
    void emptyDragsMakeNoShape_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QPolygonF>("points");
        QTest::addColumn<bool>("complete");
        QTest::newRow("pen click") << Tool::Pen << QPolygonF({{5, 5}}) << false;
        QTest::newRow("line click") << Tool::Line << QPolygonF({{5, 5}, {5, 5}}) << false;
        QTest::newRow("flat rectangle") << Tool::Rectangle << QPolygonF({{5, 5}, {50, 5}}) << false;
        QTest::newRow("flat pixelate") << Tool::Pixelate << QPolygonF({{5, 5}, {5, 50}}) << false;
        QTest::newRow("counter click") << Tool::Counter << QPolygonF({{5, 5}}) << true;
        QTest::newRow("ellipse") << Tool::Ellipse << QPolygonF({{5, 5}, {50, 40}}) << true;
    }

    void emptyDragsMakeNoShape()
    {
        QFETCH(Tool, tool);
        QFETCH(QPolygonF, points);
        QTEST(annotation::isComplete(shapeOf(tool, points)), "complete");
    }
};

QTEST_MAIN(TestAnnotation)
#include "tst_annotation.moc"
