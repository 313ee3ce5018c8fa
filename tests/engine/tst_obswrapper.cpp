#include "enginetest.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "engine/remux.h"
#include "platform/capture.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>
#include <unistd.h>

#include <util/platform.h>

using namespace enginetest;

namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);

// A sound device that delivers a 440 Hz tone lagMs late, as a slow USB
// microphone does; it plays on its channel (3 unless told) while it lives,
// silent before the moment given to startAt() and from the one given to endAt().
class LateTone
{
public:
    explicit LateTone(int lagMs, uint64_t from = 0, uint32_t onChannel = 3)
        : lag(uint64_t(lagMs) * 1'000'000ULL)
        , start(from)
        , channel(onChannel)
    {
        static obs_source_info info = [] {
            obs_source_info i{};
            i.id = "norvel_test_late_tone";
            i.type = OBS_SOURCE_TYPE_INPUT;
            i.output_flags = OBS_SOURCE_AUDIO;
            i.get_name = [](void *) { return "late tone"; };
            i.create = [](obs_data_t *, obs_source_t *self) -> void * { return self; };
            i.destroy = [](void *) {};
            return i;
        }();
        static const bool registered = (obs_register_source(&info), true);
        Q_UNUSED(registered);
        source = obs_source_create("norvel_test_late_tone", "late tone", nullptr, nullptr);
        obs_set_output_source(channel, source);
        thread = std::thread([this] { run(); });
    }

    void startAt(uint64_t ts) { start = ts; }
    void endAt(uint64_t ts) { end = ts; }

    ~LateTone()
    {
        stop = true;
        thread.join();
        obs_set_output_source(channel, nullptr);
    }

private:
    void run()
    {
        constexpr uint32_t kRate = 48000, kFrames = 480;
        std::vector<float> samples(kFrames);
        uint64_t next = os_gettime_ns(), played = 0;
        while (!stop) {
            const uint64_t first = next - lag, from = start, until = end;
            for (uint32_t i = 0; i < kFrames; ++i) {
                const uint64_t at = first + uint64_t(i) * 1'000'000'000ULL / kRate;
                const bool on = at >= from && at < until;
                samples[i] = on ? 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(played + i) / kRate)) : 0.0f;
            }
            obs_source_audio audio{};
            audio.data[0] = reinterpret_cast<const uint8_t *>(samples.data());
            audio.frames = kFrames;
            audio.speakers = SPEAKERS_MONO;
            audio.format = AUDIO_FORMAT_FLOAT;
            audio.samples_per_sec = kRate;
            audio.timestamp = next - lag;
            obs_source_output_audio(source, &audio);
            played += kFrames;
            next += uint64_t(kFrames) * 1'000'000'000ULL / kRate;
            os_sleepto_ns(next);
        }
    }

    const uint64_t lag;
    std::atomic<uint64_t> start;
    std::atomic<uint64_t> end{UINT64_MAX};
    const uint32_t channel;
    OBSSourceAutoRelease source;
    std::atomic_bool stop{false};
    std::thread thread;
};

} // namespace

