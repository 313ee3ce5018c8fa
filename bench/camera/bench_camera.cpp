// The main window with the webcam switch and the session's test camera, driven as a
// user drives it: time from the switch turned on to the first camera frame shown,
// the process's CPU while the camera window shows its picture, and the CPU a
// camera window adds to a full-screen recording. Started by bench/camera.sh.
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "mainwindow/scmainwindow.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/sccamerawindow.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// CPU seconds of this process so far.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Cores used over the next ms milliseconds, the event loop running.
double coresOver(int ms)
{
    const double c0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(ms);
    return (cpuSeconds() - c0) / (double(wall.elapsed()) / 1000.0);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    const int samples = argc > 2 ? atoi(argv[2]) : 10;
    settings::openSettings()->setValue(settings::key::firstRun, false);

    SCMainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *webcam = window.findChild<SCSwitchWidget *>(QStringLiteral("webcamSwitch"));
    auto flip = [&] { QTest::mouseClick(webcam, Qt::LeftButton); };

    // Switch on to first frame: the first time (the window is created), then a
    // median over later switch-ons (the window reused).
    QElapsedTimer clock;
    clock.start();
    flip();
    if (!QTest::qWaitFor([&] { return window.cameraPreview() && window.cameraPreview()->isShowingFrames(); }, 15000))
        return 2;
    const double firstMs = double(clock.elapsed());
    SCCameraWindow *camera = window.cameraPreview();
    QList<double> later;
    for (int i = 0; i < samples; ++i) {
        flip(); // off
        QTest::qWait(700);
        QSignalSpy shown(camera, &SCCameraWindow::cameraFrameShown);
        clock.restart();
        flip(); // on
        if (!shown.wait(15000))
            return 3;
        later.append(double(clock.elapsed()));
    }
    std::printf("switch on to first camera frame shown: first time %.0f ms, then median %.0f ms over %d (min %.0f, max %.0f)\n",
                firstMs, median(later), samples, *std::min_element(later.begin(), later.end()),
                *std::max_element(later.begin(), later.end()));

    // CPU with the window showing 640x480 at 30 fps, and with it hidden.
    QTest::qWait(1000);
    const double showing = coresOver(seconds * 1000);
    flip();
    QTest::qWait(1000);
    const double hidden = coresOver(seconds * 1000);
    std::printf("process CPU over %d s: camera window showing %.3f cores, hidden %.3f cores, the window's share %.3f cores\n",
                seconds, showing, hidden, showing - hidden);

    // A full-screen recording without and with the camera window on the screen
    // (the engine starts only now, so that it is not part of the figures above).
    window.initializeObs();
    auto record = [&](bool withCamera) -> double {
        if (withCamera != camera->isVisible())
            flip();
        QTest::qWait(1500);
        QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("recordingControlWidget")), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return window.isRecordingActive(); }, 10000))
            return -1;
        QTest::qWait(500);
        const double cores = coresOver(seconds * 1000);
        QTest::mouseClick(window.toolbar()->findChild<QPushButton *>(QStringLiteral("recordButton")), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 20000))
            return -1;
        QTest::qWait(1000);
        return cores;
    };
    const double plain = record(false);
    const double withCamera = record(true);
    std::printf("full-screen recording over %d s: %.3f cores, with the camera window %.3f cores, added %.3f cores (%.1f %%)\n",
                seconds, plain, withCamera, withCamera - plain, 100.0 * (withCamera - plain) / plain);
    std::fflush(stdout);
    return 0;
}
