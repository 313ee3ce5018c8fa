// The camera window with no camera at first, then a camera plugged in, unplugged
// while it shows and plugged in again (the session's test camera, driven through
// its folder).
#include "cameratest.h"
#include "support/testenv.h"
#include "tools/sccamerawindow.h"

#include <QApplication>
#include <QCamera>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

class TestCameraHotplug : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir cameraFolder;
    SCCameraWindow *window = nullptr;

    QLabel *label() const { return window->findChild<QLabel *>(QStringLiteral("loadingLabel")); }

    bool showsFallback() const
    {
        return label()->isVisible() && label()->text() == QStringLiteral("Using fallback camera") &&
               !window->isShowingFrames();
    }

    // The longest the event loop was kept from running while the condition was awaited.
    static int longestStall(const std::function<bool()> &condition, int timeoutMs, bool *met)
    {
        QElapsedTimer total, tick;
        total.start();
        tick.start();
        int longest = 0;
        *met = false;
        while (total.elapsed() < timeoutMs) {
            QTest::qWait(10);
            longest = std::max(longest, int(tick.restart()));
            if (condition()) {
                *met = true;
                break;
            }
        }
        return longest;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        QVERIFY(cameraFolder.isValid());
        // Read when Qt Multimedia first looks for cameras, which is below.
        qputenv("NORVEL_TESTCAM_DIR", cameraFolder.path().toLocal8Bit());
        qputenv("NORVEL_TESTCAM_DEVICES", "");
        qputenv("NORVEL_TESTCAM_PATTERN", "green");
        cameratest::startLog();
        window = new SCCameraWindow;
    }

    void cleanupTestCase() { delete window; }

    void noCameraUsesFallback()
    {
        window->show();
        bool met = false;
        const int stall = longestStall([this] { return showsFallback(); }, 5000, &met);
        QVERIFY2(met, qPrintable(cameratest::logText().right(2000)));
        const QString log = cameratest::logText();
        QVERIFY(log.contains(QStringLiteral("Info: Found 0 camera devices")));
        QVERIFY(log.contains(
            QStringLiteral("Warning: No camera devices detected. Check camera connection and permissions.")));
        QVERIFY(log.contains(QStringLiteral("Info: Fallback camera started")));
        QVERIFY(window->cameraList().isEmpty());
        // The text is on the screen, not under the (empty) picture.
        QVERIFY(testenv::waitUntil([this] { return cameratest::whitePixels(window->geometry()) > 50; }, 3000));
        // Stays so across the 2-second checks, and the GUI thread is never held up.
        met = false;
        const int laterStall = longestStall([] { return false; }, 4500, &met);
        QVERIFY(showsFallback());
        QVERIFY2(std::max(stall, laterStall) < 500, qPrintable(QString::number(std::max(stall, laterStall))));
        QVERIFY(cameratest::logCount(QStringLiteral("Info: Found 0 camera devices")) >= 3);
    }

    void cameraPluggedInLaterIsFound()
    {
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), QStringLiteral("Late Camera"), QStringLiteral("640x480@30")));
        QVERIFY2(cameratest::waitForLiveFrames(window, 15000), qPrintable(cameratest::logText().right(2000)));
        QCOMPARE(window->cameraList().size(), 1);
        QCOMPARE(window->cameraList().first().description(), QStringLiteral("Late Camera"));
        QVERIFY(!label()->isVisible());
        QVERIFY(cameratest::logText().contains(QStringLiteral("Info: Found 1 camera devices")));
        QVERIFY(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                   5000));
    }

    // The window says the camera went, and stays usable.
    void unplugWhileShowing()
    {
        QVERIFY(cameratest::unplugCamera(cameraFolder.path(), QStringLiteral("Late Camera")));
        QVERIFY2(testenv::waitUntil(
                     [this] {
                         return label()->isVisible() && label()->text() == "The camera was disconnected" &&
                                !window->isShowingFrames();
                     },
                     20000),
                 qPrintable(cameratest::logText().right(3000)));
        QVERIFY(window->isVisible());
        QVERIFY(window->cameraList().isEmpty());

        // Still moves and resizes.
        const QRect before = window->geometry();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
        QMouseEvent move(QEvent::MouseMove, QPoint(70, 40), window->mapToGlobal(QPoint(70, 40)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
        QCOMPARE(window->geometry(), before.translated(-30, -20));
    }

    void replugIsFoundAgain()
    {
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), QStringLiteral("Late Camera"), QStringLiteral("640x480@30")));
        QVERIFY2(cameratest::waitForLiveFrames(window, 15000), qPrintable(cameratest::logText().right(3000)));
        QCOMPARE(window->cameraList().size(), 1);
        QVERIFY(!label()->isVisible());
        QVERIFY(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                   5000));
    }
};

NORVEL_TEST_MAIN(TestCameraHotplug, QApplication)
#include "tst_camerahotplug.moc"
