#include "engine/directcapture.h"
#include "support/testenv.h"

#include <QCoreApplication>

// Which way a recording gets its picture, and the frame size both ways give.
class TestCapturePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathFollowsTheRendererUnlessForced_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("direct");

        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << QByteArray() << true << true;
        QTest::newRow("softpipe") << "softpipe" << QByteArray() << true << true;
        QTest::newRow("GPU") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << QByteArray() << true << false;
        QTest::newRow("unknown renderer") << "" << QByteArray() << true << false;
        QTest::newRow("forced direct on a GPU") << "AMD Radeon RX 6600" << QByteArray("direct") << true << true;
        QTest::newRow("forced engine in software") << "llvmpipe" << QByteArray("engine") << true << false;
        QTest::newRow("unknown value") << "llvmpipe" << QByteArray("fast") << true << true;
        QTest::newRow("no direct capture here") << "llvmpipe" << QByteArray("direct") << false << false;
    }

    void pathFollowsTheRendererUnlessForced()
    {
        QFETCH(QString, renderer);
        QFETCH(QByteArray, forced);
        QFETCH(bool, available);
        QFETCH(bool, direct);
        QCOMPARE(capturepath::choose(renderer, forced, available) == capturepath::Path::Direct, direct);
    }

    void frameSizeNeedsNoScaling_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("640x360") << QSize(640, 360) << QSize(640, 360);
        QTest::newRow("641x361") << QSize(641, 361) << QSize(644, 362);
        QTest::newRow("642x1") << QSize(642, 1) << QSize(644, 2);
        QTest::newRow("643") << QSize(643, 480) << QSize(644, 480);
        QTest::newRow("1366x768") << QSize(1366, 768) << QSize(1368, 768);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(4, 2);
    }

    void frameSizeNeedsNoScaling()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, frame);
        QCOMPARE(capturepath::frameSize(uint32_t(area.width()), uint32_t(area.height())), frame);
    }
};

NORVEL_TEST_MAIN(TestCapturePath, QCoreApplication)
#include "tst_capturepath.moc"