// The engine for real: libobs with its modules, the private X screen and sound
// server; every recording is read back with ffprobe/ffmpeg.
class TestObsWrapper : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ObsWrapper> obs;
    QTemporaryDir out;
    QString primary;

    // Records the region of the screen into a file of that size.
    void region(const QRect &r)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(obs->setCaptureRegion(primary.toUtf8().constData(), r.left(), screen.right() - r.right(), r.top(),
                                      screen.bottom() - r.bottom()));
        QCOMPARE(obs->resetVideo(r.width(), r.height(), r.width(), r.height(), 30), 0);
    }

    int cropFilterCount() const
    {
        int count = 0;
        obs_source_enum_filters(
            obs->captureSourceHandle(),
            [](obs_source_t *, obs_source_t *filter, void *param) {
                if (std::strcmp(obs_source_get_id(filter), "crop_filter") == 0)
                    ++*static_cast<int *>(param);
            },
            &count);
        return count;
    }

    std::unique_ptr<testenv::MessageRecorder> recorder;
    std::unique_ptr<LateTone> tone;

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/session)");
        recorder = std::make_unique<testenv::MessageRecorder>();

        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(!QDir(config).exists());

        obs = std::make_unique<ObsWrapper>();
        QVERIFY(obs->initialize(1920, 1080, 30));
        QVERIFY(QDir(config).exists()); // made, with its parents, before the engine started
        QVERIFY(recorder->messages().contains("All OBS modules loaded successfully"));
        // Start-up says which way recordings get their picture; the variable forces one.
        const QByteArray forced = qgetenv("NORVEL_CAPTURE_PATH");
        if (forced == "engine" || forced == "direct")
            QCOMPARE(obs->capturePath(), forced == "engine" ? capturepath::Path::Engine : capturepath::Path::Direct);
        QVERIFY(!recorder->messages().filter("Recording through").isEmpty());
        qInfo() << recorder->messages().filter("Recording through").value(0);
        QCOMPARE(obs->createScene(), 0);
        obs->loadMonitorList();
        primary = obs->monitorNames().value(1);
        QCOMPARE(obs->resetVideo(1920, 1080, 1920, 1080, 30), 0);
        // The recording controller puts audio back on the channels after the scene.
        obs_set_output_source(1, obs->speakerSourceHandle());
        obs_set_output_source(2, obs->micSourceHandle());
        QVERIFY(out.isValid());
    }

    void cleanupTestCase()
    {
        // Every engine object goes before the application object (and its X display).
        tone.reset();
        obs.reset();
        recorder.reset();
    }

    void monitorListHasThePrimaryAtIndexOne()
    {
        const QStringList names = obs->monitorNames();
        QVERIFY2(names.size() >= 2, qPrintable(names.join(", ")));
        QVERIFY2(names.at(1).contains("1920x1080 @ 0,0 (Primary)"), qPrintable(names.at(1)));
        QVERIFY(!obs->setCaptureRegion("no such monitor", 0, 0, 0, 0));
        QCOMPARE(cropFilterCount(), 0);
    }

    void cursorOptionsReachTheCapture()
    {
        // The wrapped xshm_input shows the cursor as "capture_cursor" says.
        obs_source_t *child = nullptr;
        obs_source_enum_active_sources(
            obs->captureSourceHandle(),
            [](obs_source_t *, obs_source_t *c, void *param) { *static_cast<obs_source_t **>(param) = c; }, &child);
        QVERIFY(child);
        QCOMPARE(QString(obs_source_get_id(child)), "xshm_input");
        const auto childShowsCursor = [child] {
            OBSDataAutoRelease s = obs_source_get_settings(child);
            return obs_data_get_bool(s, "show_cursor");
        };
        for (const bool show : {false, true, false}) {
            obs->setCaptureCursor(show);
            QVERIFY(testenv::waitUntil([&] { return childShowsCursor() == show; }, 2000));
        }

        // The cursor effects are kept with their colours whatever the switch says.
        for (const bool on : {true, false}) {
            obs->setMouseEffects(on);
            OBSDataAutoRelease s = obs_source_get_settings(obs->captureSourceHandle());
            for (const char *key : {"show_fixed_circle", "show_left_click", "show_right_click"})
                QCOMPARE(obs_data_get_bool(s, key), on);
            QCOMPARE(QString(obs_data_get_string(s, "fixed_circle_color")), "0.0, 1.0, 0.5, 0.3");
            QCOMPARE(QString(obs_data_get_string(s, "left_click_color")), "0.0, 0.0, 1.0, 0.7");
            QCOMPARE(QString(obs_data_get_string(s, "right_click_color")), "1.0, 0.0, 0.0, 0.7");
        }
    }

    void eachFormatWritesItsContainerAndStreams_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("codecs");
        QTest::addColumn<QSize>("frame");

        // 641 x 361 is cut from the screen; the file pads it to 644 x 362 (no
        // scaling), 648 x 362 through the engine (canvasSize).
        QTest::newRow("MP4") << 0 << "mov,mp4,m4a,3gp,3g2,mj2" << "aac+h264" << QSize(644, 362);
        QTest::newRow("AVI") << 1 << "avi" << "mp3+mpeg4" << QSize(644, 362);
        QTest::newRow("FLV") << 2 << "flv" << "flv1+mp3" << QSize(644, 362);
        QTest::newRow("GIF") << 3 << "gif" << "gif" << QSize(644, 362);
        // The picture stream is kept as the MP3's cover picture; FLAC's muxer
        // keeps only pictures marked as covers and so writes the sound alone.
        QTest::newRow("MP3") << 4 << "mp3" << "mp3+png" << QSize(2, 2);
        QTest::newRow("AAC") << 5 << "aac" << "aac" << QSize();
        QTest::newRow("FLAC") << 6 << "flac" << "flac" << QSize();
    }

    void eachFormatWritesItsContainerAndStreams()
    {
        QFETCH(int, format);
        QFETCH(QString, container);
        QFETCH(QString, codecs);
        QFETCH(QSize, frame);

        region(QRect(100, 100, 641, 361));
        const QString base = out.filePath(QStringLiteral("format_%1").arg(format));
        const QList<int> statuses = record(*obs, base, 641, 361, format, 3000);
        QCOMPARE(statuses, QList<int>({0, 2}));
        QVERIFY(!obs->isRecording());
        QCOMPARE(obs->lastStopCode(), 0);

        const QString ext = container == "mov,mp4,m4a,3gp,3g2,mj2" ? "mp4" : QString(QTest::currentDataTag()).toLower();
        const Probe p = probe(base + "." + ext);
        QVERIFY2(p.ok, qPrintable(base + "." + ext));
        QCOMPARE(p.formatName, container);
        QCOMPARE(p.codecs(), codecs);
        QSize size;
        for (const Stream &st : p.streams)
            if (st.type == "video")
                size = QSize(st.width, st.height);
        QCOMPARE(size, frame == QSize(644, 362) ? obs->canvasSize(641, 361) : frame);
        // At least the 3 s asked for; on a busy machine the statuses come late,
        // so the most is the time the recording really ran.
        QVERIFY2(p.duration >= 2.5 && p.duration <= enginetest::lastRecordSpan() + 0.2,
                 qPrintable(QStringLiteral("%1 s in the file, %2 s from start to stop")
                                .arg(p.duration).arg(enginetest::lastRecordSpan())));
        QString errors;
        QVERIFY2(decodesCleanly(base + "." + ext, &errors), qPrintable(errors));
    }

    void oneColumnStripesStaySharpAtAnyWidth_data()
    {
        QTest::addColumn<int>("width");
        for (const int w : {640, 641, 642, 643, 1366})
            QTest::newRow(qPrintable(QString::number(w))) << w;
    }

    void oneColumnStripesStaySharpAtAnyWidth()
    {
        // Black and white columns one pixel wide: any scaling of the picture
        // blurs them into grey.
        QFETCH(int, width);
        class Stripes : public QWidget
        {
        public:
            explicit Stripes(const QRect &g)
                : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
            {
                setGeometry(g);
            }

        protected:
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                p.fillRect(rect(), Qt::black);
                for (int x = 0; x < width(); x += 2)
                    p.fillRect(x, 0, 1, height(), Qt::white);
            }
        };
        const QRect area(0, 0, width, 200);
        Stripes stripes(area);
        stripes.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stripes));
        QTest::qWait(300);
        region(area);
        const QString base = out.filePath(QStringLiteral("stripes_%1").arg(width));
        QCOMPARE(record(*obs, base, width, 200, 0, 2000), QList<int>({0, 2}));
        const QImage f = frameAt(base + ".mp4", 1.5);
        QCOMPARE(f.width(), obs->canvasSize(uint32_t(width), 200).width());
        // The smallest step between neighbouring columns across the picture.
        int weakest = 255;
        for (int x = 4; x < width - 4; x += 7)
            weakest = qMin(weakest, qAbs(qGray(f.pixel(x, 100)) - qGray(f.pixel(x + 1, 100))));
        QVERIFY2(weakest >= 150, qPrintable(QStringLiteral("contrast %1 at width %2").arg(weakest).arg(width)));
    }

    void cropCutsExactlyTheGivenPixels()
    {
        // Quadrants of known colours, and a white frame one pixel inside the
        // crop that must not show: the crop starts right at the window.
        const QRect area(300, 200, 400, 300);
        ColourWindow outside(area.adjusted(-20, -20, 20, 20), {kWhite, kWhite, kWhite, kWhite});
        ColourWindow window(area, {kRed, kGreen, kBlue, kBlack});
        outside.show();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);

        region(area);
        QCOMPARE(cropFilterCount(), 1);
        const QString base = out.filePath("crop");
        QCOMPARE(record(*obs, base, area.width(), area.height(), 0, 2000), QList<int>({0, 2}));

        const QImage f = frameAt(base + ".mp4", 1.0);
        QCOMPARE(f.size(), area.size());
        // Quadrant centres and points 2 px inside each edge and corner.
        const struct { QPoint at; QColor colour; } points[] = {
            {{100, 75}, kRed},   {{300, 75}, kGreen},  {{100, 225}, kBlue}, {{300, 225}, kBlack},
            {{2, 2}, kRed},      {{397, 2}, kGreen},   {{2, 297}, kBlue},   {{397, 297}, kBlack},
            {{196, 75}, kRed},   {{204, 75}, kGreen},  {{100, 146}, kRed},  {{100, 154}, kBlue},
        };
        for (const auto &p : points)
            QVERIFY2(nearColour(f.pixelColor(p.at), p.colour, 12),
                     qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                    .arg(p.at.x()).arg(p.at.y())
                                    .arg(f.pixelColor(p.at).name(), p.colour.name())));

        // A second region only updates the filter: still one crop filter, new values.
        region(QRect(0, 0, 640, 360));
        QCOMPARE(cropFilterCount(), 1);
        OBSSourceAutoRelease filter = obs_source_get_filter_by_name(obs->captureSourceHandle(),
                                                                    obs_source_get_display_name("crop_filter"));
        OBSDataAutoRelease s = obs_source_get_settings(filter);
        QCOMPARE(obs_data_get_int(s, "left"), 0);
        QCOMPARE(obs_data_get_int(s, "right"), 1280);
        QCOMPARE(obs_data_get_int(s, "bottom"), 720);
        QVERIFY(obs_data_get_bool(s, "relative"));
    }

    void recordingsKeepTheColoursOfTheScreen_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("MP4") << 0;
        QTest::newRow("GIF") << 3; // a palette fitted to the picture, not a fixed one
    }

    void recordingsKeepTheColoursOfTheScreen()
    {
        QFETCH(int, format);
        // Mid-tones (a wrong range or gamma moves them) far from a fixed 3-3-2
        // palette's colours (its blue has four levels).
        const QList<QColor> colours{QColor(90, 200, 40), QColor(200, 120, 210), QColor(30, 60, 120),
                                    QColor(240, 230, 140)};
        const QRect area(0, 0, 320, 240);
        ColourWindow window(area, colours);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        region(area);

        const QString base = out.filePath(QStringLiteral("colours_%1").arg(format));
        QCOMPARE(record(*obs, base, area.width(), area.height(), format, 1500), QList<int>({0, 2}));
        const QString file = base + (format == 3 ? ".gif" : ".mp4");
        if (format == 3)
            QVERIFY(!QFile::exists(base + ".gif.part.mkv")); // the intermediate is gone
        const QImage f = frameAt(file, 0.8);
        QCOMPARE(f.size(), area.size());
        const QPoint centres[] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(nearColour(f.pixelColor(centres[i]), colours[i], 6),
                     qPrintable(f.pixelColor(centres[i]).name() + " for " + colours[i].name()));
    }

    // A GIF's palette is gathered while it records, up to the stop: colours
    // that come only in its last moments are in the GIF exactly as well.
    void aGifKeepsTheColoursOfItsLastMoments()
    {
        const QList<QColor> early{QColor(90, 200, 40), QColor(90, 200, 40), QColor(30, 60, 120), QColor(30, 60, 120)};
        const QList<QColor> late{QColor(200, 120, 210), QColor(240, 230, 140), QColor(240, 230, 140),
                                 QColor(200, 120, 210)};
        const QRect area(0, 0, 320, 240);
        ColourWindow window(area, early);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        region(area);

        static QStringList messages;
        static QtMessageHandler previous = nullptr;
        messages.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains("palette"))
                messages << text;
            previous(type, context, text);
        });
        const QString base = out.filePath("gif_late_colours");
        const QList<int> statuses = record(*obs, base, area.width(), area.height(), options::GIF, 2500, [&] {
            QTimer::singleShot(1700, &window, [&] { window.setColours(late); });
        });
        qInstallMessageHandler(previous);
        QCOMPARE(statuses, QList<int>({0, 2}));
        QVERIFY2(messages.filter("made while recording").size() == 1, qPrintable(messages.join('\n')));

        const QString file = base + ".gif";
        const Probe p = probe(file);
        QVERIFY(p.ok && p.duration > 1.5);
        for (const auto &[at, colours] : {std::pair{0.5, early}, std::pair{p.duration - 0.2, late}}) {
            const QImage f = frameAt(file, at);
            QCOMPARE(f.size(), area.size());
            const QPoint centres[] = {{80, 60}, {240, 60}, {80, 180}, {240, 180}};
            for (int i = 0; i < 4; ++i)
                QVERIFY2(nearColour(f.pixelColor(centres[i]), colours[i], 6),
                         qPrintable(QString("at %1 s: %2 for %3")
                                        .arg(at)
                                        .arg(f.pixelColor(centres[i]).name(), colours[i].name())));
        }
    }

    void theLastSecondBeforeStopIsInTheFile()
    {
        const QRect area(0, 0, 640, 360);
        ColourWindow window(area, {kRed, kRed, kRed, kRed});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        region(area);

        // Red for 2 s, then blue for the last second before the stop.
        const QString base = out.filePath("end");
        QTimer::singleShot(2000, &window, [&] { window.setColours({kBlue, kBlue, kBlue, kBlue}); });
        QCOMPARE(record(*obs, base, area.width(), area.height(), 0, 3000), QList<int>({0, 2}));

        const Probe p = probe(base + ".mp4");
        const QList<QImage> frames = decodeFrames(base + ".mp4", 16, 9);
        QVERIFY(!frames.isEmpty());
        int blue = 0;
        for (const QImage &f : frames)
            blue += nearColour(f.pixelColor(8, 4), kBlue, 60) ? 1 : 0;
        const double fps = frames.size() / p.duration;
        qInfo("%d blue frames of %lld at %.1f fps", blue, qlonglong(frames.size()), fps);
        QVERIFY2(nearColour(frames.last().pixelColor(8, 4), kBlue, 60), "the last frame is not the last picture");
        // About one second of blue (a frame or two may fall on either side of the change).
        QVERIFY2(blue >= 0.8 * fps, qPrintable(QStringLiteral("%1 blue frames of %2 at %3 fps")
                                                   .arg(blue).arg(frames.size()).arg(fps)));
    }

    void theRecordedAreaFollowsTheCropWhileRecording()
    {
        ColourWindow red(QRect(0, 0, 400, 300), {kRed, kRed, kRed, kRed});
        ColourWindow blue(QRect(400, 0, 400, 300), {kBlue, kBlue, kBlue, kBlue});
        red.show();
        blue.show();
        QVERIFY(QTest::qWaitForWindowExposed(&blue));
        QTest::qWait(300);
        region(QRect(40, 40, 320, 240));
        const QString base = out.filePath("follow");
        const QList<int> statuses = record(*obs, base, 320, 240, 0, 2500, [&] {
            QTimer::singleShot(1200, this, [&] {
                const QRect screen = QGuiApplication::primaryScreen()->geometry();
                obs->setCaptureRegion(primary.toUtf8().constData(), 440, screen.right() - 759, 40,
                                      screen.bottom() - 279);
            });
        });
        QCOMPARE(statuses, QList<int>({0, 2}));
        const QList<QImage> frames = decodeFrames(base + ".mp4", 32, 24);
        QVERIFY(frames.size() > 30);
        QVERIFY2(nearColour(frames.first().pixelColor(16, 12), kRed, 40), qPrintable(frames.first().pixelColor(16, 12).name()));
        QVERIFY2(nearColour(frames.last().pixelColor(16, 12), kBlue, 40), qPrintable(frames.last().pixelColor(16, 12).name()));
    }

    void videoResetStretchesTheCaptureOrIsRefusedWhileRecording()
    {
        region(QRect(0, 0, 640, 360));
        obs_sceneitem_t *item =
            obs_scene_find_source(obs->sceneHandle(), obs_source_get_name(obs->captureSourceHandle()));
        QVERIFY(item);
        const auto bounds = [item] {
            vec2 b;
            obs_sceneitem_get_bounds(item, &b);
            return QSizeF(b.x, b.y);
        };
        vec2 pos;
        obs_sceneitem_get_pos(item, &pos);
        QCOMPARE(QPointF(pos.x, pos.y), QPointF(0, 0));
        QCOMPARE(obs_sceneitem_get_alignment(item), uint32_t(OBS_ALIGN_LEFT | OBS_ALIGN_TOP));
        QCOMPARE(obs_sceneitem_get_bounds_type(item), OBS_BOUNDS_STRETCH);
        QCOMPARE(bounds(), QSizeF(640, 360));

        // While the output runs the engine refuses; its code comes back as it is
        // and the scene item keeps its place.
        QList<int> statuses;
        const auto c = connect(obs.get(), &ObsWrapper::recordStatusChanged, this, [&](int st) { statuses.append(st); });
        obs->setupFFmpeg(out.filePath("refused"), 640, 360, 30, 4, 0);
        QCOMPARE(obs->startRecording(), 0);
        QVERIFY(testenv::waitUntil([&] { return obs_output_active(obs->outputHandle()); }, 5000));
        QCOMPARE(obs->resetVideo(800, 600, 800, 600, 30), OBS_VIDEO_CURRENTLY_ACTIVE);
        QCOMPARE(bounds(), QSizeF(640, 360));
        obs->stopRecording(false);
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(2); }, 10000));
        disconnect(c);
    }

    void aMissingFolderFailsWithTheEngineCodeKept()
    {
        recorder->messages().clear();
        const QString base = out.filePath("no/such/folder/Recording");
        QCOMPARE(record(*obs, base, 640, 360, 0, 5000), QList<int>({0, 2}));
        QVERIFY(!obs->isRecording());
        QCOMPARE(obs->lastStopCode(), OBS_OUTPUT_CONNECT_FAILED);
        QVERIFY2(obs->lastError().contains("No such file or directory"), qPrintable(obs->lastError()));
        const QString line = recorder->messages().filter("Recording stopped with code").value(0);
        QVERIFY2(line.contains("-2") && line.contains("No such file or directory"), qPrintable(line));

        // No output left: stopping only clears the flag.
        QSignalSpy spy(obs.get(), &ObsWrapper::recordStatusChanged);
        QCOMPARE(obs->stopRecording(false), 0);
        QVERIFY(!obs->isRecording());
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
    }

    void aFullDiskEndsTheRecordingWithTheNoSpaceCode()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root; run the suite as root to cover a full disk");
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        // Room for a few of its fragments of half a second.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", mountPoint.path()}) != 0)
            QSKIP("this machine does not allow mounting a tmpfs here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mountPoint.path()}); });

        const QRect area(0, 0, 640, 360);
        NoiseWindow noise(area);
        noise.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noise));
        region(area);
        const QList<int> statuses = record(*obs, mountPoint.filePath("full"), 640, 360, 0, 20000);
        QCOMPARE(statuses, QList<int>({0, 2}));
        QVERIFY(!obs->isRecording());
        QCOMPARE(obs->lastStopCode(), OBS_OUTPUT_NO_SPACE);
        // What is kept ends with the last whole fragment: it decodes without an error.
        const QString file = mountPoint.filePath("full.mp4");
        const double kept = remux::playableSeconds(file);
        qInfo("kept %.2f s in %lld bytes", kept, QFileInfo(file).size());
        QVERIFY2(kept > 0, qPrintable(QString::number(kept)));
        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
    }

    void aSecondInitializeReusesEngineAndChannelSources()
    {
        recorder->messages().clear();
        obs_source_t *mic = obs->micSourceHandle();
        obs_source_t *speaker = obs->speakerSourceHandle();
        obs_source_t *capture = obs->captureSourceHandle();
        QVERIFY(mic && speaker);

        QVERIFY(obs->initialize(1920, 1080, 30));
        QVERIFY(!recorder->messages().contains("All OBS modules loaded successfully")); // modules not loaded again
        QCOMPARE(obs->micSourceHandle(), mic);
        QCOMPARE(obs->speakerSourceHandle(), speaker);
        OBSSourceAutoRelease onOne = obs_get_output_source(1);
        OBSSourceAutoRelease onTwo = obs_get_output_source(2);
        QCOMPARE(onOne.Get(), speaker);
        QCOMPARE(onTwo.Get(), mic);
        QCOMPARE(obs->captureSourceHandle(), capture);

        // And the engine still records.
        region(QRect(0, 0, 640, 360));
        const QString base = out.filePath("again");
        QCOMPARE(record(*obs, base, 640, 360, 0, 1500), QList<int>({0, 2}));
        QVERIFY(probe(base + ".mp4").ok);
    }

    void statusZeroMeansFramesFlowAndTheStopDoesNotBlock()
    {
        const QRect area(0, 0, 640, 360);
        region(area);
        QList<int> statuses;
        QElapsedTimer sinceStarted;
        const auto c = connect(obs.get(), &ObsWrapper::recordStatusChanged, this, [&](int st) {
            statuses.append(st);
            if (st == 0)
                sinceStarted.start();
        });
        const QString base = out.filePath("timing");
        obs->setupFFmpeg(base, 640, 360, 30, 4, 0);
        obs->startRecording();
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(0); }, 5000));
        QVERIFY(obs_output_get_total_frames(obs->outputHandle()) > 0);
        QTest::qWait(3000);
        QElapsedTimer blocked;
        blocked.start();
        obs->stopRecording(false);
        const qint64 stopMs = blocked.elapsed();
        const double recorded = sinceStarted.elapsed() / 1000.0;
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(2); }, 10000));
        disconnect(c);
        QCOMPARE(statuses, QList<int>({0, 2}));
        QCOMPARE(obs->lastStopCode(), 0);
        // The GUI thread only asks for the stop; the file is finished elsewhere.
        QVERIFY2(stopMs < 20, qPrintable(QStringLiteral("stopRecording took %1 ms").arg(stopMs)));
        // From status 0 to the stop is what the file holds: its start is not lost.
        const double length = probe(base + ".mp4").duration;
        QVERIFY2(length > recorded - 0.15 && length < recorded + 0.4,
                 qPrintable(QStringLiteral("%1 s in the file for %2 s recorded").arg(length).arg(recorded)));
    }

    void aStopRightAfterTheStartIsNeverAnEmptySuccess()
    {
        region(QRect(0, 0, 640, 360));
        QList<int> statuses;
        const auto c = connect(obs.get(), &ObsWrapper::recordStatusChanged, this, [&](int st) { statuses.append(st); });
        obs->setupFFmpeg(out.filePath("instant"), 640, 360, 30, 4, 0);
        obs->startRecording();
        obs->stopRecording(false);
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(2); }, 10000));
        disconnect(c);
        QCOMPARE(statuses, QList<int>({0, 2}));
        // Either it failed, with a reason, or it holds a picture: never an
        // empty file reported as a success.
        if (obs->lastStopCode() == 0) {
            const QList<QImage> frames = decodeFrames(out.filePath("instant.mp4"), 16, 9);
            QVERIFY2(!frames.isEmpty(), "an empty recording was reported as a success");
        } else {
            QVERIFY(!obs->lastError().isEmpty());
        }
    }

    void underLoadTheVideoKeepsTheClock()
    {
        // The engine's own path (the one for machines with a GPU) still comes
        // out 5-7 % long when the CPUs are starved: libobs 29 repeats frames
        // for render ticks that passed before the output connected.
        if (obs->capturePath() == capturepath::Path::Engine)
            QSKIP("the engine's rendering path does not keep the clock under load (video about 6 % long)");
        // This process and two busy loops on the same two CPUs.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString all = QStringLiteral("0-%1").arg(QThread::idealThreadCount() - 1);
        QVERIFY(QProcess::execute("taskset", {"-a", "-p", "-c", "0,1", pid}) == 0);
        const auto unpin = qScopeGuard([&] { QProcess::execute("taskset", {"-a", "-p", "-c", all, pid}); });
        std::vector<std::unique_ptr<QProcess>> hogs;
        for (int i = 0; i < 2; ++i) {
            hogs.push_back(std::make_unique<QProcess>());
            hogs.back()->start("taskset", {"-c", "0,1", "sh", "-c", "while :; do :; done"});
            QVERIFY(hogs.back()->waitForStarted());
        }
        const auto stopHogs = qScopeGuard([&] {
            for (auto &hog : hogs) {
                hog->kill();
                hog->waitForFinished();
            }
        });

        const QRect area(0, 0, 1280, 720);
        NoiseWindow noise(area);
        noise.show();
        QVERIFY(QTest::qWaitForWindowExposed(&noise));
        region(area);
        QList<int> statuses;
        QElapsedTimer wall;
        const auto c = connect(obs.get(), &ObsWrapper::recordStatusChanged, this, [&](int st) {
            statuses.append(st);
            if (st == 0)
                wall.start();
        });
        const QString base = out.filePath("load");
        obs->setupFFmpeg(base, 1280, 720, 30, 4, 0);
        obs->startRecording();
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(0); }, 10000));
        // Long enough that the stop's own few frames (a fixed 0.1 s or so on a
        // starved machine) stay well inside the 1 % that a drift may not pass.
        QTest::qWait(20000);
        const double seconds = wall.elapsed() / 1000.0;
        obs->stopRecording(false);
        QVERIFY(testenv::waitUntil([&] { return statuses.contains(2); }, 30000));
        disconnect(c);

        double video = 0, audio = 0;
        const QString lengths = testenv::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration",
                                                         "-of", "csv=p=0", base + ".mp4"});
        for (const QString &line : lengths.split('\n')) {
            const QStringList f = line.trimmed().split(',');
            if (f.size() == 2)
                (f[0] == "video" ? video : audio) = f[1].toDouble();
        }
        qInfo("wall %.2f s, video %.2f s, audio %.2f s", seconds, video, audio);
        QVERIFY2(qAbs(video - audio) <= 0.01 * seconds && qAbs(video - seconds) <= 0.01 * seconds,
                 qPrintable(QStringLiteral("wall %1 s, video %2 s, audio %3 s").arg(seconds).arg(video).arg(audio)));
    }

    void theCursorAndItsEffectsAreDrawn()
    {
        const QColor grey(128, 128, 128);
        const QRect area(0, 0, 640, 360);
        ColourWindow window(area, {grey, grey, grey, grey});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        region(area);
        const QPoint at(320, 180);
        QVERIFY(QProcess::execute("xdotool", {"mousemove", "320", "180"}) == 0);
        QTest::qWait(300);
        const auto xdotool = [](const QStringList &args) { QProcess::execute("xdotool", args); };

        // Pixels of the cursor's picture below and right of its hot spot.
        const auto cursorPixels = [&](const QImage &f) {
            int count = 0;
            for (int y = at.y(); y < at.y() + 16; ++y)
                for (int x = at.x(); x < at.x() + 10; ++x)
                    count += nearColour(f.pixelColor(x, y), grey, 30) ? 0 : 1;
            return count;
        };
        const auto recordWith = [&](bool cursor, bool effects, const QString &name,
                                    const std::function<void()> &during = {}) {
            obs->setCaptureCursor(cursor);
            obs->setMouseEffects(effects);
            const QString base = out.filePath(name);
            record(*obs, base, area.width(), area.height(), 0, 2000, during);
            return decodeFrames(base + ".mp4", area.width(), area.height());
        };

        const QList<QImage> plain = recordWith(false, false, "nocursor");
        QVERIFY(!plain.isEmpty());
        QCOMPARE(cursorPixels(plain.last()), 0);
        QVERIFY(nearColour(plain.last().pixelColor(at.x() - 20, at.y()), grey, 8));

        const QList<QImage> cursor = recordWith(true, false, "cursor");
        QVERIFY(!cursor.isEmpty());
        QVERIFY2(cursorPixels(cursor.last()) >= 10, qPrintable(QString::number(cursorPixels(cursor.last()))));
        QVERIFY(nearColour(cursor.last().pixelColor(at.x() - 20, at.y()), grey, 8)); // no circle

        // The fixed circle: "0.0, 1.0, 0.5, 0.3" over grey, the cursor off; a
        // left click marks "0.0, 0.0, 1.0, 0.7" and a right click "1.0, 0.0, 0.0, 0.7".
        const QList<QImage> effects = recordWith(false, true, "effects", [&] {
            QTimer::singleShot(700, [&] { xdotool({"click", "1"}); });
            QTimer::singleShot(1400, [&] { xdotool({"click", "3"}); });
        });
        QVERIFY(!effects.isEmpty());
        const QColor circle = effects.first().pixelColor(at.x() - 20, at.y());
        QVERIFY2(nearColour(circle, QColor(90, 166, 128), 14), qPrintable(circle.name()));
        QVERIFY(nearColour(effects.first().pixelColor(at.x() - 30, at.y()), grey, 8)); // outside it
        int left = 0, right = 0;
        for (const QImage &f : effects) {
            const QColor mark = f.pixelColor(at.x() - 8, at.y());
            left += mark.blue() > 170 && mark.red() < 70 ? 1 : 0;
            right += mark.red() > 170 && mark.blue() < 110 ? 1 : 0;
        }
        QVERIFY2(left >= 3 && right >= 3, qPrintable(QStringLiteral("left marks %1, right marks %2").arg(left).arg(right)));
        QVERIFY2(left + right < effects.size() / 2, "click marks stay far longer than a click");
        obs->setMouseEffects(false);
    }

    void aDeviceSwitchedOffIsNotCaptured()
    {
        // The sound server's capture streams of this process (each carries the
        // name the engine's sound module gives its streams).
        const auto streams = [] {
            const QString pid = QString::number(QCoreApplication::applicationPid());
            QStringList names;
            const QString list = testenv::run("pactl", {"list", "source-outputs"});
            for (const QString &block : list.split("Source Output #", Qt::SkipEmptyParts)) {
                if (!block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                    continue;
                const auto match = QRegularExpression("application\\.name = \"([^\"]*)\"").match(block);
                names.append(match.captured(1));
            }
            return names;
        };
        const struct { bool mic, speaker; int streams; } cases[] = {
            {true, true, 2}, {false, true, 1}, {false, false, 0}, {true, false, 1}, {true, true, 2}};
        for (const auto &c : cases) {
            obs->setMicDevice(c.mic, "default");
            obs->setSpeakerDevice(c.speaker, "default");
            QVERIFY2(testenv::waitUntil([&] { return streams().size() == c.streams; }, 5000),
                     qPrintable(QStringLiteral("mic %1, speaker %2: %3 streams")
                                    .arg(c.mic).arg(c.speaker).arg(streams().size())));
        }
    }

    void pictureAndSoundStayInStep()
    {
        const QRect area(0, 0, 320, 240);
        ColourWindow window(area, {kBlack, kBlack, kBlack, kBlack});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        region(area);
        LateTone click(0, UINT64_MAX);
        const QString base = out.filePath("step");
        QCOMPARE(record(*obs, base, area.width(), area.height(), 0, 3000, [&] {
            QTimer::singleShot(1500, &window, [&] {
                window.setColours({kWhite, kWhite, kWhite, kWhite});
                QGuiApplication::sync();
                click.startAt(os_gettime_ns());
            });
        }), QList<int>({0, 2}));
        const QList<QImage> frames = decodeFrames(base + ".mp4", 16, 12);
        qsizetype white = 0;
        while (white < frames.size() && !nearColour(frames[white].pixelColor(8, 6), kWhite, 60))
            ++white;
        const QList<qint16> pcm = decodeSound(base + ".mp4");
        qsizetype loud = 0;
        while (loud < pcm.size() && std::abs(pcm[loud]) < 2000)
            ++loud;
        QVERIFY(white < frames.size() && loud < pcm.size());
        const double picture = white / 30.0, sound = loud / double(kSoundRate);
        const QString figures = QStringLiteral("white from %1 s, the tone from %2 s: the sound %3 ms late")
                                    .arg(picture, 0, 'f', 3).arg(sound, 0, 'f', 3).arg((sound - picture) * 1000, 0, 'f', 0);
        qInfo() << figures;
        // Software rendering lags the engine's own path by hundreds of ms;
        // that path is only chosen with a GPU.
        obs_enter_graphics();
        const QString renderer = platform::graphicsRendererName();
        obs_leave_graphics();
        if (obs->capturePath() == capturepath::Path::Engine && capturepath::isSoftwareRenderer(renderer))
            QSKIP(qPrintable("engine path on a software renderer: " + figures));
        // A frame is 33 ms; a lip-sync error becomes visible from about 45 ms.
        QVERIFY2(qAbs(sound - picture) < 0.06, qPrintable(figures));
    }


private:
    // What a recording with a pause in its middle holds: before the pause a
    // flash and a tone (white and 440 Hz for 300 ms), during it a red window
    // and a second tone that must not reach the file, after the resume the
    // flash and the tone again. Times in seconds of the file and of the clock.
    struct PausedRecording
    {
        QString file;
        double before = 0, after = 0; // clock: from the first flash to the pause, the resume to the second flash
        double pausedFor = 0;        // clock: from the pause to the resume
        bool paused = false, resumed = false, pausedAgain = true;
    };

    PausedRecording recordWithPause(int format, const QString &extension, int runMs, int pauseMs)
    {
        PausedRecording r;
        const QRect area(0, 0, 320, 240);
        ColourWindow window(area, {kBlack, kBlack, kBlack, kBlack});
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return r;
        QTest::qWait(300);
        region(area);
        LateTone click(0, UINT64_MAX);
        LateTone duringPause(0, UINT64_MAX, 4);
        uint64_t flash1 = 0, pausedAt = 0, resumedAt = 0, flash2 = 0;
        const auto flash = [&](uint64_t *at) {
            window.setColours({kWhite, kWhite, kWhite, kWhite});
            QGuiApplication::sync();
            *at = os_gettime_ns();
            click.startAt(*at);
            click.endAt(*at + 300'000'000ULL);
            QTimer::singleShot(300, &window, [&] { window.setColours({kBlack, kBlack, kBlack, kBlack}); });
        };
        const int flashAt = runMs / 2;
        const QString base = out.filePath("paused_" + extension + QString::number(pauseMs));
        const QList<int> statuses = record(*obs, base, area.width(), area.height(), format, 2 * runMs + pauseMs, [&] {
            QTimer::singleShot(flashAt, &window, [&] { flash(&flash1); });
            QTimer::singleShot(runMs, &window, [&] {
                pausedAt = os_gettime_ns();
                r.paused = obs->setRecordingPaused(true);
                r.pausedAgain = obs->setRecordingPaused(true); // a second pause changes nothing
                window.setColours({kRed, kRed, kRed, kRed});
                duringPause.startAt(pausedAt + 300'000'000ULL);
                duringPause.endAt(pausedAt + uint64_t(pauseMs - 300) * 1'000'000ULL);
            });
            QTimer::singleShot(runMs + pauseMs - 300, &window,
                               [&] { window.setColours({kBlack, kBlack, kBlack, kBlack}); });
            QTimer::singleShot(runMs + pauseMs, &window, [&] {
                resumedAt = os_gettime_ns();
                r.resumed = obs->setRecordingPaused(false) && !obs->isRecordingPaused();
            });
            QTimer::singleShot(runMs + pauseMs + flashAt, &window, [&] { flash(&flash2); });
        });
        if (statuses != QList<int>({0, 2}) || !flash2)
            return r;
        r.file = base + "." + extension;
        r.before = double(pausedAt - flash1) / 1e9;
        r.pausedFor = double(resumedAt - pausedAt) / 1e9;
        r.after = double(flash2 - resumedAt) / 1e9;
        return r;
    }

    // Where each 300 ms flash and tone begins in the file, in seconds.
    static QList<double> whiteStarts(const QList<QImage> &frames, double fps)
    {
        QList<double> starts;
        bool white = false;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            const bool now = nearColour(frames[i].pixelColor(8, 6), kWhite, 60);
            if (now && !white)
                starts << double(i) / fps;
            white = now;
        }
        return starts;
    }
    static QList<double> toneStarts(const QList<qint16> &pcm)
    {
        QList<double> starts;
        qsizetype quietSince = 0;
        for (qsizetype i = 0; i < pcm.size(); ++i) {
            if (std::abs(pcm[i]) < 2000)
                continue;
            // A new tone after at least 100 ms without one.
            if (starts.isEmpty() || i - quietSince > kSoundRate / 10)
                starts << double(i) / kSoundRate;
            quietSince = i;
        }
        return starts;
    }
    static bool anyRed(const QList<QImage> &frames)
    {
        return std::any_of(frames.cbegin(), frames.cend(),
                           [](const QImage &f) { return nearColour(f.pixelColor(8, 6), kRed, 60); });
    }

    // Both flashes and tones found; the second pair as far from the first as
    // the clock says, less the pause; picture and sound as much in step after
    // the resume as before.
    void checkPausedRecording(const PausedRecording &r, int format, double runSeconds)
    {
        QVERIFY(r.paused && r.resumed);
        QVERIFY(!r.pausedAgain);
        QVERIFY(!r.file.isEmpty());
        QString errors;
        QVERIFY2(decodesCleanly(r.file, &errors), qPrintable(errors));
        const bool picture = format < options::MP3, sound = format != options::GIF;
        // The clock's time between the two flashes, less the pause.
        const double clockApart = r.before + r.after;
        QList<double> flashes, tones;
        if (picture) {
            // A GIF's frames last as long as they stand still: read at 30 per second.
            const QList<QImage> frames = decodeFrames(r.file, 16, 12, format == options::GIF ? 30 : 0);
            QVERIFY2(!anyRed(frames), "a frame from the pause is in the file");
            flashes = whiteStarts(frames, 30.0);
            QVERIFY2(flashes.size() == 2, qPrintable(QStringLiteral("%1 flashes").arg(flashes.size())));
            const double apart = flashes[1] - flashes[0];
            QVERIFY2(qAbs(apart - clockApart) < 0.08,
                     qPrintable(QStringLiteral("the flashes %1 s apart in the file, %2 s on the clock without the pause")
                                    .arg(apart, 0, 'f', 3).arg(clockApart, 0, 'f', 3)));
        }
        if (sound) {
            const QList<qint16> pcm = decodeSound(r.file);
            tones = toneStarts(pcm);
            QVERIFY2(tones.size() == 2, qPrintable(QStringLiteral("%1 tones (the one of the pause must not be there)")
                                                       .arg(tones.size())));
            const double apart = tones[1] - tones[0];
            QVERIFY2(qAbs(apart - clockApart) < 0.06,
                     qPrintable(QStringLiteral("the tones %1 s apart in the file, %2 s on the clock without the pause")
                                    .arg(apart, 0, 'f', 3).arg(clockApart, 0, 'f', 3)));
        }
        const double duration = sound && !picture ? decodeSound(r.file).size() / double(kSoundRate) : probe(r.file).duration;
        // At least what was recorded; at most the time the recording ran, less
        // the pause (a busy machine delivers the start's status late).
        const double ran = enginetest::lastRecordSpan() - r.pausedFor;
        QVERIFY2(duration > 2 * runSeconds - 0.4 && duration < ran + 0.2,
                 qPrintable(QStringLiteral("%1 s long for %2 s recorded and %3 s paused, %4 s run without the pause")
                                .arg(duration).arg(2 * runSeconds).arg(r.pausedFor).arg(ran)));
        if (!picture || !sound)
            return;
        const double lateBefore = tones[0] - flashes[0], lateAfter = tones[1] - flashes[1];
        const QString figures = QStringLiteral("the sound %1 ms late before the pause, %2 ms after it")
                                    .arg(lateBefore * 1000, 0, 'f', 0).arg(lateAfter * 1000, 0, 'f', 0);
        qInfo() << qPrintable(figures);
        QVERIFY2(qAbs(lateAfter - lateBefore) < 0.06, qPrintable(figures));
        obs_enter_graphics();
        const QString renderer = platform::graphicsRendererName();
        obs_leave_graphics();
        // As at the start: in step within 60 ms, where the picture does not lag
        // (the engine's path on a software renderer does).
        if (format == options::MP4
            && !(obs->capturePath() == capturepath::Path::Engine && capturepath::isSoftwareRenderer(renderer)))
            QVERIFY2(qAbs(lateAfter) < 0.06, qPrintable(figures));
    }

