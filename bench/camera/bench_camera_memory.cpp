// Resident memory over many switch-ons and -offs of the webcam switch, with the
// session's test camera: RSS after every ten toggles (a toggle is on, the first
// frame shown, off). Beside it, the same toggles with nothing but Qt's own camera
// pieces (a QCamera, a QMediaCaptureSession and a QVideoWidget in a plain window,
// the camera made anew for every start), which is what the toolkit itself keeps.
// Started by bench/camera-memory.sh.
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "mainwindow/scmainwindow.h"
#include "tools/sccamerawindow.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QCamera>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>

#include <cstdio>
#include <malloc.h>
#include <functional>

namespace {

double rssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Runs toggles, printing RSS at the start and after every tenth, and what the
// allocator gives back to the system at that point (freed memory it was still
// holding, e.g. in the arenas of threads that ended); false when a start showed no
// frame. Each figure is a line of its own (the engine writes to the same stream).
bool measure(const char *what, int toggles, const std::function<bool()> &toggle)
{
    const double start = rssMiB();
    std::printf("%s: RSS before %.1f MiB\n", what, start);
    double at10 = 0, end = 0;
    for (int i = 1; i <= toggles; ++i) {
        if (!toggle()) {
            std::printf("%s: toggle %d showed no frame\n", what, i);
            return false;
        }
        if (i % 10 == 0) {
            end = rssMiB();
            malloc_trim(0);
            std::printf("%s: after %d toggles RSS %.1f MiB (%.1f MiB after giving back freed memory)\n", what, i, end,
                        rssMiB());
            std::fflush(stdout);
        }
        if (i == 10)
            at10 = end;
    }
    std::printf("%s: growth %.1f MiB over %d toggles, %.2f MiB a toggle after the 10th\n", what, end - start, toggles,
                toggles > 10 ? (end - at10) / double(toggles - 10) : 0.0);
    std::fflush(stdout);
    return true;
}

// holdMs < 0: each switch-on waits for the first frame and keeps it 300 ms; else the
// switch goes off again after holdMs, as quick clicks do (mostly before any frame).
bool mainWindowToggles(int toggles, int holdMs)
{
    settings::openSettings()->setValue(settings::key::firstRun, false);
    SCMainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // As in the running program: the engine is up before the camera is used.
    window.initializeObs();
    QTest::qWait(2000);
    auto *webcam = window.findChild<SCSwitchWidget *>(QStringLiteral("webcamSwitch"));
    const char *what = holdMs < 0 ? "webcam switch" : holdMs < 1000 ? "webcam switch, quick clicks" : "webcam switch, held 2.5 s";
    return measure(what, toggles, [&] {
        QTest::mouseClick(webcam, Qt::LeftButton); // on
        if (holdMs >= 0) {
            QTest::qWait(holdMs);
        } else {
            if (!QTest::qWaitFor([&] { return window.cameraPreview() && window.cameraPreview()->isShowingFrames(); },
                                 15000))
                return false;
            QTest::qWait(300);
        }
        QTest::mouseClick(webcam, Qt::LeftButton); // off
        QTest::qWait(300);
        return true;
    });
}

bool plainQtToggles(int toggles)
{
    QWidget window;
    window.resize(320, 240);
    auto *video = new QVideoWidget(&window);
    video->resize(320, 240);
    bool frame = false;
    QObject::connect(video->videoSink(), &QVideoSink::videoFrameChanged, &window,
                     [&](const QVideoFrame &f) { frame = frame || f.isValid(); });
    return measure("plain Qt camera", toggles, [&] {
        window.show();
        frame = false;
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (devices.isEmpty())
            return false;
        auto *session = new QMediaCaptureSession;
        auto *camera = new QCamera(devices.first());
        session->setVideoOutput(video);
        session->setCamera(camera);
        camera->start();
        const bool shown = QTest::qWaitFor([&] { return frame; }, 15000);
        QTest::qWait(300);
        camera->stop();
        session->setCamera(nullptr);
        session->setVideoOutput(nullptr);
        delete camera;
        delete session;
        window.hide();
        QTest::qWait(300);
        return shown;
    });
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int toggles = argc > 1 ? atoi(argv[1]) : 80;
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("window");
    const bool ok = mode == QStringLiteral("plain")   ? plainQtToggles(toggles)
                    : mode == QStringLiteral("quick") ? mainWindowToggles(toggles, 150)
                    : mode == QStringLiteral("held")  ? mainWindowToggles(toggles, 2500)
                                                      : mainWindowToggles(toggles, -1);
    return ok ? 0 : 2;
}
