// Drives the real main window for bench/areas.sh: time from the release of a
// region drag to the frame's first paint, from the pick click to the frame's
// first paint (the engine running, as in the program); and, with
// --picker-cpu, the window picker alone: the process's CPU while it follows a
// pointer that moves for 10 s, beside the same motion with the picker hidden.
//   norvel-area-bench RUNS | --picker-cpu

#include "app/settings.h"
#include "mainwindow/scmainwindow.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/windowhighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QElapsedTimer clock_;

void run(const QStringList &args)
{
    QProcess::execute("xdotool", args);
}

bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

void releaseOn(QWidget *tile)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tile, &release);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? -1 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// The first paint of the frame after it was shown.
class FirstPaint : public QObject
{
public:
    qint64 at = -1;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && at < 0)
            at = clock_.nsecsElapsed();
        return false;
    }
};

// When a left release reaches the program.
class ReleaseSeen : public QObject
{
public:
    qint64 at = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && qobject_cast<AreaSelector *>(watched) && at < 0)
            at = clock_.nsecsElapsed();
        return false;
    }
};

// Moves the pointer in relative steps (raw motion, as a mouse does) for `seconds`.
QStringList circling(double seconds)
{
    QStringList args;
    const int steps = int(seconds * 50);
    for (int i = 0; i < steps; ++i) {
        const int phase = (i / 25) % 4;
        const int dx = phase == 0 ? 12 : phase == 2 ? -12 : 0;
        const int dy = phase == 1 ? 8 : phase == 3 ? -8 : 0;
        args << "mousemove_relative" << "--" << QString::number(dx) << QString::number(dy) << "sleep" << "0.02";
    }
    return args;
}

} // namespace

// The picker alone (no engine rendering beside it): CPU while the pointer
// moves for 10 s over two windows, shown and then hidden.
int pickerCpu()
{
    WindowHighlighter picker;
    QWidget first, second;
    first.setGeometry(450, 250, 400, 300);
    second.setGeometry(900, 250, 400, 300);
    first.show();
    second.show();
    auto during = [&](bool shown) {
        picker.setVisible(shown);
        run({"mousemove", "520", "320"});
        waitFor([] { return false; }, 300);
        const double before = cpuSeconds();
        QElapsedTimer t;
        t.start();
        // A plain event loop: nothing of ours polls while the pointer moves.
        QProcess mover;
        QEventLoop loop;
        QObject::connect(&mover, &QProcess::finished, &loop, &QEventLoop::quit);
        mover.start("xdotool", circling(10));
        loop.exec();
        return (cpuSeconds() - before) / (t.elapsed() / 1000.0);
    };
    const double shown = during(true);
    const double hidden = during(false);
    std::printf("picker alone, cpu while moving, shown: %.4f cores\n", shown);
    std::printf("picker alone, cpu while moving, hidden: %.4f cores\n", hidden);
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    clock_.start();
    if (argc > 1 && QByteArray(argv[1]) == "--picker-cpu")
        return pickerCpu();
    const int runs = argc > 1 ? atoi(argv[1]) : 10;
    settings::openSettings()->setValue(settings::key::firstRun, false);
    SCMainWindow window;
    window.move(1250, 740);
    window.show();
    waitFor([&] { return window.isVisible(); });
    window.initializeObs();
    QWidget *regionTile = window.findChild<QWidget *>("selectRegionWidget");
    QWidget *windowTile = window.findChild<QWidget *>("selectWindowWidget");
    QWidget *fullTile = window.findChild<QWidget *>("fullScreenWidget");

    QList<double> release, pick;
    ReleaseSeen seen;
    app.installEventFilter(&seen);
    for (int i = 0; i < runs; ++i) {
        releaseOn(fullTile);
        waitFor([&] { return !window.frame() || !window.frame()->isVisible(); });
        releaseOn(regionTile);
        AreaSelector *selector = nullptr;
        waitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *s = qobject_cast<AreaSelector *>(w); s && s->isVisible())
                    selector = s;
            return selector != nullptr;
        });
        waitFor([] { return false; }, 300);
        run({"mousemove", QString::number(200 + 10 * i), "200", "mousedown", "1"});
        run({"mousemove_relative", "--", "150", "100", "sleep", "0.02", "mousemove_relative", "--", "150", "100"});
        waitFor([] { return false; }, 100);
        FirstPaint painted;
        if (window.frame())
            window.frame()->installEventFilter(&painted);
        seen.at = -1;
        QProcess::startDetached("xdotool", {"mouseup", "1"});
        waitFor([&] { return window.frame() && window.frame()->isVisible() && seen.at >= 0; });
        if (painted.at < 0 && window.frame()) {
            window.frame()->installEventFilter(&painted);
            waitFor([&] { return painted.at >= 0; }, 2000);
        }
        waitFor([&] { return painted.at >= 0; }, 2000);
        if (seen.at >= 0 && painted.at >= 0)
            release << (painted.at - seen.at) / 1e6;
        if (window.frame())
            window.frame()->removeEventFilter(&painted);
    }

    // Pick: an ordinary window under the pointer, clicked.
    QWidget target;
    target.setGeometry(500, 300, 400, 300);
    target.show();
    waitFor([] { return false; }, 500);
    for (int i = 0; i < runs; ++i) {
        releaseOn(fullTile);
        waitFor([&] { return !window.frame() || !window.frame()->isVisible(); });
        releaseOn(windowTile);
        run({"mousemove", "700", QString::number(420 + i), "mousemove_relative", "--", "3", "3"});
        waitFor([&] { return window.highlighter()->isVisible(); });
        waitFor([] { return false; }, 200);
        qint64 clicked = -1;
        FirstPaint painted;
        window.frame()->installEventFilter(&painted);
        auto c = QObject::connect(window.highlighter(), &WindowHighlighter::windowClicked,
                                  [&] { clicked = clock_.nsecsElapsed(); });
        QProcess::startDetached("xdotool", {"click", "1"});
        waitFor([&] { return clicked >= 0 && painted.at >= 0; }, 5000);
        QObject::disconnect(c);
        window.frame()->removeEventFilter(&painted);
        if (clicked >= 0 && painted.at >= 0)
            pick << (painted.at - clicked) / 1e6;
    }

    std::printf("release-to-frame ms: median %.1f of %lld\n", median(release), static_cast<long long>(release.size()));
    std::printf("pick-click-to-frame ms: median %.1f of %lld\n", median(pick), static_cast<long long>(pick.size()));
    std::fflush(stdout);
    return 0;
}
