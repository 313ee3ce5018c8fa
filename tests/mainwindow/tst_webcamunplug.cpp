// The camera unplugged while its window shows during a full-screen recording: the
// window says the camera went, the recording goes on to its stop and plays for
// its whole length.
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
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestWebcamUnplug : public QObject
{
    Q_OBJECT

    QTemporaryDir cameraFolder;
    std::unique_ptr<SCMainWindow> window;

    SCCameraWindow *camera() const { return window->cameraPreview(); }
    QLabel *label() const { return camera()->findChild<QLabel *>("loadingLabel"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        QVERIFY(cameraFolder.isValid());
        qputenv("NORVEL_TESTCAM_DIR", cameraFolder.path().toLocal8Bit());
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), "USB Camera", "640x480@30"));
        window = testenv::startMainWindow(cameratest::startLog);
        QVERIFY(window);
    }

    void cleanupTestCase() { window.reset(); }

    void unplugDuringRecording()
    {
        QTest::mouseClick(window->findChild<SCSwitchWidget *>("webcamSwitch"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return camera() && camera()->isVisible(); }, 5000));
        QVERIFY2(cameratest::waitForLiveFrames(camera()), qPrintable(cameratest::logText().right(3000)));

        QTest::mouseClick(window->findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return window->isRecordingActive(); }, 10000));
        QElapsedTimer recording;
        recording.start();
        QTest::qWait(2000);
        QVERIFY(cameratest::unplugCamera(cameraFolder.path(), "USB Camera"));
        QVERIFY2(QTest::qWaitFor(
                     [this] { return label()->isVisible() && label()->text() == "The camera was disconnected"; }, 15000),
                 qPrintable(cameratest::logText().right(3000)));
        // The frame check and the device check come round a few times meanwhile.
        QTest::qWait(4000);
        QVERIFY(window->isRecordingActive());
        const double recordedS = double(recording.elapsed()) / 1000.0;
        QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !window->isRecordingActive(); }, 20000));

        const QString folder = QDir::homePath() + "/Videos/Norvel";
        const QStringList files = QDir(folder).entryList({"*.mp4"}, QDir::Files, QDir::Time);
        QVERIFY(!files.isEmpty());
        const recordingtest::MediaInfo info = recordingtest::probe(folder + "/" + files.first());
        QVERIFY2(info.ok && info.hasVideo, qPrintable(files.first()));
        QVERIFY2(info.duration >= recordedS - 1.5, qPrintable(QString("%1 s of %2 s").arg(info.duration).arg(recordedS)));
    }
};

NORVEL_TEST_MAIN(TestWebcamUnplug, QApplication)
#include "tst_webcamunplug.moc"
