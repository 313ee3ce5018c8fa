// Unplugging a camera that was there when the program started. Qt 6.4 lists such a
// camera twice and keeps one stale listing after the unplug; the window must still
// fall back, stay usable and find the camera again when it comes back.
#include "cameratest.h"
#include "support/testenv.h"
#include "tools/sccamerawindow.h"

#include <QApplication>
#include <QLabel>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtTest>

class TestCameraUnplug : public QObject
{
    Q_OBJECT

    QTemporaryDir cameraFolder;
    SCCameraWindow *window = nullptr;

    QLabel *label() const { return window->findChild<QLabel *>(QStringLiteral("loadingLabel")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        QVERIFY(cameraFolder.isValid());
        qputenv("NORVEL_TESTCAM_DIR", cameraFolder.path().toLocal8Bit());
        qputenv("NORVEL_TESTCAM_DEVICES", "");
        qputenv("NORVEL_TESTCAM_PATTERN", "green");
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), QStringLiteral("Desk Camera"), QStringLiteral("640x480@30")));
        cameratest::startLog();
        window = new SCCameraWindow;
        window->show();
        QVERIFY2(cameratest::waitForLiveFrames(window), qPrintable(cameratest::logText().right(2000)));
    }

    void cleanupTestCase() { delete window; }

    void unplugAndReplug()
    {
        QVERIFY(cameratest::unplugCamera(cameraFolder.path(), QStringLiteral("Desk Camera")));
        QVERIFY2(testenv::waitUntil([this] { return label()->isVisible() && label()->text() == "Using fallback camera"; },
                                    30000),
                 qPrintable(cameratest::logText().right(3000)));
        // What Qt still lists is a listing that delivers nothing.
        qInfo() << "Qt lists" << QMediaDevices::videoInputs().size() << "cameras after the unplug";
        QVERIFY(window->cameraList().isEmpty());
        QVERIFY(!window->isShowingFrames());

        QVERIFY(cameratest::plugCamera(cameraFolder.path(), QStringLiteral("Desk Camera"), QStringLiteral("640x480@30")));
        QVERIFY2(cameratest::waitForLiveFrames(window, 30000), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
        QVERIFY(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                   5000));
    }
};

NORVEL_TEST_MAIN(TestCameraUnplug, QApplication)
#include "tst_cameraunplug.moc"