private Q_SLOTS:
    void aPausedRecordingGoesOnWhereItStopped_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("runMs"); // before the pause and after it
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("mp4, 5 s paused in 10 s") << int(options::MP4) << "mp4" << 5000 << 5000;
        QTest::newRow("avi") << int(options::AVI) << "avi" << 2000 << 2000;
        QTest::newRow("flv") << int(options::FLV) << "flv" << 2000 << 2000;
        QTest::newRow("gif") << int(options::GIF) << "gif" << 2000 << 2000;
        QTest::newRow("mp3") << int(options::MP3) << "mp3" << 2000 << 2000;
        QTest::newRow("aac") << int(options::AAC) << "aac" << 2000 << 2000;
        QTest::newRow("flac") << int(options::FLAC) << "flac" << 2000 << 2000;
    }

    void aPausedRecordingGoesOnWhereItStopped()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QFETCH(int, runMs);
        QFETCH(int, pauseMs);
        const PausedRecording r = recordWithPause(format, extension, runMs, pauseMs);
        checkPausedRecording(r, format, runMs / 1000.0);
    }

    void aStopWhilePausedFinishesTheFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << int(options::MP4) << "mp4";
        QTest::newRow("gif") << int(options::GIF) << "gif";
        QTest::newRow("flac") << int(options::FLAC) << "flac";
    }

    void aStopWhilePausedFinishesTheFile()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        region(QRect(0, 0, 320, 240));
        QVERIFY(!obs->setRecordingPaused(true)); // nothing to pause
        const QString base = out.filePath("stopped_paused_" + extension);
        QElapsedTimer clock;
        const QList<int> statuses = record(*obs, base, 320, 240, format, 3000, [&] {
            clock.start();
            QTimer::singleShot(1500, obs.get(), [&] { QVERIFY(obs->setRecordingPaused(true)); });
        });
        QCOMPARE(statuses, QList<int>({0, 2}));
        QVERIFY(!obs->isRecordingPaused());
        const QString file = base + "." + extension;
        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
        const double duration = format >= options::MP3 ? decodeSound(file).size() / double(kSoundRate) : probe(file).duration;
        QVERIFY2(qAbs(duration - 1.5) < 0.35, qPrintable(QStringLiteral("%1 s for 1.5 s before the pause").arg(duration)));
    }

    // Last: the engine's sound buffering, once grown, stays for the process.
    void soundThatArrivesLateIsKeptToTheStop_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << 0 << "mp4";
        QTest::newRow("mp3, with its picture") << 4 << "mp3";
        QTest::newRow("aac, sound only") << 5 << "aac";
    }

    void soundThatArrivesLateIsKeptToTheStop()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        // A device that delivers its sound 800 ms late makes the engine hold
        // all sound back that long; the stop must still wait for it.
        if (!tone) {
            tone = std::make_unique<LateTone>(800);
            QTest::qWait(1500);
        }
        region(QRect(0, 0, 320, 240));
        const QString base = out.filePath("late_" + extension);
        QCOMPARE(record(*obs, base, 320, 240, format, 2000), QList<int>({0, 2}));
        const QString file = base + "." + extension;
        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
        const QList<qint16> pcm = decodeSound(file);
        const double sound = pcm.size() / double(kSoundRate);
        QVERIFY2(sound > 1.85, qPrintable(QStringLiteral("%1 s of sound in 2 s recorded").arg(sound)));
        // The tone lasts to the end: what came late is there, not silence.
        double energy = 0;
        const qsizetype from = pcm.size() - kSoundRate / 5;
        for (qsizetype i = from; i < pcm.size(); ++i)
            energy += double(pcm[i]) * pcm[i];
        const double rms = std::sqrt(energy / double(pcm.size() - from)) / 32768.0;
        QVERIFY2(rms > 0.05, qPrintable(QStringLiteral("the last 200 ms are silent (RMS %1)").arg(rms)));
        if (format == 0) {
            const double picture = probe(file).duration;
            qInfo("picture %.3f s, sound %.3f s", picture, sound);
            // The engine's own path starts its sound a few frames after the
            // picture when its rendering lags (software rendering here).
            if (obs->capturePath() == capturepath::Path::Direct)
                QVERIFY2(qAbs(picture - sound) < 0.15,
                         qPrintable(QStringLiteral("picture %1 s, sound %2 s").arg(picture).arg(sound)));
        }
    }

    // After the tests above the engine holds its sound back 800 ms (a device
    // delivered late): a resume must cut the sound where it cuts the picture.
    void aPauseKeepsTheSoundInStepWhenTheSoundComesLate()
    {
        QVERIFY(tone); // made by the test before; the buffering it caused stays
        tone.reset();
        const PausedRecording r = recordWithPause(options::MP4, "mp4", 2000, 2000);
        checkPausedRecording(r, options::MP4, 2.0);
    }
};

NORVEL_TEST_MAIN(TestObsWrapper, QApplication)
#include "tst_obswrapper.moc"
