// Cost of keeping the program's own windows out of a screen capture: the same
// XShm grab of the whole screen at 30 frames a second, once plain and once with
// the excluded windows rebuilt, on a screen with several windows (translucent,
// an animated one, another's menu-like pop-up). Prints CPU seconds per frame of
// this process and of the X server (which does the compositing work).
//
//   bench_exclusion FRAMES XSERVER_PID

#include "platform/platform.h"
#include "platform/x11/captureexclusion_x11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

class Painted : public QWidget
{
public:
    Painted(QColor fill, bool translucent, bool moving) : colour(fill), animated(moving)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        if (translucent)
            setAttribute(Qt::WA_TranslucentBackground);
        if (animated) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { ++frame; update(); });
            timer->start(33);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), colour);
        if (animated)
            p.fillRect((frame * 7) % width(), 0, 40, height(), Qt::white);
    }

private:
    QColor colour;
    bool animated;
    int frame = 0;
};

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double serverSeconds(long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stat.readAll().split(')').value(1).trimmed().split(' ');
    // utime and stime are the 14th and 15th fields; the split starts at the 3rd.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int frames = argc > 1 ? atoi(argv[1]) : 300;
    const long server = argc > 2 ? atol(argv[2]) : 0;

    // What a desktop shows while recording: windows beneath, a translucent one,
    // an animated one, and our toolbar and main window over them.
    std::vector<std::unique_ptr<QWidget>> windows;
    auto add = [&](QColor colour, QRect geometry, bool translucent, bool animated) {
        windows.push_back(std::make_unique<Painted>(colour, translucent, animated));
        windows.back()->setGeometry(geometry);
        windows.back()->show();
        return windows.back().get();
    };
    add(QColor(200, 40, 40), QRect(0, 0, 1920, 1080), false, false);
    add(QColor(40, 160, 40), QRect(300, 200, 900, 600), false, false);
    add(QColor(40, 40, 200, 140), QRect(700, 150, 500, 400), true, false);
    add(QColor(90, 90, 90), QRect(820, 880, 640, 360), false, true);
    QWidget *toolbar = add(QColor(37, 37, 38), QRect(820, 940, 280, 40), false, false);
    QWidget *mainWindow = add(QColor(40, 40, 46), QRect(635, 379, 650, 322), false, false);
    add(QColor(240, 240, 240), QRect(900, 960, 160, 200), false, false); // a pop-up over the toolbar

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    const int shmid = shmget(IPC_PRIVATE, size_t(w) * size_t(h) * 4, IPC_CREAT | 0600);
    auto *pixels = static_cast<uint8_t *>(shmat(shmid, nullptr, 0));
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, uint32_t(shmid), 0);
    shmctl(shmid, IPC_RMID, nullptr);

    auto run = [&](bool exclude, bool withMainWindow) {
        mainWindow->setVisible(withMainWindow);
        platform::setExcludedFromCapture(toolbar, exclude);
        platform::setExcludedFromCapture(mainWindow, exclude);
        platform::x11::ExclusionPatcher patcher;
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            app.processEvents(QEventLoop::AllEvents, 50);
        const double ours = processSeconds(), xs = serverSeconds(server);
        int done = 0;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        // Real time at 30 frames a second, the windows animating meanwhile.
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            auto *r = xcb_shm_get_image_reply(
                c, xcb_shm_get_image(c, screen->root, 0, 0, uint16_t(w), uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                     segment, 0),
                nullptr);
            std::free(r);
            if (exclude)
                patcher.patch(pixels, w * 4, QRect(0, 0, w, h));
            if (++done == frames)
                loop.quit();
        });
        tick.start(33);
        loop.exec();
        return std::pair{(processSeconds() - ours) / frames, (serverSeconds(server) - xs) / frames};
    };

    // While recording the main window is minimised: the toolbar alone is the
    // usual case; the main window on screen as well is the worst.
    for (bool withMainWindow : {false, true})
        for (int round = 0; round < 3; ++round)
            for (bool exclude : {false, true}) {
                const auto [ours, xs] = run(exclude, withMainWindow);
                std::printf("%s %s ours_ms_per_frame=%.3f xserver_ms_per_frame=%.3f total_ms_per_frame=%.3f\n",
                            withMainWindow ? "toolbar+main" : "toolbar", exclude ? "excluded" : "plain",
                            ours * 1000, xs * 1000, (ours + xs) * 1000);
                std::fflush(stdout);
            }
    shmdt(pixels);
    xcb_disconnect(c);
    return 0;
}
