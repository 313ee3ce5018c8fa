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
