#include "tools/screenarea.h"

#include <QtTest>

class TestScreenArea : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logicalFromPhysical_data()
    {
        QTest::addColumn<QRect>("physical");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("logical");
        QTest::newRow("150 %") << QRect(300, 150, 1200, 900) << 1.5 << QRect(200, 100, 800, 600);
        QTest::newRow("125 %") << QRect(125, 250, 1000, 500) << 1.25 << QRect(100, 200, 800, 400);
        QTest::newRow("halves up") << QRect(3, 5, 7, 9) << 2.0 << QRect(2, 3, 4, 5);
        QTest::newRow("halves away from zero") << QRect(-3, -5, 7, 9) << 2.0 << QRect(-2, -3, 4, 5);
        QTest::newRow("thirds") << QRect(1, 2, 4, 5) << 1.5 << QRect(1, 1, 3, 3);
        QTest::newRow("unscaled") << QRect(-8, 17, 402, 325) << 1.0 << QRect(-8, 17, 402, 325);
    }
    void logicalFromPhysical()
    {
        QFETCH(QRect, physical);
        QFETCH(qreal, dpr);
        QFETCH(QRect, logical);
        QCOMPARE(screenarea::logicalFromPhysical(physical, dpr), logical);
    }

    // What a screen grab asks of the X server: never a pixel past the screen
    // (that grab fails), and a dragged region exactly as many pixels as dragged.
    void physicalFromLogical_data()
    {
        QTest::addColumn<QRect>("logical");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QRect>("physical");
        const QRect wide(0, 0, 2560, 1440);
        // 2560 / 1.5 is shown as 1707 logical pixels; 1707 x 1.5 is 2560.5.
        QTest::newRow("full 2560x1440 at 1.5") << QRect(0, 0, 1707, 960) << 1.5 << wide << wide;
        // The pointer dragged physical 300,200 .. 899,599: logical 200,133 .. 599,399.
        QTest::newRow("drag 300,200..899,599 at 1.5")
            << QRect(QPoint(200, 133), QPoint(599, 399)) << 1.5 << wide << QRect(300, 200, 600, 400);
        QTest::newRow("past the right and bottom edges")
            << QRect(1500, 800, 400, 300) << 1.5 << wide << QRect(2250, 1200, 310, 240);
        QTest::newRow("past the left and top edges") << QRect(-10, -20, 100, 100) << 1.5 << wide << QRect(0, 0, 135, 120);
        QTest::newRow("wholly off the screen") << QRect(1800, 0, 100, 100) << 1.5 << wide << QRect();
        QTest::newRow("unscaled") << QRect(17, 3, 402, 325) << 1.0 << QRect(0, 0, 1920, 1080) << QRect(17, 3, 402, 325);
    }
    void physicalFromLogical()
    {
        QFETCH(QRect, logical);
        QFETCH(qreal, dpr);
        QFETCH(QRect, bounds);
        QFETCH(QRect, physical);
        const QRect got = screenarea::physicalFromLogical(logical, dpr, bounds);
        QCOMPARE(got.isEmpty(), physical.isEmpty());
        if (!physical.isEmpty())
            QCOMPARE(got, physical);
    }

    // A half pixel at the area's edge is the frame border's: it is cropped.
    void cropFromLogical_data()
    {
        QTest::addColumn<double>("logical");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<int>("crop");
        QTest::newRow("whole at 1") << 401.0 << 1.0 << 401;
        QTest::newRow("whole at 1.5") << 100.0 << 1.5 << 150;
        QTest::newRow("half at 1.5") << 101.0 << 1.5 << 152;
        QTest::newRow("at the edge") << 0.0 << 1.5 << 0;
        QTest::newRow("at 1.25") << 3.0 << 1.25 << 4;
        QTest::newRow("past the edge") << -3.0 << 1.5 << -4;
    }
    void cropFromLogical()
    {
        QFETCH(double, logical);
        QFETCH(qreal, dpr);
        QTEST(screenarea::cropFromLogical(logical, dpr), "crop");
    }

    void fittedSize_data()
    {
        QTest::addColumn<QSize>("preset");
        QTest::addColumn<QSize>("monitor");
        QTest::addColumn<QSize>("fitted");
        QTest::newRow("fits exactly") << QSize(1920, 1080) << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("on a larger monitor, as it is") << QSize(1920, 1080) << QSize(2560, 1440) << QSize(1920, 1080);
        QTest::newRow("16:9 on 1280x720") << QSize(1920, 1080) << QSize(1280, 720) << QSize(1280, 720);
        QTest::newRow("9:16 on 1280x720, even width") << QSize(608, 1080) << QSize(1280, 720) << QSize(404, 720);
        QTest::newRow("4:3 on 1280x720") << QSize(1440, 1080) << QSize(1280, 720) << QSize(960, 720);
        QTest::newRow("1:1 on 1280x720") << QSize(1080, 1080) << QSize(1280, 720) << QSize(720, 720);
        QTest::newRow("16:9 on a narrow monitor") << QSize(1920, 1080) << QSize(1080, 1920) << QSize(1080, 606);
        QTest::newRow("odd monitor height") << QSize(1080, 1080) << QSize(1366, 767) << QSize(766, 766);
    }
    void fittedSize()
    {
        QFETCH(QSize, preset);
        QFETCH(QSize, monitor);
        const QSize fitted = screenarea::fittedSize(preset, monitor);
        QTEST(fitted, "fitted");
        QVERIFY(fitted.width() <= monitor.width() && fitted.height() <= monitor.height());
    }

    void centredFrame_data()
    {
        QTest::addColumn<QSize>("physical");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QPoint>("pastEnd");
        QTest::newRow("16:9 at 150 %") << QSize(1920, 1080) << QSize(2560, 1440) << 1.5 << QRect(636, 356, 1288, 728)
                                       << QPoint(640, 360) << QPoint(1920, 1080);
        QTest::newRow("16:9 filling the screen") << QSize(1920, 1080) << QSize(1920, 1080) << 1.0
                                                 << QRect(-4, -4, 1928, 1088) << QPoint(0, 0) << QPoint(1920, 1080);
        QTest::newRow("9:16") << QSize(608, 1080) << QSize(1920, 1080) << 1.0 << QRect(652, -4, 616, 1088)
                              << QPoint(656, 0) << QPoint(1264, 1080);
        QTest::newRow("4:3 at 150 %") << QSize(1440, 1080) << QSize(1280, 720) << 1.5 << QRect(156, -4, 968, 728)
                                      << QPoint(160, 0) << QPoint(1120, 720);
        QTest::newRow("1:1 odd remainder") << QSize(1080, 1080) << QSize(1921, 1081) << 1.0
                                           << QRect(416, -3, 1088, 1088) << QPoint(420, 1) << QPoint(1500, 1081);
    }
    void centredFrame()
    {
        QFETCH(QSize, physical);
        QFETCH(QSize, screen);
        QFETCH(qreal, dpr);
        const screenarea::CentredFrame placed = screenarea::centredFrame(physical, screen, dpr, 4);
        QTEST(placed.frame, "frame");
        QTEST(placed.areaTopLeft, "topLeft");
        QTEST(placed.areaPastEnd, "pastEnd");
    }
};

QTEST_APPLESS_MAIN(TestScreenArea)
#include "tst_screenarea.moc"
