// Drives ObsWrapper the way the recording controller does and prints one JSON
// line per recording with the engine's own counters.
//
//   norvel-engine-bench --format N --seconds S --out BASE [--cycles N] [--region X,Y,W,H] [--mouse-effects] [--plain-mp4]
//
// --plain-mp4 records an MP4 the way the engine writes it without fragments
// (its own ffmpeg_output, no copy at the stop), to compare stop times with.
//   norvel-engine-bench --animate   (no engine: a full-screen picture that moves, until killed)
//   norvel-engine-bench --animate --still   (the same, mostly still: a terminal being typed into)
//   norvel-engine-bench --convert-gif INTERMEDIATE --out GIF   (the GIF conversion alone, timed)
//   --keep-intermediate (with --format 3): the GIF's intermediate is kept beside it as BASE.kept.mkv
//   norvel-engine-bench --finish-mp4 FILE [--by-copy]   (the stop's finish of a fragmented MP4 alone, timed;
//                        --by-copy: the full stream copy into a file beside it, as the stop did before)
//
// BASE gets "_NNN" per cycle when there is more than one. CPU seconds and peak
// memory cover the recordings only (from just before the first start to the
// end of the last stop), read with getrusage.

#include "engine/gifconverter.h"
#include "engine/obswrapper.h"
#include "engine/outputsettings.h"
#include "engine/recovery.h"
#include "engine/remux.h"

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs the event loop until the time is up or `done` is signalled; blocks in
// between (a loop that polls would take a core from the engine it measures).
void waitMs(int ms, ObsWrapper *obs = nullptr, int status = -1)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (obs)
        QObject::connect(obs, &ObsWrapper::recordStatusChanged, &loop, [&loop, status](int s) {
            if (s == status)
                loop.quit();
        });
    loop.exec();
}

// Runs the event loop until `done` holds or the time is up, looking 100 times
// a second (in between it blocks).
void waitFor(int ms, const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !done())
        waitMs(10);
}

// Something that moves on the screen for the recorders to record: bars that
// scroll and a box that bounces, redrawn 30 times a second.
// Still: a terminal being typed into, about eight keys a second, each repainting
// only its own cell; a full screen scrolls by one line.
class Animation : public QWidget
{
public:
    explicit Animation(bool typing)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
        , still(typing)
    {
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            ++frame;
            if (!still) {
                update();
                return;
            }
            const int columns = qMax(1, width() / kCell.width() - 2), rows = qMax(1, height() / kCell.height() - 2);
            if (++column >= columns) {
                column = 0;
                if (++row >= rows) {
                    row = rows - 1;
                    ++scrolled;
                    update();
                    return;
                }
            }
            update(cell(column, row));
        });
        timer->start(still ? 125 : 33);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        if (still) {
            p.fillRect(event->rect(), QColor(20, 24, 28));
            p.setPen(QColor(200, 220, 200));
            p.setFont(QFont(QStringLiteral("Monospace"), 11));
            const int columns = qMax(1, width() / kCell.width() - 2);
            for (int r = 0; r <= row; ++r)
                for (int c = 0; c < (r == row ? column + 1 : columns); ++c) {
                    const QRect box = cell(c, r);
                    if (box.intersects(event->rect()))
                        p.drawText(box, Qt::AlignCenter, QString(QChar('a' + (c * 7 + (r + scrolled) * 13) % 26)));
                }
            return;
        }
        const int bar = 80;
        for (int x = -bar * 2; x < width(); x += bar) {
            const int at = x + (frame * 6) % (bar * 2);
            p.fillRect(at, 0, bar, height(), QColor::fromHsv(((at / bar * 37 + frame) % 360 + 360) % 360, 160, 200));
        }
        const int range = qMax(1, width() - 300);
        const int bx = qAbs((frame * 17) % (2 * range) - range);
        const int by = qAbs((frame * 11) % (2 * (height() - 300)) - (height() - 300));
        p.fillRect(bx, by, 300, 300, Qt::white);
        p.setPen(Qt::black);
        p.setFont(QFont(QStringLiteral("Sans"), 48));
        p.drawText(QRect(bx, by, 300, 300), Qt::AlignCenter, QString::number(frame));
    }

