// The webcam switch of the Recording page with the session's test camera: the
// camera window it shows and hides, where it appears, and the camera picture in
// a full-screen recording.
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "mainwindow/scmainwindow.h"
#include "recording/scfullscreentoolbar.h"
#include "recordingtest.h"
#include "support/mainwindow.h"
#include "support/testenv.h"
#include "tools/cameratest.h"
#include "tools/sccamerawindow.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QCamera>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include <memory>

class TestWebcamSwitch : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;

    SCSwitchWidget *webcamSwitch() const { return window->findChild<SCSwitchWidget *>("webcamSwitch"); }
    SCCameraWindow *camera() const { return window->cameraPreview(); }
    QLabel *label() const { return camera()->findChild<QLabel *>("loadingLabel"); }
    QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    void flipSwitch(bool expected)
    {
        QTest::mouseClick(webcamSwitch(), Qt::LeftButton);
        QCOMPARE(webcamSwitch()->isChecked(), expected);
    }

    // Drags the camera window by its interior as a user would.
    void dragCamera(const QPoint &by)
    {
        const QPoint inside(camera()->width() / 2, camera()->height() / 2);
        QTest::mousePress(camera(), Qt::LeftButton, Qt::NoModifier, inside);
        QMouseEvent move(QEvent::MouseMove, inside + by, camera()->mapToGlobal(inside + by), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(camera(), &move);
        QTest::mouseRelease(camera(), Qt::LeftButton, Qt::NoModifier, inside + by);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        // As at start-up: the engine comes up before the camera is ever shown.
        window = testenv::startMainWindow(cameratest::startLog);
        QVERIFY(window);
    }

    void cleanupTestCase() { window.reset(); }

    // On: 320 x 240 at the bottom-right of the available area, the loading label
    // while the camera starts, then the live picture at the camera's 16:9.
    void switchOnShowsTheCamera()
    {
        QVERIFY(!camera());
        bool labelWhileStarting = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!camera() || !camera()->isVisible())
                return;
            if (!camera()->isShowingFrames() && label()->isVisible() && label()->text() == "Loading camera...")
                labelWhileStarting = true;
        });
        sampler.start(5);
        flipSwitch(true);
        QVERIFY(QTest::qWaitFor([this] { return camera() && camera()->isVisible(); }, 5000));
        QVERIFY2(cameratest::waitForLiveFrames(camera()), qPrintable(cameratest::logText().right(3000)));
        sampler.stop();

        const QRect a = available();
        QVERIFY(cameratest::logText().contains(QStringLiteral("Info: Positioned camera window at (%1,%2) with size 320x240")
                                                   .arg(a.right() - 20 - 320)
                                                   .arg(a.bottom() - 20 - 240)));
        QVERIFY(labelWhileStarting);
        QVERIFY(!label()->isVisible());
        // 1280x720 is the largest format at 30 fps: 320 wide, 180 high, kept in the corner.
        QCOMPARE(camera()->currentCamera()->cameraFormat().resolution(), QSize(1280, 720));
        QCOMPARE(camera()->geometry(), QRect(a.right() - 20 - 320, a.bottom() - 20 - 180, 320, 180));
        QVERIFY(QTest::qWaitFor([this] { return cameratest::isGreen(cameratest::screenColour(camera()->geometry())); },
                                5000));
    }

    void offHidesAndOnRestoresThePlace()
    {
        dragCamera(QPoint(-400, -300));
        const QRect moved = camera()->geometry();
        QCOMPARE(moved.size(), QSize(320, 180));
        flipSwitch(false);
        QVERIFY(!camera()->isVisible());
        QVERIFY(!camera()->currentCamera());
        flipSwitch(true);
        QVERIFY(camera()->isVisible());
        QCOMPARE(camera()->geometry(), moved);
        QVERIFY(cameratest::waitForLiveFrames(camera()));
    }

    // The window's own close (Alt+F4 through the window manager) hides it while the
    // switch stays on; the switch then toggles: off shows it again, on hides it.
    void ownCloseThenSwitchToggles()
    {
        const QString id = QString::number(camera()->winId());
        QVERIFY(!testenv::run("wmctrl", {"-i", "-c", id}).isNull() || true);
        QVERIFY(QTest::qWaitFor([this] { return !camera()->isVisible(); }, 5000));
        QVERIFY(webcamSwitch()->isChecked());
        QVERIFY(!camera()->currentCamera());
        flipSwitch(false);
        QVERIFY(camera()->isVisible());
        QVERIFY(cameratest::waitForLiveFrames(camera()));
        flipSwitch(true);
        QVERIFY(!camera()->isVisible());
        flipSwitch(false);
        QVERIFY(camera()->isVisible());
        QVERIFY(cameratest::waitForLiveFrames(camera()));
    }

    // The camera window is recorded with the screen: the decoded frame shows the
    // test camera's green where the window sits.
    void recordingContainsTheCamera()
    {
        camera()->setGeometry(QRect(200, 200, 480, 270));
        QVERIFY(cameratest::waitForLiveFrames(camera()));
        const QRect place = camera()->geometry();
        const QString folder = QDir::homePath() + "/Videos/Norvel";
        QTest::mouseClick(window->findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return window->isRecordingActive(); }, 10000));
        QTest::qWait(3000);
        QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !window->isRecordingActive(); }, 20000));
        const QStringList files = QDir(folder).entryList({"*.mp4"}, QDir::Files, QDir::Time);
        QVERIFY(!files.isEmpty());
        const QString file = folder + "/" + files.first();
        const recordingtest::MediaInfo info = recordingtest::probe(file);
        QVERIFY2(info.ok && info.hasVideo && info.width == 1920, qPrintable(file));
        const QString frame = QDir::temp().filePath("camera-frame.png");
        QFile::remove(frame);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-ss", "0.5", "-i", file, "-frames:v", "1", frame});
        QVERIFY(ffmpeg.waitForFinished(30000));
        const QImage image(frame);
        QVERIFY2(!image.isNull(), qPrintable(file + ": " + QString::fromLocal8Bit(ffmpeg.readAllStandardError())));
        const QColor inside = image.pixelColor(place.center());
        QVERIFY2(cameratest::isGreen(inside), qPrintable(inside.name()));
        // And not everywhere: the desktop beside it is not the camera's green.
        QVERIFY(!cameratest::isGreen(image.pixelColor(place.right() + 60, place.center().y())));
    }
};

NORVEL_TEST_MAIN(TestWebcamSwitch, QApplication)
#include "tst_webcamswitch.moc"
