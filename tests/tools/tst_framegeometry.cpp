#include "tools/framegeometry.h"

#include <QtTest>

using namespace framegeometry;
Q_DECLARE_METATYPE(framegeometry::DragOperation)

class TestFrameGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("drawing");
        QTest::addColumn<DragOperation>("expected");
        // An 800 x 600 frame; the grab band is 10 px, wider than the border.
        QTest::newRow("top-left corner") << QPoint(0, 0) << false << ResizeTopLeft;
        QTest::newRow("top-left band end") << QPoint(9, 9) << false << ResizeTopLeft;
        QTest::newRow("top edge after the corner") << QPoint(10, 0) << false << ResizeTop;
        QTest::newRow("top-right corner") << QPoint(790, 5) << false << ResizeTopRight;
        QTest::newRow("top edge before it") << QPoint(789, 5) << false << ResizeTop;
        QTest::newRow("bottom-left") << QPoint(0, 599) << false << ResizeBottomLeft;
        QTest::newRow("bottom-right") << QPoint(799, 599) << false << ResizeBottomRight;
        QTest::newRow("left") << QPoint(5, 300) << false << ResizeLeft;
        QTest::newRow("right") << QPoint(795, 300) << false << ResizeRight;
        QTest::newRow("bottom") << QPoint(400, 595) << false << ResizeBottom;
        QTest::newRow("inside") << QPoint(400, 300) << false << Move;
        QTest::newRow("just inside the band") << QPoint(10, 10) << false << Move;
        QTest::newRow("drawing, on a corner") << QPoint(0, 0) << true << Draw;
        QTest::newRow("drawing, inside") << QPoint(400, 300) << true << Draw;
    }
    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, drawing);
        QFETCH(DragOperation, expected);
        QCOMPARE(framegeometry::hitTest(point, QSize(800, 600), drawing), expected);
    }

    void resized_data()
    {
        QTest::addColumn<DragOperation>("operation");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QRect>("expected");
        // From (100, 100) 800 x 600, minimum 200 x 150.
        QTest::newRow("bottom-right free") << ResizeBottomRight << QPoint(50, -20) << false << QRect(100, 100, 850, 580);
        QTest::newRow("top-left free") << ResizeTopLeft << QPoint(-30, 40) << false << QRect(70, 140, 830, 560);
        QTest::newRow("top free") << ResizeTop << QPoint(7, -60) << false << QRect(100, 40, 800, 660);
        QTest::newRow("right locked") << ResizeRight << QPoint(100, 0) << true << QRect(100, 63, 900, 674);
        QTest::newRow("left locked") << ResizeLeft << QPoint(-100, 0) << true << QRect(0, 63, 900, 674);
        QTest::newRow("top locked") << ResizeTop << QPoint(0, -60) << true << QRect(61, 40, 878, 660);
        QTest::newRow("bottom locked") << ResizeBottom << QPoint(0, 60) << true << QRect(61, 100, 878, 660);
        QTest::newRow("bottom-right locked") << ResizeBottomRight << QPoint(100, 0) << true << QRect(100, 100, 900, 675);
        QTest::newRow("top-left locked") << ResizeTopLeft << QPoint(-100, 0) << true << QRect(0, 25, 900, 675);
        QTest::newRow("top-right locked") << ResizeTopRight << QPoint(-400, 0) << true << QRect(100, 400, 400, 300);
        QTest::newRow("bottom-left locked") << ResizeBottomLeft << QPoint(400, 0) << true << QRect(500, 100, 400, 300);
        QTest::newRow("left to exactly the minimum") << ResizeLeft << QPoint(600, 0) << false << QRect(700, 100, 200, 600);
        QTest::newRow("left past the minimum") << ResizeLeft << QPoint(650, 0) << false << QRect(699, 100, 201, 600);
        QTest::newRow("right past the minimum") << ResizeRight << QPoint(-700, 9) << false << QRect(100, 100, 201, 600);
        QTest::newRow("top past the minimum") << ResizeTop << QPoint(0, 500) << false << QRect(100, 549, 800, 151);
        QTest::newRow("bottom-right past both") << ResizeBottomRight << QPoint(-700, -500) << false
                                                << QRect(100, 100, 201, 151);
        QTest::newRow("left past the right edge") << ResizeLeft << QPoint(900, 0) << false << QRect(699, 100, 201, 600);
        QTest::newRow("resize leaves the screen") << ResizeTopLeft << QPoint(-300, -300) << false
                                                  << QRect(-200, -200, 1100, 900);
    }
    void resized()
    {
        QFETCH(DragOperation, operation);
        QFETCH(QPoint, delta);
        QFETCH(bool, locked);
        QFETCH(QRect, expected);
        QCOMPARE(framegeometry::resized(operation, QRect(100, 100, 800, 600), delta, locked, QSize(200, 150)), expected);
    }

    void movesStayOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QPoint>("expected");
        // (100, 100) 800 x 600 on an available area of 1920 x 1050, bar 30 px high.
        QTest::newRow("free") << QPoint(40, -20) << QPoint(140, 80);
        QTest::newRow("past the left") << QPoint(-500, 0) << QPoint(0, 100);
        QTest::newRow("past the right") << QPoint(2000, 0) << QPoint(1119, 100);
        QTest::newRow("past the top") << QPoint(0, -500) << QPoint(100, 0);
        QTest::newRow("below by up to the bar") << QPoint(0, 1000) << QPoint(100, 479);
    }
    void movesStayOnTheScreen()
    {
        QFETCH(QPoint, delta);
        QFETCH(QPoint, expected);
        QCOMPARE(framegeometry::moved(QRect(100, 100, 800, 600), delta, QRect(0, 0, 1920, 1050), 30), expected);
    }

    void barDragIsFreeVertically()
    {
        const QRect available(0, 0, 1920, 1050);
        QCOMPARE(framegeometry::barDragged(QPoint(-50, -40), 800, available), QPoint(0, -40));
        QCOMPARE(framegeometry::barDragged(QPoint(1500, 900), 800, available), QPoint(1119, 900));
        QCOMPARE(framegeometry::barDragged(QPoint(300, 2000), 800, available), QPoint(300, 2000));
    }

    void barStaysOnTheScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("bar");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QPoint>("expected");
        const QRect screen(0, 0, 1920, 1080);
        const int top = Qt::AlignTop | Qt::AlignLeft;       // the recording frame's bar
        const int bottom = Qt::AlignBottom | Qt::AlignRight; // the screenshot toolbar
        const QSize bar(300, 30);
        QTest::newRow("above, room") << QRect(100, 100, 800, 600) << bar << screen << top << 0 << QPoint(100, 70);
        QTest::newRow("above, exactly room") << QRect(100, 30, 800, 600) << bar << screen << top << 0 << QPoint(100, 0);
        QTest::newRow("top edge: below instead") << QRect(100, 0, 800, 600) << bar << screen << top << 0
                                                 << QPoint(100, 600);
        // A ratio preset at 1920 x 1080: the frame is the screen grown by the border.
        QTest::newRow("as tall as the screen: inside the top") << QRect(0, -4, 1920, 1088) << QSize(1920, 30) << screen
                                                               << top << 0 << QPoint(0, 4);
        QTest::newRow("9:16 preset: inside the top") << QRect(652, -4, 616, 1088) << QSize(616, 30) << screen << top
                                                     << 0 << QPoint(652, 4);
        QTest::newRow("left edge") << QRect(-200, 100, 800, 600) << bar << screen << top << 0 << QPoint(0, 70);
        QTest::newRow("right edge") << QRect(1800, 100, 800, 600) << bar << screen << top << 0 << QPoint(1620, 70);
        QTest::newRow("top-right corner") << QRect(1700, -10, 400, 300) << bar << screen << top << 0
                                          << QPoint(1620, 290);
        QTest::newRow("bottom-left corner, tall") << QRect(-10, 200, 400, 900) << bar << screen << top << 0
                                                  << QPoint(0, 170);
        QTest::newRow("below, room") << QRect(100, 50, 400, 300) << QSize(120, 30) << screen << bottom << 1
                                     << QPoint(379, 351);
        QTest::newRow("bottom edge: above instead") << QRect(100, 780, 400, 300) << QSize(120, 30) << screen << bottom
                                                    << 1 << QPoint(379, 749);
        QTest::newRow("bottom-right corner") << QRect(1700, 900, 300, 300) << QSize(120, 30) << screen << bottom << 1
                                             << QPoint(1800, 869);
        QTest::newRow("bottom-left corner") << QRect(-50, 900, 150, 180) << QSize(120, 30) << screen << bottom << 1
                                            << QPoint(0, 869);
        QTest::newRow("whole screen: inside the bottom") << screen << QSize(120, 30) << screen << bottom << 1
                                                         << QPoint(1919 - 120 - 4, 1080 - 4 - 30);
        QTest::newRow("under a panel at the top: inside below it")
            << QRect(0, 0, 1920, 1080) << QSize(1920, 30) << QRect(0, 32, 1920, 1048) << top << 0 << QPoint(0, 36);
        QTest::newRow("second screen") << QRect(1920, 0, 800, 600) << bar << QRect(1920, 0, 1280, 1024) << top << 0
                                       << QPoint(1920, 600);
    }
    void barStaysOnTheScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QSize, bar);
        QFETCH(QRect, screen);
        QFETCH(int, side);
        QFETCH(int, gap);
        QFETCH(QPoint, expected);
        const QPoint at = framegeometry::barPosition(area, bar, screen, Qt::Alignment(side), gap, 4);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, bar)));
    }
};

QTEST_APPLESS_MAIN(TestFrameGeometry)
#include "tst_framegeometry.moc"