private:
    static constexpr QSize kCell{10, 18};
    static QRect cell(int column, int row) { return QRect(QPoint((column + 1) * kCell.width(), (row + 1) * kCell.height()), kCell); }

    bool still = false;
    int frame = 0;
    int column = -1, row = 0, scrolled = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser args;
    args.addOptions({{"format", "RecordFormat index", "n", "0"},
                     {"seconds", "length of each recording", "s", "3"},
                     {"cycles", "recordings in a row", "n", "1"},
                     {"out", "base path of the files", "path"},
                     {"region", "X,Y,W,H of the screen to record (default: all of it)", "rect"},
                     {"mouse-effects", "draw the fixed circle and the click marks"},
                     {"idle", "start the engine as the program does and only measure its cost for S seconds", "s"},
                     {"plain-mp4", "an MP4 without fragments, through an output of its own"},
                     {"animate", "show a moving picture until killed; no recording"},
                     {"still", "with --animate: mostly still, a terminal being typed into"},
                     {"convert-gif", "convert a GIF recording's intermediate to --out", "file"},
                     {"finish-mp4", "finish a fragmented MP4 as the stop does", "file"},
                     {"by-copy", "with --finish-mp4: by a stream copy beside it instead"},
                     {"keep-intermediate", "with a GIF: keep what the engine wrote, as BASE.kept.mkv"}});
    args.process(app);
    if (args.isSet("convert-gif")) {
        QElapsedTimer wall;
        wall.start();
        int frames = 0;
        const QString error = gifconverter::convert(args.value("convert-gif"), args.value("out"),
                                                    [&frames](int done, int) { frames = done; });
        const QJsonObject line{{"seconds", wall.elapsed() / 1000.0}, {"frames", frames}, {"error", error}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return error.isEmpty() ? 0 : 1;
    }
    if (args.isSet("finish-mp4")) {
        const QString file = args.value("finish-mp4");
        const qint64 before = QFileInfo(file).size();
        qint64 extra = 0; // disk space needed beyond the file itself, at the most
        QElapsedTimer wall;
        wall.start();
        QString error;
        if (args.isSet("by-copy")) {
            const QString copy = file + QStringLiteral(".finishing");
            error = remux::copy(file, copy, "mp4", false);
            extra = QFileInfo(copy).size();
            if (error.isEmpty() && !QFile::remove(file))
                error = QStringLiteral("cannot replace %1").arg(file);
            if (error.isEmpty() && !QFile::rename(copy, file))
                error = QStringLiteral("cannot rename %1").arg(copy);
        } else {
            recovery::Recording recording;
            recording.target = recording.written = file;
            recording.format = 0;
            error = recovery::finish(recording, false);
            extra = QFileInfo(file).size() - before;
        }
        const QJsonObject line{{"seconds", wall.nsecsElapsed() / 1e9}, {"bytesBefore", before},
                               {"extraBytes", extra}, {"error", error}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return error.isEmpty() ? 0 : 1;
    }
    if (args.isSet("animate")) {
        Animation animation(args.isSet("still"));
        animation.show();
        return app.exec();
    }
    const QString out = args.value("out");
    if (out.isEmpty() && !args.isSet("idle")) {
        std::fputs("--out is required\n", stderr);
        return 2;
    }

    QRect region = QGuiApplication::primaryScreen()->geometry();
    if (args.isSet("region")) {
        const QStringList v = args.value("region").split(',');
        if (v.size() == 4)
            region = QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    int status = 0;
    {
        auto obs = std::make_unique<ObsWrapper>();
        if (!obs->initialize(uint32_t(screen.width()), uint32_t(screen.height()), 30) || obs->createScene() != 0)
            return 1;
        obs->loadMonitorList();
        obs_set_output_source(1, obs->speakerSourceHandle());
        obs_set_output_source(2, obs->micSourceHandle());
        const QByteArray monitor = obs->monitorNames().value(1).toUtf8();
        obs->setCaptureRegion(monitor.constData(), region.left(), screen.right() - region.right(), region.top(),
                              screen.bottom() - region.bottom());
        obs->resetVideo(uint32_t(region.width()), uint32_t(region.height()), uint32_t(region.width()),
                        uint32_t(region.height()), 30);
        obs->setCaptureCursor(true);
        obs->setMouseEffects(args.isSet("mouse-effects"));
        waitMs(500); // the capture's first frames

        if (args.isSet("idle")) {
            const double c0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            waitMs(int(args.value("idle").toDouble() * 1000));
            const QJsonObject idle{{"idle", true},
                                   {"path", capturepath::name(obs->capturePath())},
                                   {"cpuPerSecond", (cpuSeconds() - c0) / (wall.elapsed() / 1000.0)},
                                   {"peakRssKb", qint64(peakKb())}};
            std::printf("%s\n", QJsonDocument(idle).toJson(QJsonDocument::Compact).constData());
            return 0;
        }

        int lastStatus = -1;
        QObject::connect(obs.get(), &ObsWrapper::recordStatusChanged, [&](int s) { lastStatus = s; });
        const int cycles = args.value("cycles").toInt();
        const int ms = int(args.value("seconds").toDouble() * 1000);
        const double cpu0 = cpuSeconds();
        for (int i = 0; i < cycles; ++i) {
            const QString base = cycles > 1 ? QStringLiteral("%1_%2").arg(out).arg(i, 3, 10, QLatin1Char('0')) : out;
            const uint32_t total0 = obs_get_total_frames(), lagged0 = obs_get_lagged_frames();
            video_t *video = obs_get_video();
            const uint32_t skipped0 = video_output_get_skipped_frames(video);
            const uint32_t output0 = video_output_get_total_frames(video);
            const double c0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            lastStatus = -1;
            QElapsedTimer stopping;
            // The direct path's own counters: frames grabbed, and ticks a late
            // frame was repeated for (its lag) or the encoder fell behind on.
            uint64_t grabbed = 0, repeated = 0, directSkipped = 0;
            if (args.isSet("plain-mp4")) {
                OBSDataAutoRelease s = outputsettings::makeMP4Settings(base, 30, 4, uint32_t(region.width()),
                                                                       uint32_t(region.height()));
                obs_data_set_string(s, "muxer_settings", "");
                OBSOutputAutoRelease output = obs_output_create("ffmpeg_output", "bench_plain_mp4", s, nullptr);
                obs_output_set_mixer(output, 1);
                obs_output_set_media(output, obs_get_video(), obs_get_audio());
                static std::atomic_bool stopped;
                stopped = false;
                auto onStop = [](void *, calldata_t *) { stopped = true; };
                signal_handler_connect(obs_output_get_signal_handler(output), "stop", onStop, nullptr);
                obs_output_start(output);
                waitMs(ms);
                stopping.start();
                obs_output_stop(output);
                waitFor(120000, [&] { return stopped.load() && !obs_output_active(output); });
                lastStatus = stopped ? 2 : -1;
                signal_handler_disconnect(obs_output_get_signal_handler(output), "stop", onStop, nullptr);
            } else {
                obs->setupFFmpeg(base, uint32_t(region.width()), uint32_t(region.height()), 30, 4,
                                 args.value("format").toInt());
                obs->startRecording();
                waitMs(ms, obs.get(), 2);
                if (const DirectCapture *direct = obs->directCaptureOf(obs->outputHandle())) {
                    grabbed = direct->framesGrabbed();
                    repeated = direct->framesRepeated();
                    directSkipped = video_output_get_skipped_frames(direct->video());
                }
                if (args.isSet("keep-intermediate")) {
                    // A second name for the file: it outlives the conversion's removal.
                    const QString written = obs->fileBeingWritten(), kept = base + QStringLiteral(".kept.mkv");
                    QFile::remove(kept);
                    if (::link(QFile::encodeName(written).constData(), QFile::encodeName(kept).constData()) != 0)
                        std::fprintf(stderr, "cannot keep %s\n", qPrintable(written));
                }
                stopping.start();
                obs->stopRecording(false);
                if (lastStatus != 2)
                    waitMs(120000, obs.get(), 2);
            }
            const double stopSeconds = stopping.elapsed() / 1000.0;
            const QJsonObject line{
                {"cycle", i},
                {"file", base},
                {"status", lastStatus},
                {"stopCode", obs->lastStopCode()},
                {"error", obs->lastError()},
                {"wallSeconds", wall.elapsed() / 1000.0},
                {"stopSeconds", stopSeconds},
                {"cpuSeconds", cpuSeconds() - c0},
                {"framesRendered", qint64(obs_get_total_frames() - total0)},
                {"framesLagged", qint64(obs_get_lagged_frames() - lagged0)},
                {"framesSkipped", qint64(video_output_get_skipped_frames(video) - skipped0)},
                {"framesOutput", qint64(video_output_get_total_frames(video) - output0)},
                {"path", capturepath::name(obs->capturePath())},
                {"directGrabbed", qint64(grabbed)},
                {"directRepeated", qint64(repeated)},
                {"directSkipped", qint64(directSkipped)},
            };
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
            if (lastStatus != 2)
                status = 1;
        }
        const QJsonObject total{{"total", true},
                                {"cpuSeconds", cpuSeconds() - cpu0},
                                {"peakRssKb", qint64(peakKb())}};
        std::printf("%s\n", QJsonDocument(total).toJson(QJsonDocument::Compact).constData());
    } // every engine object goes before the application object
    return status;
}
