// The camera window's format rules and its aspect-keeping move and resize, as tables.
#include "support/testenv.h"
#include "tools/cameradrag.h"
#include "tools/cameraformats.h"

#include <QCoreApplication>
#include <QtTest>

Q_DECLARE_METATYPE(CameraOperation)

namespace {
// "640x480@30,1280x720@5:NV12" -> formats (YUYV unless named)
QList<CameraFormatInfo> formats(const QString &text)
{
    QList<CameraFormatInfo> list;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList sizeRate = part.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('@'));
        const QStringList wh = sizeRate[0].split(QLatin1Char('x'));
        const QString pixel = part.contains(QLatin1Char(':')) ? part.section(QLatin1Char(':'), 1) : QStringLiteral("YUYV");
        list.append({QSize(wh[0].toInt(), wh[1].toInt()), 0, sizeRate[1].toFloat(), pixel});
    }
    return list;
}
} // namespace

class TestCameraMaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatChoice_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("largest");   // largestUsableFormat
        QTest::addColumn<int>("preferred"); // preferredFormat
        QTest::addColumn<QList<int>>("bySize");

        QTest::newRow("largest area at 15 fps or more") << "1920x1080@5,1280x720@30,640x480@30" << 1 << 2
                                                         << QList<int>{2, 1, 0};
        QTest::newRow("none fast enough keeps the default") << "1920x1080@5,640x480@14.99" << -1 << -1
                                                             << QList<int>{1, 0};
        QTest::newRow("exactly 15 fps qualifies") << "800x600@15" << 0 << 0 << QList<int>{0};
        QTest::newRow("first of equal areas wins") << "800x600@30,600x800@30,1024x768@10" << 0 << 0
                                                    << QList<int>{0, 1, 2};
        QTest::newRow("preferred order: 640x480 before larger") << "1280x720@30,800x600@30,640x480@30" << 0 << 2
                                                                 << QList<int>{2, 1, 0};
        QTest::newRow("preferred: 800x600 when 640x480 is too slow") << "640x480@10,1280x720@30,800x600@25" << 1
                                                                      << 2 << QList<int>{0, 2, 1};
        QTest::newRow("preferred: 1280x720 before the small ones") << "176x144@30,320x240@30,1280x720@30" << 2 << 2
                                                                    << QList<int>{0, 1, 2};
        QTest::newRow("preferred: 320x240 before 352x288 and 176x144") << "176x144@30,352x288@30,320x240@30" << 1
                                                                        << 2 << QList<int>{0, 2, 1};
        QTest::newRow("preferred: first format of that size in device order")
            << "640x480@5,640x480@30,640x480@60" << 1 << 1 << QList<int>{0, 1, 2};
        QTest::newRow("no preferred size at all") << "1024x576@30,1600x1200@30" << 1 << -1 << QList<int>{0, 1};
        QTest::newRow("no formats") << "" << -1 << -1 << QList<int>{};
    }
    void formatChoice()
    {
        QFETCH(QString, offered);
        const QList<CameraFormatInfo> list = formats(offered);
        QTEST(cameraformats::largestUsableFormat(list), "largest");
        QTEST(cameraformats::preferredFormat(list), "preferred");
        QTEST(cameraformats::formatsBySmallestArea(list), "bySize");
    }

    // The kept format found again among what the camera offers.
    void keptFormat_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("found");
        QTest::newRow("same key") << "640x480@30,1280x720@30:I420" << "1280x720@30:I420" << 1;
        QTest::newRow("exact pixel format before the first of that size")
            << "640x480@30:NV12,640x480@30" << "640x480@30:YUYV" << 1;
        QTest::newRow("other pixel format: same size and rate") << "320x240@15,640x480@30:NV12" << "640x480@30:YUYV"
                                                                << 1;
        QTest::newRow("fractional rate") << "640x480@29.97" << "640x480@29.97:YUYV" << 0;
        QTest::newRow("other rate is not it") << "640x480@15" << "640x480@30:YUYV" << -1;
        QTest::newRow("other size is not it") << "1280x720@30" << "1920x1080@30:YUYV" << -1;
        QTest::newRow("nothing kept") << "640x480@30" << "" << -1;
        QTest::newRow("no formats") << "" << "640x480@30:YUYV" << -1;
    }
    void keptFormat()
    {
        QFETCH(QString, offered);
        QFETCH(QString, kept);
        const QList<CameraFormatInfo> list = formats(offered);
        QTEST(cameraformats::findFormat(list, kept), "found");
        // Every format's key finds that format again (or its first exact twin).
        for (int i = 0; i < list.size(); ++i)
            QCOMPARE(cameraformats::formatKey(list[cameraformats::findFormat(list, cameraformats::formatKey(list[i]))]),
                     cameraformats::formatKey(list[i]));
    }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<CameraOperation>("operation");
        QTest::addColumn<int>("cursor");
        // On a 400 x 225 window.
        QTest::newRow("interior") << QPoint(200, 100) << CameraOperation::Move << int(Qt::ArrowCursor);
        QTest::newRow("top-left corner") << QPoint(0, 0) << CameraOperation::ResizeTopLeft << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-left corner, inner edge") << QPoint(9, 9) << CameraOperation::ResizeTopLeft
                                                     << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right corner") << QPoint(399, 0) << CameraOperation::ResizeTopRight
                                          << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left corner") << QPoint(5, 220) << CameraOperation::ResizeBottomLeft
                                            << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-right corner") << QPoint(399, 224) << CameraOperation::ResizeBottomRight
                                             << int(Qt::SizeFDiagCursor);
        QTest::newRow("left band") << QPoint(0, 10) << CameraOperation::ResizeLeft << int(Qt::SizeHorCursor);
        QTest::newRow("right band") << QPoint(390, 100) << CameraOperation::ResizeRight << int(Qt::SizeHorCursor);
        QTest::newRow("top band") << QPoint(10, 0) << CameraOperation::ResizeTop << int(Qt::SizeVerCursor);
        QTest::newRow("bottom band") << QPoint(200, 215) << CameraOperation::ResizeBottom << int(Qt::SizeVerCursor);
        QTest::newRow("just inside the bands") << QPoint(10, 10) << CameraOperation::Move << int(Qt::ArrowCursor);
    }
    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(CameraOperation, operation);
        QCOMPARE(cameradrag::hitTest(point, QSize(400, 225)), operation);
        QTEST(int(cameradrag::cursorFor(operation)), "cursor");
    }

    void dragGeometry_data()
    {
        QTest::addColumn<CameraOperation>("operation");
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<float>("aspect");
        QTest::addColumn<QRect>("expected");

        const QRect wide(1000, 500, 400, 225); // right 1399, bottom 724
        const float a16x9 = 16.0f / 9.0f;
        const QRect four3(100, 100, 400, 300); // right 499, bottom 399
        const float a4x3 = 4.0f / 3.0f;

        QTest::newRow("move") << CameraOperation::Move << wide << QPoint(-35, 12) << a16x9 << QRect(965, 512, 400, 225);
        // 500 wide: height trunc(499 / 1.7778) + 1 = 281.
        QTest::newRow("16:9 bottom-right corner, 100 px right")
            << CameraOperation::ResizeBottomRight << wide << QPoint(100, 0) << a16x9 << QRect(1000, 500, 500, 281);
        QTest::newRow("corners ignore the vertical movement")
            << CameraOperation::ResizeBottomRight << wide << QPoint(100, 90) << a16x9 << QRect(1000, 500, 500, 281);
        QTest::newRow("16:9 top-left corner, 100 px left")
            << CameraOperation::ResizeTopLeft << wide << QPoint(-100, 0) << a16x9
            << QRect(QPoint(900, 724 - 280), QPoint(1399, 724));
        QTest::newRow("16:9 top-right corner, 100 px right")
            << CameraOperation::ResizeTopRight << wide << QPoint(100, 0) << a16x9
            << QRect(QPoint(1000, 724 - 280), QPoint(1499, 724));
        QTest::newRow("16:9 bottom-left corner, 100 px left")
            << CameraOperation::ResizeBottomLeft << wide << QPoint(-100, 0) << a16x9
            << QRect(QPoint(900, 500), QPoint(1399, 500 + 280));
        QTest::newRow("4:3 bottom-right corner, 40 px left")
            << CameraOperation::ResizeBottomRight << four3 << QPoint(-40, 0) << a4x3
            << QRect(QPoint(100, 100), QPoint(459, 100 + 269)); // trunc(359 / 1.3333) = 269
        // Edges: the other dimension follows, centred: d = (h - height) / 2 on both sides.
        QTest::newRow("4:3 right edge, 80 px right")
            << CameraOperation::ResizeRight << four3 << QPoint(80, 0) << a4x3
            << QRect(QPoint(100, 100 - 30), QPoint(580, 399 + 30)); // w 480, h 360, d 30
        QTest::newRow("4:3 left edge, 80 px left")
            << CameraOperation::ResizeLeft << four3 << QPoint(-80, 0) << a4x3
            << QRect(QPoint(20, 100 - 29), QPoint(499, 399 + 29)); // w 479, h 359, d 29
        QTest::newRow("4:3 bottom edge, 60 px down")
            << CameraOperation::ResizeBottom << four3 << QPoint(0, 60) << a4x3
            << QRect(QPoint(100 - 40, 100), QPoint(499 + 40, 460)); // h 360, w 480, d 40
        QTest::newRow("4:3 top edge, 60 px down")
            << CameraOperation::ResizeTop << four3 << QPoint(0, 60) << a4x3
            << QRect(QPoint(100 + 41, 160), QPoint(499 - 41, 399)); // h 239, w 318, d (318 - 400) / 2 = -41
        // Below the minimum width of 200 the window stops at the minimum (201 wide, as
        // the formulas give) on the side that was dragged.
        QTest::newRow("minimum from the bottom-right corner")
            << CameraOperation::ResizeBottomRight << wide << QPoint(-300, 0) << a16x9
            << QRect(QPoint(1000, 500), QPoint(1200, 500 + 112));
        QTest::newRow("minimum from the top-left corner")
            << CameraOperation::ResizeTopLeft << wide << QPoint(300, 0) << a16x9
            << QRect(QPoint(1199, 724 - 112), QPoint(1399, 724));
        QTest::newRow("minimum from the left edge")
            << CameraOperation::ResizeLeft << four3 << QPoint(350, 0) << a4x3
            << QRect(QPoint(299, 232), QPoint(499, 232 + 150)); // centred first (d -132), then 200 / (4 / 3) = 150
        QTest::newRow("no camera: aspect 1")
            << CameraOperation::ResizeBottomRight << QRect(0, 0, 300, 300) << QPoint(50, 0) << 1.0f
            << QRect(QPoint(0, 0), QPoint(349, 349));
    }
    void dragGeometry()
    {
        QFETCH(CameraOperation, operation);
        QFETCH(QRect, start);
        QFETCH(QPoint, delta);
        QFETCH(float, aspect);
        QTEST(cameradrag::dragGeometry(operation, start, delta, aspect, 200), "expected");
    }
};

NORVEL_TEST_MAIN(TestCameraMaths, QCoreApplication)
#include "tst_cameramaths.moc"
