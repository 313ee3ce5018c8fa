#include "screenshot/screenshotframe.h"

#include <QtTest>

using Operation = screenshotframe::Operation;

Q_DECLARE_METATYPE(Operation)

class TestScreenshotFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<bool>("drawing");
        QTest::addColumn<Operation>("expected");
        // A 200 x 150 frame: bands 10 wide, corners 10 x 10.
        QTest::newRow("top-left corner") << QPoint(0, 0) << false << framegeometry::ResizeTopLeft;
        QTest::newRow("top-left corner, inner pixel") << QPoint(9, 9) << false << framegeometry::ResizeTopLeft;
        QTest::newRow("top-right corner") << QPoint(199, 0) << false << framegeometry::ResizeTopRight;
        QTest::newRow("top-right corner, first column") << QPoint(190, 5) << false << framegeometry::ResizeTopRight;
        QTest::newRow("bottom-left corner") << QPoint(3, 145) << false << framegeometry::ResizeBottomLeft;
        QTest::newRow("bottom-right corner") << QPoint(199, 149) << false << framegeometry::ResizeBottomRight;
        QTest::newRow("left edge") << QPoint(0, 75) << false << framegeometry::ResizeLeft;
        QTest::newRow("left edge, just below the corner") << QPoint(9, 10) << false << framegeometry::ResizeLeft;
        QTest::newRow("right edge") << QPoint(195, 75) << false << framegeometry::ResizeRight;
        QTest::newRow("top edge") << QPoint(100, 0) << false << framegeometry::ResizeTop;
        QTest::newRow("top edge, just right of the corner") << QPoint(10, 9) << false << framegeometry::ResizeTop;
        QTest::newRow("bottom edge") << QPoint(100, 140) << false << framegeometry::ResizeBottom;
        QTest::newRow("inside, next to the band") << QPoint(10, 10) << false << framegeometry::Move;
        QTest::newRow("inside moves") << QPoint(100, 75) << false << framegeometry::Move;
        QTest::newRow("inside, last free column") << QPoint(189, 75) << false << framegeometry::Move;
        QTest::newRow("drawing on a corner") << QPoint(0, 0) << true << framegeometry::Draw;
        QTest::newRow("drawing inside") << QPoint(100, 75) << true << framegeometry::Draw;
    }

    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(bool, drawing);
        QFETCH(Operation, expected);
        QCOMPARE(screenshotframe::hitTest(point, QSize(200, 150), drawing), expected);
    }

    void resized_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // From a frame at (100, 100) of 300 x 200; the minimum is 100 x 100.
        QTest::newRow("none") << framegeometry::None << QPoint(50, 50) << QRect(100, 100, 300, 200);
        QTest::newRow("draw") << framegeometry::Draw << QPoint(50, 50) << QRect(100, 100, 300, 200);
        QTest::newRow("left edge out") << framegeometry::ResizeLeft << QPoint(-20, 33) << QRect(80, 100, 320, 200);
        QTest::newRow("right edge in") << framegeometry::ResizeRight << QPoint(-50, 9) << QRect(100, 100, 250, 200);
        QTest::newRow("top edge down") << framegeometry::ResizeTop << QPoint(7, 30) << QRect(100, 130, 300, 170);
        QTest::newRow("bottom edge down") << framegeometry::ResizeBottom << QPoint(0, 40) << QRect(100, 100, 300, 240);
        QTest::newRow("top-left corner") << framegeometry::ResizeTopLeft << QPoint(-10, -20) << QRect(90, 80, 310, 220);
        QTest::newRow("top-right corner") << framegeometry::ResizeTopRight << QPoint(10, 20) << QRect(100, 120, 310, 180);
        QTest::newRow("bottom-left corner") << framegeometry::ResizeBottomLeft << QPoint(30, 5) << QRect(130, 100, 270, 205);
        QTest::newRow("bottom-right corner") << framegeometry::ResizeBottomRight << QPoint(-5, -5)
                                             << QRect(100, 100, 295, 195);
        // Below the minimum the fixed edge stays and the frame is 101 wide or high.
        QTest::newRow("left edge past the minimum") << framegeometry::ResizeLeft << QPoint(250, 0)
                                                    << QRect(299, 100, 101, 200);
        QTest::newRow("left edge past the right edge") << framegeometry::ResizeLeft << QPoint(400, 0)
                                                       << QRect(299, 100, 101, 200);
        QTest::newRow("right edge past the minimum") << framegeometry::ResizeRight << QPoint(-250, 0)
                                                     << QRect(100, 100, 101, 200);
        QTest::newRow("top edge past the minimum") << framegeometry::ResizeTop << QPoint(0, 150)
                                                   << QRect(100, 199, 300, 101);
        QTest::newRow("bottom edge past the minimum") << framegeometry::ResizeBottom << QPoint(0, -150)
                                                      << QRect(100, 100, 300, 101);
        QTest::newRow("top-left corner past both") << framegeometry::ResizeTopLeft << QPoint(290, 190)
                                                   << QRect(299, 199, 101, 101);
        QTest::newRow("bottom-right corner past both") << framegeometry::ResizeBottomRight << QPoint(-290, -190)
                                                       << QRect(100, 100, 101, 101);
        QTest::newRow("exactly the minimum width stays") << framegeometry::ResizeRight << QPoint(-200, 0)
                                                         << QRect(100, 100, 100, 200);
    }

    void resized()
    {
        QFETCH(Operation, operation);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        QCOMPARE(screenshotframe::resized(operation, QRect(100, 100, 300, 200), delta, QSize(100, 100)), expected);
    }

    void moved_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // On a desktop of 1920 x 1080.
        QTest::newRow("by the drag") << QRect(100, 100, 300, 200) << QPoint(57, -31) << QRect(157, 69, 300, 200);
        QTest::newRow("stops at the left and top") << QRect(100, 100, 300, 200) << QPoint(-150, -400)
                                                   << QRect(0, 0, 300, 200);
        QTest::newRow("stops at the right and bottom") << QRect(1500, 800, 300, 200) << QPoint(200, 200)
                                                       << QRect(1620, 880, 300, 200);
        QTest::newRow("onto the last pixel") << QRect(1500, 800, 300, 200) << QPoint(120, 80)
                                             << QRect(1620, 880, 300, 200);
        QTest::newRow("a frame past the edge comes back") << QRect(1800, 900, 300, 200) << QPoint(1, 0)
                                                          << QRect(1620, 880, 300, 200);
        QTest::newRow("the whole desktop stays") << QRect(0, 0, 1920, 1080) << QPoint(40, 40)
                                                 << QRect(0, 0, 1920, 1080);
    }

    void moved()
    {
        QFETCH(QRect, start);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        QCOMPARE(screenshotframe::moved(start, delta, QRect(0, 0, 1920, 1080)), expected);
    }

    void sizeLabelPosition_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("toolbar");
        QTest::addColumn<QPoint>("expected");
        // A label of 80 x 20 on a screen of 1920 x 1080.
        const QRect below(1300, 1040, 600, 30); // out of the way
        QTest::newRow("above the top-left corner") << QRect(300, 200, 400, 300) << below << QPoint(300, 200 - 4 - 20);
        QTest::newRow("no room above: inside") << QRect(300, 10, 400, 300) << below << QPoint(308, 18);
        QTest::newRow("full screen: inside") << QRect(0, 0, 1920, 1080) << QRect(1300, 4, 616, 30) << QPoint(8, 8);
        QTest::newRow("past the left edge") << QRect(-200, 300, 400, 300) << below << QPoint(0, 276);
        QTest::newRow("at the right edge") << QRect(1880, 300, 400, 300) << below << QPoint(1840, 276);
        QTest::newRow("toolbar above the frame: inside") << QRect(1619, 879, 301, 201) << QRect(1320, 848, 600, 30)
                                                         << QPoint(1627, 887);
        QTest::newRow("below the screen") << QRect(300, 1200, 400, 300) << below << QPoint(300, 1060);
    }

    void sizeLabelPosition()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, toolbar);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QPoint at = screenshotframe::sizeLabelPosition(frame, QSize(80, 20), screen, toolbar);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, QSize(80, 20))));
        QVERIFY(!toolbar.intersects(QRect(at, QSize(80, 20))));
    }

    void magnifierPosition_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("expected");
        // A magnifier of 120 x 120 on a screen of 1920 x 1080.
        QTest::newRow("below and right") << QPoint(500, 400) << QPoint(524, 424);
        QTest::newRow("at the right edge: left") << QPoint(1850, 400) << QPoint(1850 - 24 - 120, 424);
        QTest::newRow("at the bottom edge: above") << QPoint(500, 1070) << QPoint(524, 1070 - 24 - 120);
        QTest::newRow("bottom-right corner") << QPoint(1919, 1079) << QPoint(1919 - 144, 1079 - 144);
        QTest::newRow("top-left corner") << QPoint(0, 0) << QPoint(24, 24);
    }

    void magnifierPosition()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QPoint at = screenshotframe::magnifierPosition(pointer, QSize(120, 120), screen);
        QCOMPARE(at, expected);
        const QRect magnifier(at, QSize(120, 120));
        QVERIFY(screen.contains(magnifier));
        QVERIFY(!magnifier.contains(pointer));
    }

    void handlesAreInTheirBands()
    {
        const QSize size(200, 150);
        const QList<QRect> all = screenshotframe::handles(size);
        QCOMPARE(all.size(), 8);
        const QList<Operation> expected{framegeometry::ResizeTopLeft,     framegeometry::ResizeTop,
                                        framegeometry::ResizeTopRight,    framegeometry::ResizeRight,
                                        framegeometry::ResizeBottomRight, framegeometry::ResizeBottom,
                                        framegeometry::ResizeBottomLeft,  framegeometry::ResizeLeft};
        for (int i = 0; i < all.size(); ++i) {
            for (const QPoint corner : {all[i].topLeft(), all[i].bottomRight()})
                QCOMPARE(screenshotframe::hitTest(corner, size, false), expected[i]);
        }
    }

    void toolbarPosition_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("full screen: inside, 4 from top and right") << QRect(0, 0, 1920, 1080) << true
                                                                   << QPoint(1919 - 4 - 120, 4);
        QTest::newRow("region: under the frame, right-aligned") << QRect(100, 50, 400, 300) << false
                                                               << QPoint(499 - 120, 349 + 2);
        QTest::newRow("region on the bottom edge: above it") << QRect(100, 780, 400, 300) << false
                                                            << QPoint(499 - 120, 780 - 1 - 30);
        QTest::newRow("region as tall as the screen: inside its bottom") << QRect(100, 0, 400, 1080) << false
                                                                        << QPoint(499 - 120 - 4, 1080 - 4 - 30);
        QTest::newRow("region past the right edge") << QRect(1800, 100, 400, 300) << false << QPoint(1800, 401);
    }

    void toolbarPosition()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, fullScreen);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QPoint at = screenshotframe::toolbarPosition(frame, QSize(120, 30), fullScreen, screen);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, QSize(120, 30))));
    }
};

QTEST_APPLESS_MAIN(TestScreenshotFrame)
#include "tst_screenshotframe.moc"
