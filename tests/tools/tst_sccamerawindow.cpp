// The camera window against the session's test camera (a real GStreamer device
// that Qt Multimedia lists and streams from). Run twice by CTest: with the first
// frame coming at once and after 300 ms, as real webcams do.
#include "cameratest.h"
#include "support/testenv.h"
#include "tools/sccamerawindow.h"

#include <QApplication>
#include <QCamera>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The cameras this test's environment plugs in (see CMakeLists.txt), in order.
const int kCameraCount = 5;
}

class TestCameraWindow : public QObject
{
    Q_OBJECT

private:
    SCCameraWindow *window = nullptr;

    QLabel *label() const { return window->findChild<QLabel *>(QStringLiteral("loadingLabel")); }

    bool waitForFrames() { return cameratest::waitForLiveFrames(window); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        cameratest::startLog();
        window = new SCCameraWindow;
    }

    void cleanupTestCase()
    {
        delete window;
        QVERIFY(cameratest::logText().contains(QStringLiteral("Info: Camera window destructor called")));
    }

    // The first show picks the largest format at 15 fps or more, takes its aspect
    // ratio and shows live frames, with the loading label only until then.
    void firstShow()
    {
        QSignalSpy frameShown(window, &SCCameraWindow::cameraFrameShown);
        window->show();
        QVERIFY(window->isVisible());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(label()->isVisible() || window->isShowingFrames());
        if (qEnvironmentVariableIntValue("NORVEL_TESTCAM_DELAY_MS") >= 300) {
            // While the camera starts, the label's text is on the screen (the
            // picture's own window would cover it).
            QVERIFY(testenv::waitUntil(
                [this] { return window->isShowingFrames() || cameratest::whitePixels(window->geometry()) > 50; }, 3000));
            QVERIFY(!window->isShowingFrames());
        }
        QVERIFY2(waitForFrames(), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
        QCOMPARE(window->currentCamera()->cameraFormat().resolution(), QSize(1280, 720));
        QVERIFY(cameratest::logText().contains(QStringLiteral("Info: Setting camera format: 1280x720 @ 30 FPS")));
        QCOMPARE(window->size(), QSize(400, 225));
        QCOMPARE(window->minimumSize(), QSize(200, 112));
        QCOMPARE(window->geometry().bottomRight(), QPoint(area.right() - 20, area.bottom() - 20) - QPoint(1, 1));

        // The picture is on the screen, where a screen recording reads it.
        QVERIFY2(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                    5000),
                 qPrintable(cameratest::screenColour(window->geometry()).name()));

        // Qt lists the cameras present at start a second time once the event loop
        // runs; the window keeps one of each and does not restart the camera.
        const QPointer<QCamera> running = window->currentCamera();
        QTest::qWait(4500);
        QVERIFY(running);
        QCOMPARE(window->cameraList().size(), kCameraCount);
        QCOMPARE(window->currentCamera(), running.data());
        QVERIFY(window->isShowingFrames());
        qInfo() << "restarts for missing or stopped frames:" << cameratest::logCount(QStringLiteral("restarting it"));
    }

    void eachFormat_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QSize>("minimumSize");
        QTest::addColumn<bool>("noSuitableFormat");
        QTest::newRow("640x480 YUY2, 4:3") << 1 << QSize(640, 480) << QSize(400, 300) << QSize(200, 150) << false;
        QTest::newRow("1280x720 I420") << 2 << QSize(1280, 720) << QSize(400, 225) << QSize(200, 112) << false;
        QTest::newRow("only slow formats: the default") << 3 << QSize() << QSize() << QSize() << true;
        QTest::newRow("320x240 NV12 at 15 fps") << 4 << QSize(320, 240) << QSize(400, 300) << QSize(200, 150) << false;
        QTest::newRow("back to the first camera") << 0 << QSize(1280, 720) << QSize(400, 225) << QSize(200, 112)
                                                  << false;
    }
    void eachFormat()
    {
        QFETCH(int, index);
        QFETCH(QSize, resolution);
        QFETCH(QSize, windowSize);
        QFETCH(QSize, minimumSize);
        QFETCH(bool, noSuitableFormat);
        window->resize(400, 225);
        const int warningsBefore = cameratest::logCount(QStringLiteral("No suitable camera format found"));
        window->onCameraSelected(index);
        QVERIFY2(waitForFrames(), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
        QCOMPARE(cameratest::logCount(QStringLiteral("No suitable camera format found")) - warningsBefore,
                 noSuitableFormat ? 1 : 0);
        if (resolution.isValid()) {
            QCOMPARE(window->currentCamera()->cameraFormat().resolution(), resolution);
            QCOMPARE(window->size(), windowSize);
            QCOMPARE(window->minimumSize(), minimumSize);
        }
        QVERIFY(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                   5000));
    }

    void invalidIndexChangesNothing()
    {
        const QPointer<QCamera> running = window->currentCamera();
        window->onCameraSelected(5);
        QVERIFY(cameratest::logText().contains(
            QStringLiteral("Warning: Invalid camera index: 5 (available cameras: %1)").arg(kCameraCount)));
        QCOMPARE(window->currentCamera(), running.data());
        QVERIFY(window->isShowingFrames());
    }

    // Dragging the bottom-right corner 100 px right on a 16:9 picture: 500 x 281.
    void dragKeepsAspect()
    {
        window->resize(400, 225);
        const QPoint corner(window->width() - 3, window->height() - 3);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, corner);
        QMouseEvent move(QEvent::MouseMove, corner + QPoint(100, 40), window->mapToGlobal(corner + QPoint(100, 40)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, corner + QPoint(100, 40));
        QCOMPARE(window->size(), QSize(500, 281));
    }

    void hideAndShowAgain()
    {
        const QRect place(300, 200, 480, 270);
        window->setGeometry(place);
        window->hideCameraWindow();
        QVERIFY(!window->isVisible());
        QVERIFY(!window->currentCamera());
        window->show();
        QCOMPARE(window->geometry(), place);
        QVERIFY2(waitForFrames(), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
    }

    // Each fresh start shows frames (the preview stayed black in every start
    // before the camera waited for the picture's surface).
    void repeatedStarts()
    {
        for (int i = 0; i < 5; ++i) {
            window->hideCameraWindow();
            window->show();
            QVERIFY2(waitForFrames(), qPrintable(QStringLiteral("start %1").arg(i)));
        }
    }

    // Closing it (its own control) hides it with the camera stopped.
    void closeHides()
    {
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
        QVERIFY(!window->currentCamera());
        QVERIFY(cameratest::logText().contains(QStringLiteral("Info: Camera window closing")));
    }
};

NORVEL_TEST_MAIN(TestCameraWindow, QApplication)
#include "tst_sccamerawindow.moc"
