// Unplugging a camera that was there when the program started, and one unplugged
// at random moments after the window shows. Qt 6.4 lists a camera present at start
// twice and keeps one stale listing after the unplug; the window must say that the
// camera went, never start what Qt no longer lists (its backend crashes on that),
// and find the camera again when it comes back. A camera slow to its first frame
// is waited for, not given up.
#include "cameratest.h"
#include "support/testenv.h"
#include "tools/cameradevices.h"
#include "tools/sccamerawindow.h"

#include <QApplication>
#include <QCamera>
#include <QLabel>
#include <QMediaDevices>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kCamera = QStringLiteral("Desk Camera");
const QString kLost = QStringLiteral("The camera was disconnected");
} // namespace

class TestCameraUnplug : public QObject
{
    Q_OBJECT

    QTemporaryDir cameraFolder;
    SCCameraWindow *window = nullptr;
    // The device side on its own, beside the window's.
    CameraDevices devices;
    QByteArray startedId;

    QLabel *label() const { return window->findChild<QLabel *>(QStringLiteral("loadingLabel")); }
    bool showsNote(const QString &text) const
    {
        return label()->isVisible() && label()->text() == text && !window->isShowingFrames();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        QVERIFY(cameraFolder.isValid());
        qputenv("NORVEL_TESTCAM_DIR", cameraFolder.path().toLocal8Bit());
        qputenv("NORVEL_TESTCAM_DEVICES", "");
        qputenv("NORVEL_TESTCAM_PATTERN", "green");
        qputenv("NORVEL_TESTCAM_DELAY_MS", "0");
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), kCamera, QStringLiteral("640x480@30")));
        cameratest::startLog();
        window = new SCCameraWindow;
        window->show();
        QVERIFY2(cameratest::waitForLiveFrames(window), qPrintable(cameratest::logText().right(2000)));
        // Qt lists the camera twice by now; one listing is offered.
        QCOMPARE(QMediaDevices::videoInputs().size(), 2);
        const QList<QCameraDevice> usable = devices.refresh();
        QCOMPARE(usable.size(), 1);
        startedId = usable.first().id();
        QCOMPARE(window->currentCamera()->cameraDevice().id(), startedId);
    }

    void cleanupTestCase() { delete window; }

    void unplugAndReplug()
    {
        QVERIFY(cameratest::unplugCamera(cameraFolder.path(), kCamera));
        QVERIFY2(testenv::waitUntil([this] { return showsNote(kLost); }, 30000),
                 qPrintable(cameratest::logText().right(3000)));
        // What Qt still lists is the stale copy, which is not offered.
        QCOMPARE(QMediaDevices::videoInputs().size(), 1);
        QVERIFY(!CameraDevices::isListed(startedId));
        QVERIFY(devices.refresh().isEmpty());
        QVERIFY(devices.isGone(startedId));
        QVERIFY(devices.isGone(QMediaDevices::videoInputs().first().id()));
        QVERIFY(window->cameraList().isEmpty());
        // Says so for good, not only until the next device check.
        QTest::qWait(4500);
        QVERIFY(showsNote(kLost));

        QVERIFY(cameratest::plugCamera(cameraFolder.path(), kCamera, QStringLiteral("640x480@30")));
        QVERIFY2(cameratest::waitForLiveFrames(window, 30000), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
        QVERIFY(testenv::waitUntil([this] { return cameratest::isGreen(cameratest::screenColour(window->geometry())); },
                                   5000));
    }

    // The unplug lands anywhere from the start of the camera to a running picture,
    // also in the gap between the frames stopping and Qt noticing the device went.
    void unplugAtRandomMoments()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo() << "seed" << seed;
        QRandomGenerator random(seed);
        for (int round = 0; round < 12; ++round) {
            window->hideCameraWindow();
            if (!QFile::exists(cameraFolder.filePath(kCamera)))
                QVERIFY(cameratest::plugCamera(cameraFolder.path(), kCamera, QStringLiteral("640x480@30")));
            QVERIFY(testenv::waitUntil([this] { return !window->cameraList().isEmpty(); }, 15000));
            window->show();
            const int delayMs = int(random.bounded(2001));
            QTest::qWait(delayMs);
            QVERIFY(cameratest::unplugCamera(cameraFolder.path(), kCamera));
            QVERIFY2(testenv::waitUntil([this] { return showsNote(kLost) && window->cameraList().isEmpty(); }, 20000),
                     qPrintable(QStringLiteral("round %1, unplugged %2 ms after the show; label \"%3\"\n%4")
                                    .arg(round)
                                    .arg(delayMs)
                                    .arg(label()->text(), cameratest::logText().right(3000))));
            // The frame check and the device check both come round again meanwhile.
            QTest::qWait(1500);
            QVERIFY(window->isVisible());
            QVERIFY(showsNote(kLost));
        }
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), kCamera, QStringLiteral("640x480@30")));
        QVERIFY2(cameratest::waitForLiveFrames(window, 30000), qPrintable(cameratest::logText().right(3000)));
    }

    // A camera whose first frame takes 5 s after every start: "Starting camera..."
    // while it is waited for, then its picture, never the fallback.
    void slowFirstFrameStreams()
    {
        window->hideCameraWindow();
        qputenv("NORVEL_TESTCAM_DELAY_MS", "5000");
        bool starting = false, fallback = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            starting = starting || showsNote(QStringLiteral("Starting camera..."));
            fallback = fallback || label()->text() == QStringLiteral("Using fallback camera");
        });
        sampler.start(20);
        window->show();
        const bool live = cameratest::waitForLiveFrames(window, 45000);
        sampler.stop();
        qputenv("NORVEL_TESTCAM_DELAY_MS", "0");
        QVERIFY2(live, qPrintable(cameratest::logText().right(3000)));
        QVERIFY(starting);
        QVERIFY(!fallback);
        QVERIFY(!label()->isVisible());
        QCOMPARE(window->cameraList().size(), 1);
    }
};

NORVEL_TEST_MAIN(TestCameraUnplug, QApplication)
#include "tst_cameraunplug.moc"
