#include "obswrapper.h"

#include "enginefolders.h"
#include "gifconverter.h"
#include "outputsettings.h"
#include "remux.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <util/platform.h>
#include <util/util_uint64.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

using platform::EngineRole;

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

OBSDataAutoRelease cropSettings(int left, int right, int top, int bottom)
{
    OBSDataAutoRelease s = obs_data_create();
    obs_data_set_bool(s, "relative", true);
    obs_data_set_int(s, "left", left);
    obs_data_set_int(s, "top", top);
    obs_data_set_int(s, "right", right);
    obs_data_set_int(s, "bottom", bottom);
    obs_data_set_int(s, "cx", 0);
    obs_data_set_int(s, "cy", 0);
    return s;
}

// The engine hands sound to the outputs later than the picture, by its audio
// buffering, which grows (to about a second) whenever a device delivers late
// and stays so for the run; ffmpeg_output ends its file the moment it is
// stopped. So a stop first pauses the output, which ends picture and sound at
// the same instant, and waits until the sound up to there has been written.
void endPictureAndSoundTogether(obs_output_t *output)
{
    if (!obs_output_pause(output, true))
        return; // still starting: nothing in it yet to wait for
    struct Clock
    {
        std::mutex mutex;
        std::condition_variable reached;
        uint64_t end = 0;
    } clock;
    const auto heard = [](void *param, size_t, audio_data *data) {
        auto *c = static_cast<Clock *>(param);
        const uint64_t end = data->timestamp + util_mul_div64(data->frames, 1'000'000'000ULL,
                                                               audio_output_get_sample_rate(obs_get_audio()));
        {
            const std::lock_guard lock(c->mutex);
            c->end = end;
        }
        c->reached.notify_all();
    };
    // The pause falls on the next frame or the one after.
    obs_video_info video{};
    const uint64_t frame = obs_get_video_info(&video) && video.fps_num
                               ? util_mul_div64(video.fps_den, 1'000'000'000ULL, video.fps_num)
                               : 33'333'333ULL;
    const uint64_t pausedAt = os_gettime_ns() + 2 * frame;
    if (!audio_output_connect(obs_get_audio(), 0, nullptr, heard, &clock)) {
        qWarning() << "The sound cannot be followed to the stop; the file may end without its last sound";
        return;
    }
    bool caughtUp = false;
    {
        std::unique_lock lock(clock.mutex);
        // The buffering is at most 960 ms.
        caughtUp = clock.reached.wait_for(lock, std::chrono::milliseconds(1500), [&] { return clock.end >= pausedAt; });
    }
    audio_output_disconnect(obs_get_audio(), 0, heard, &clock);
    if (!caughtUp)
        qWarning() << "The sound did not reach the stop in 1.5 s; the file may end without its last sound";
    // The output encodes that sound as it gets it; its writer then needs a moment.
    uint64_t bytes = obs_output_get_total_bytes(output);
    for (int quiet = 0, polls = 0; quiet < 3 && polls < 30; ++polls) {
        os_sleep_ms(10);
        const uint64_t now = obs_output_get_total_bytes(output);
        quiet = now == bytes ? quiet + 1 : 0;
        bytes = now;
    }
}

OBSSourceAutoRelease channelSourceOrNew(uint32_t channel, EngineRole role, const char *name)
{
    OBSSourceAutoRelease source = obs_get_output_source(channel);
    if (!source) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_string(settings, "device_id", "default");
        source = obs_source_create(platform::engineId(role), name, settings, nullptr);
    }
    return source;
}

} // namespace

void SignalConnection::connect(signal_handler_t *handler_, const char *signal_, signal_callback_t callback_,
                               void *data_)
{
    disconnect();
    if (!handler_)
        return;
    handler = handler_;
    signal = signal_;
    callback = callback_;
    data = data_;
    signal_handler_connect_ref(handler, signal, callback, data);
}

void SignalConnection::disconnect()
{
    if (!handler)
        return;
    signal_handler_disconnect(handler, signal, callback, data);
    handler = nullptr;
    signal = nullptr;
    callback = nullptr;
    data = nullptr;
}

ObsWrapper::ObsWrapper()
    : QObject(nullptr)
{
    // The note of the recording learns its file once the engine has made it,
    // and how far it has grown.
    noteTimer.setInterval(500);
    noteTimer.callOnTimeout(this, [this] {
        const auto job = fileOutput ? finishJobs.find(fileOutput.Get()) : finishJobs.end();
        if (job == finishJobs.end()) {
            noteTimer.stop();
            return;
        }
        recovery::refresh(recovery::journalFolder(), job->second);
    });
    firstFrameTimer.setInterval(5);
    firstFrameTimer.callOnTimeout(this, [this] {
        obs_output_t *output = fileOutput.Get();
        if (!output || obs_output_get_total_frames(output) > 0 || obs_output_get_total_bytes(output) > 0)
            emitStartedOnce();
    });
    memoryReleaseTimer.setSingleShot(true);
    memoryReleaseTimer.setInterval(1000);
    memoryReleaseTimer.callOnTimeout(this, &ObsWrapper::releaseFreedMemory);
    connect(this, &ObsWrapper::recordStatusChanged, this, [this](int status) {
        if (status == 2)
            memoryReleaseTimer.start();
    });
}

ObsWrapper::~ObsWrapper()
{
    // An output released while it records takes the encoder away from under
    // x264's thread (a crash at exit seen in 4 of 26 closes while recording):
    // stop it and let the file be finished first.
    if (!finishRecording(60000))
        qWarning() << "A recording was still being finished when the engine was shut down";
    // A file still being finished (a GIF from its intermediate) is finished first.
    for (auto &work : finishing)
        work.wait();
    stopCalls.clear();
    speakerVolmeter.reset();
    micVolmeter.reset();
    speakerMeterContext.reset();
    micMeterContext.reset();
    m_monitorNames.clear();
    monitorIds.clear();
    micNames.clear();
    micIds.clear();
    speakerNames.clear();
    speakerIds.clear();
    // Waits for a "stop" being handled on an engine thread right now.
    stopSignal.disconnect();
    startSignal.disconnect();
    meterTimer.stop();
    archiveAudioEncoder = nullptr;
    streamAudioEncoder = nullptr;
    for (auto &track : aacTracks)
        track = nullptr;
    scene = nullptr;
    transition = nullptr;
    fileOutput = nullptr;
    stoppingOutputs.clear();
    failedOutputs.clear();
    captureSource = nullptr;
    speakerSource = nullptr;
    micSource = nullptr;

    // libobs 29's graphics thread keeps drawing through the X display that Qt
    // closes right after the wrapper goes (EGL_BAD_DISPLAY, once an abort at
    // exit), so the engine ends with its only wrapper. The channels let go of
    // their sources first: what is left at obs_shutdown is destroyed by force,
    // and a wrapped child source then twice ("Double destroy").
    if (obs_initialized()) {
        for (uint32_t channel = 0; channel < MAX_CHANNELS; ++channel)
            obs_set_output_source(channel, nullptr);
        obs_shutdown();
    }
    // Outputs are gone with the engine: nothing reads the direct videos any more.
    directCaptures.clear();
}

// --- engine start-up and video reset ------------------------------------------

bool ObsWrapper::initialize(uint32_t width, uint32_t height, uint32_t fps)
{
    if (!obs_initialized()) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!QDir(dir).exists())
            QDir().mkpath(dir);
        const QByteArray configPath = utf8(dir + QStringLiteral("/obs-cfg"));
        if (!platform::prepareEngineStartup() || !obs_startup("en-US", configPath.constData(), nullptr)) {
            qCritical() << "obs_startup failed!";
            return false;
        }

        const EngineFolders folders = programEngineFolders();
        qInfo() << "Engine modules from" << folders.modules;
        obs_add_module_path(utf8(folders.modules).constData(), utf8(folders.moduleData).constData());
        obs_add_data_path(utf8(folders.libobsData).constData());

        obs_audio_info audio{};
        audio.samples_per_sec = 48000;
        audio.speakers = SPEAKERS_STEREO;
        if (!obs_reset_audio(&audio)) {
            qCritical() << "obs reset audio failed!";
            return false;
        }

        const int r = resetVideo(width, height, width, height, fps);
        if (r != 0) {
            qCritical() << "obs reset video failed!with" << r;
            return false;
        }

        loadModules();
        platform::registerEngineSources();
        chooseCapturePath();
        if (m_capturePath == capturepath::Path::Direct)
            resetVideo(width, height, width, height, fps); // the small canvas
    }

    if (!createOutputMode()) {
        qCritical() << "obs create output mode failed!";
        return false;
    }

    micSource = channelSourceOrNew(2, EngineRole::MicrophoneCapture, "Default Mic/Aux");
    speakerSource = channelSourceOrNew(1, EngineRole::DesktopAudioCapture, "Default Desktop Audio");

    createLevelMeters();

    obs_set_output_source(2, micSource);
    obs_set_output_source(1, speakerSource);

    meterTimer.setInterval(16);
    meterTimer.callOnTimeout(this, &ObsWrapper::emitLevels, Qt::UniqueConnection);
    meterTimer.start();
    return true;
}

namespace {

struct FoundModule
{
    QByteArray binPath;
    QByteArray dataPath;
    QByteArray name;
};

struct ModuleSearch
{
    QByteArray folder;
    QStringList onlyModules;
    std::vector<FoundModule> modules;
};

} // namespace

void ObsWrapper::loadModules()
{
    // libobs 29 adds the system's plugin folder during obs_startup, so loading
    // every module found would also load plugins built against Qt 5, which abort
    // a Qt 6 process: only the modules in the program's own folder are opened,
    // and from the system's folder only those the program uses.
    const EngineFolders folders = programEngineFolders();
    ModuleSearch search;
    search.folder = utf8(QDir::cleanPath(folders.modules) + QLatin1Char('/'));
    search.onlyModules = folders.onlyModules;
    obs_find_modules2(
        [](void *param, const obs_module_info2 *info) {
            auto *s = static_cast<ModuleSearch *>(param);
            const QByteArray bin = utf8(QDir::cleanPath(QString::fromUtf8(info->bin_path)));
            if (!bin.startsWith(s->folder))
                return;
            if (!s->onlyModules.isEmpty() && !s->onlyModules.contains(QString::fromUtf8(info->name)))
                return;
            // The system's folder is also libobs's own default: found twice, opened once.
            for (const FoundModule &m : s->modules)
                if (m.name == info->name)
                    return;
            s->modules.push_back({info->bin_path, info->data_path ? info->data_path : "", info->name});
        },
        &search);

    QList<QByteArray> failed;
    for (const FoundModule &m : search.modules) {
        obs_module_t *module = nullptr;
        const int code = obs_open_module(&module, m.binPath.constData(), m.dataPath.constData());
        if (code == MODULE_HARDCODED_SKIP || code == MODULE_MISSING_EXPORTS)
            continue; // not a module the engine would load at all
        if (code != MODULE_SUCCESS || !obs_init_module(module))
            failed.append(m.name);
    }
    obs_post_load_modules();

    if (failed.isEmpty()) {
        qInfo() << "All OBS modules loaded successfully";
        return;
    }
    qCritical() << "Failed to load" << failed.size() << "OBS modules:";
    for (const QByteArray &name : std::as_const(failed)) {
        qCritical() << "  - Failed module:" << name.constData();
        SCLogger::instance()->error(QStringLiteral("Failed to load OBS module: %1").arg(QString::fromUtf8(name)));
    }
}

int ObsWrapper::resetVideo(uint32_t srcWidth, uint32_t srcHeight, uint32_t outputWidth, uint32_t outputHeight,
                           uint32_t fps)
{
    qDebug() << "reset video with srcWidth" << srcWidth << "srcHeight" << srcHeight << "outPutWidth" << outputWidth
             << "outOutHeight" << outputHeight << "fps" << fps;

    obs_video_info ovi{};
    ovi.graphics_module = platform::engineId(EngineRole::GraphicsModule);
    ovi.fps_num = fps;
    ovi.fps_den = 1;
    // libobs 29 rounds the output width down to a multiple of 4 and the height
    // to an even number, and ffmpeg_output scaled that back up to the even size:
    // 1-pixel detail lost most of its contrast. The canvas is padded instead and
    // the picture drawn on it 1:1 (see the scene item below); the file gets the
    // same padded size.
    QSize base = capturepath::frameSize(srcWidth, srcHeight);
    QSize output = capturepath::frameSize(outputWidth, outputHeight);
    // The direct path never uses the engine's picture, and with llvmpipe the
    // engine clears and converts its whole canvas at every tick even with
    // nothing on it (most of the idle program's cost): it gets a tiny one.
    if (m_capturePath == capturepath::Path::Direct)
        base = output = QSize(kDirectPathCanvas, kDirectPathCanvas);
    ovi.base_width = uint32_t(base.width());
    ovi.base_height = uint32_t(base.height());
    ovi.output_width = uint32_t(output.width());
    ovi.output_height = uint32_t(output.height());
    ovi.output_format = VIDEO_FORMAT_I420;
    ovi.adapter = 0;
    ovi.gpu_conversion = true;
    ovi.colorspace = VIDEO_CS_709;
    // libobs 29 writes limited-range YUV even when asked for full range, and
    // ffmpeg_output then marks the file full range: every colour came out washed
    // out (240 as 222). Asking for the range it writes gives exact colours.
    ovi.range = VIDEO_RANGE_PARTIAL;
    ovi.scale_type = OBS_SCALE_BICUBIC;

    if (!obs_initialized())
        qDebug() << "obs not initialized!";

    // A direct recording reads its size from the engine's video as the engine's
    // own path does, and the engine refuses a reset while that one records.
    const int r = directCaptures.empty() ? obs_reset_video(&ovi) : OBS_VIDEO_CURRENTLY_ACTIVE;
    if (r == 0)
        m_videoSize = QSize(int(srcWidth), int(srcHeight));
    if (r == 0 && scene && captureSource) {
        obs_sceneitem_t *item = obs_scene_find_source(scene, obs_source_get_name(captureSource));
        if (item) {
            const vec2 pos{{{0.0f, 0.0f}}};
            const vec2 bounds{{{float(outputWidth), float(outputHeight)}}};
            obs_sceneitem_set_pos(item, &pos);
            obs_sceneitem_set_alignment(item, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
            obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
            obs_sceneitem_set_bounds(item, &bounds);
        }
    }
    return r;
}

// --- scene and capture ----------------------------------------------------------

int ObsWrapper::createScene()
{
    for (uint32_t channel = 0; channel < 3; ++channel)
        obs_set_output_source(channel, nullptr);

    const char *id = nullptr;
    for (size_t i = 0; obs_enum_transition_types(i, &id); ++i) {
        if (obs_is_source_configurable(id))
            continue;
        OBSSourceAutoRelease source = obs_source_create_private(id, obs_source_get_display_name(id), nullptr);
        if (std::strcmp(id, "fade_transition") == 0)
            transition = std::move(source);
    }
    if (!transition)
        return -1;

    scene = obs_scene_create("CurrentDesktopCapture");
    if (!scene)
        return -2;

    // The transition goes on output channel 0 only while a recording runs
    // (startRecording): on it, the engine draws the whole monitor 30 times a
    // second, 1.7 cores on 2 CPUs with llvmpipe while the program sits idle.
    obs_transition_set(transition, obs_scene_get_source(scene));

    captureSource = obs_source_create(platform::engineId(EngineRole::MonitorCapture), "Computer_Monitor_Capture",
                                      nullptr, nullptr);
    if (!captureSource)
        return -3;

    obs_scene_atomic_update(
        scene, [](void *data, obs_scene_t *s) { obs_scene_add(s, static_cast<obs_source_t *>(data)); },
        captureSource.Get());
    return 0;
}

void ObsWrapper::loadMonitorList()
{
    if (!captureSource)
        return;
    obs_properties_t *props = obs_source_properties(captureSource);
    obs_property_t *list = obs_properties_get(props, "monitor_id");
    const size_t count = list ? obs_property_list_item_count(list) : 0;
    for (size_t i = 0; i < count; ++i) {
        m_monitorNames.append(QString::fromUtf8(obs_property_list_item_name(list, i)));
        const char *value = obs_property_list_item_string(list, i);
        monitorIds.append(QString::fromUtf8(value ? value : ""));
    }
    obs_properties_destroy(props);
}

namespace {

// libobs 29 applies new settings to a video source's live settings object on
// the calling thread, and the graphics thread reads that object in the
// source's deferred update (the thread sanitizer saw the GUI's writes race it).
// Those updates run inside the engine's tick of every source, which holds the
// engine's lock on its list of sources; obs_enum_sources holds the same lock,
// so the settings are handed over from inside it. Always a fresh object: the
// live one is never written here.
void updateSource(obs_source_t *source, obs_data_t *fresh)
{
    struct Update
    {
        obs_source_t *source;
        obs_data_t *settings;
        bool done;
    } update{source, fresh, false};
    obs_enum_sources(
        [](void *param, obs_source_t *) {
            auto *u = static_cast<Update *>(param);
            obs_source_update(u->source, u->settings);
            u->done = true;
            return false;
        },
        &update);
    if (!update.done) // no public source to enumerate: nothing ticks it either
        obs_source_update(source, fresh);
}

} // namespace

bool ObsWrapper::setCaptureRegion(const char *monitorName, int left, int right, int top, int bottom)
{
    const qsizetype index = m_monitorNames.indexOf(QString::fromUtf8(monitorName ? monitorName : ""));
    if (index < 0 || !captureSource)
        return false;

    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "monitor_id", utf8(monitorIds.value(index)).constData());
    obs_data_set_int(settings, "method", 1);

    const char *cropName = obs_source_get_display_name("crop_filter");
    OBSSourceAutoRelease filter = cropName ? obs_source_get_filter_by_name(captureSource, cropName) : nullptr;
    OBSDataAutoRelease crop = cropSettings(left, right, top, bottom);
    if (!filter && cropName) {
        filter = obs_source_create("crop_filter", cropName, nullptr, nullptr);
        if (filter) {
            obs_source_filter_add(captureSource, filter);
            updateSource(filter, crop);
        }
    } else if (filter) {
        updateSource(filter, crop);
    }
    // The monitor is applied at once; the source reopens its capture only when
    // the monitor really changes.
    updateSource(captureSource, settings);
    // A direct recording follows the crop as the engine's scene would.
    if (!directCaptures.empty()) {
        const QRect monitor = platform::captureMonitorGeometry(monitorIds.value(index));
        for (auto &entry : directCaptures)
            entry.second->moveArea(monitor.topLeft() + QPoint(left, top));
    }
    return true;
}

void ObsWrapper::setCaptureCursor(bool show)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "capture_cursor", show);
    updateSource(captureSource, settings);
    updateDirectOverlays();
}

void ObsWrapper::setMouseEffects(bool enabled)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "show_fixed_circle", enabled);
    obs_data_set_string(settings, "fixed_circle_color", "0.0, 1.0, 0.5, 0.3");
    obs_data_set_bool(settings, "show_left_click", enabled);
    obs_data_set_string(settings, "left_click_color", "0.0, 0.0, 1.0, 0.7");
    obs_data_set_bool(settings, "show_right_click", enabled);
    obs_data_set_string(settings, "right_click_color", "1.0, 0.0, 0.0, 0.7");
    updateSource(captureSource, settings);
    updateDirectOverlays();
}

void ObsWrapper::updateDirectOverlays()
{
    if (directCaptures.empty() || !captureSource)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
    const cursoroverlay::Options overlay = cursoroverlay::fromSettings(settings);
    for (auto &entry : directCaptures)
        entry.second->setOverlay(overlay);
}

// --- audio level meters ---------------------------------------------------------

void ObsWrapper::createLevelMeters()
{
    speakerVolmeter.reset();
    micVolmeter.reset();
    micVolmeter.reset(obs_volmeter_create(OBS_FADER_LOG));
    speakerVolmeter.reset(obs_volmeter_create(OBS_FADER_LOG));
    micMeterContext = std::make_shared<MeterContext>(MeterContext{0, this, micVolmeter.get()});
    speakerMeterContext = std::make_shared<MeterContext>(MeterContext{1, this, speakerVolmeter.get()});
    obs_volmeter_add_callback(micVolmeter.get(), volumeMeterCallback, micMeterContext.get());
    obs_volmeter_add_callback(speakerVolmeter.get(), volumeMeterCallback, speakerMeterContext.get());
    obs_volmeter_attach_source(micVolmeter.get(), micSource);
    obs_volmeter_attach_source(speakerVolmeter.get(), speakerSource);
}

void ObsWrapper::volumeMeterCallback(void *data, const float magnitude[MAX_AUDIO_CHANNELS],
                                     const float peak[MAX_AUDIO_CHANNELS], const float inputPeak[MAX_AUDIO_CHANNELS])
{
    auto *context = static_cast<MeterContext *>(data);
    if (!context || !context->owner)
        return;
    const int role = context->kind == 0 ? 0 : 1;
    QMutexLocker lock(&context->owner->levelMutex);
    Levels *levels = context->owner->pendingLevels[role];
    std::copy_n(magnitude, MAX_AUDIO_CHANNELS, levels[0].begin());
    std::copy_n(peak, MAX_AUDIO_CHANNELS, levels[1].begin());
    std::copy_n(inputPeak, MAX_AUDIO_CHANNELS, levels[2].begin());
}

void ObsWrapper::emitLevels()
{
    {
        // The signals hand out pointers to arrays that only this thread writes.
        QMutexLocker lock(&levelMutex);
        micMagnitude = pendingLevels[0][0];
        micPeak = pendingLevels[0][1];
        micInputPeak = pendingLevels[0][2];
        speakerMagnitude = pendingLevels[1][0];
        speakerPeak = pendingLevels[1][1];
        speakerInputPeak = pendingLevels[1][2];
    }
    Q_EMIT playerVolumeDataChange(speakerMagnitude.data(), speakerPeak.data(), speakerInputPeak.data());
    Q_EMIT micVolumeDataChange(micMagnitude.data(), micPeak.data(), micInputPeak.data());
}

// --- recording output -----------------------------------------------------------

bool ObsWrapper::createOutputMode()
{
    qDebug() << "Creating output mode...";
    qDebug() << "Creating ffmpeg_output...";
    fileOutput = obs_output_create("ffmpeg_output", "adv_ffmpeg_output", nullptr, nullptr);
    if (!fileOutput) {
        qDebug() << "Failed to create ffmpeg_output!";
        return false;
    }
    qDebug() << "ffmpeg_output created successfully";

    for (size_t i = 0; i < aacTracks.size(); ++i) {
        const QByteArray name = QByteArray("adv_aac") + QByteArray::number(qulonglong(i));
        aacTracks[i] = obs_audio_encoder_create("ffmpeg_aac", name.constData(), nullptr, i, nullptr);
        if (!aacTracks[i]) {
            qDebug() << "Failed to create AAC encoder for track" << i;
            return false;
        }
    }

    streamAudioEncoder = obs_audio_encoder_create("ffmpeg_aac", "adv_stream_audio", nullptr, 0, nullptr);
    qDebug() << (streamAudioEncoder ? "Stream audio encoder created successfully"
                                    : "Failed to create stream audio encoder");
    archiveAudioEncoder = obs_audio_encoder_create("ffmpeg_aac", "adv_archive_audio", nullptr, 1, nullptr);
    qDebug() << (archiveAudioEncoder ? "Stream archive encoder created successfully"
                                     : "Failed to create stream archive encoder");

    qDebug() << "Output mode created successfully";
    return true;
}

void ObsWrapper::setupFFmpeg(const QString &storePath, uint32_t srcWidth, uint32_t srcHeight, uint32_t fps,
                             uint32_t bitRate, int format)
{
    qDebug() << "Setting up FFmpeg...";
    // Stopped outputs whose "stop" was handled, or that never started, can go now.
    std::erase_if(stoppingOutputs, [](const OBSOutputAutoRelease &o) { return !obs_output_active(o); });
    std::erase_if(finishing, [](const std::future<void> &f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (fileOutput && !obs_output_active(fileOutput))
        finishJobs.erase(fileOutput.Get()); // never started: nothing to finish
    createOutputMode();
    if (!fileOutput) {
        qDebug() << "Error: fileOutput is null!";
        return;
    }

    audio_t *audio = obs_get_audio();
    for (auto &track : aacTracks)
        obs_encoder_set_audio(track, audio);
    obs_encoder_set_audio(streamAudioEncoder, audio);
    obs_encoder_set_audio(archiveAudioEncoder, audio);

    const int used = outputsettings::effectiveFormat(format);
    qDebug().nospace() << "set up ffpmeg with storePath:[" << storePath << "] srcWidth:[" << srcWidth
                       << "] srcHeight:[" << srcHeight << "] fps:[" << fps << "] bitRate:[" << bitRate
                       << "] format:[" << options::recordFormatName(used) << "]";

    const QSize frame = capturepath::frameSize(srcWidth, srcHeight);
    OBSDataAutoRelease settings = outputsettings::makeSettings(used, storePath, uint32_t(frame.width()),
                                                               uint32_t(frame.height()), fps, bitRate);
    pendingDirect = {m_capturePath == capturepath::Path::Direct, used, srcWidth, srcHeight, fps};

    qDebug() << "Setting mixer and media...";
    obs_output_set_mixer(fileOutput, 1);
    obs_output_set_media(fileOutput, obs_get_video(), audio);
    obs_output_update(fileOutput, settings);
    const QString target = storePath + QLatin1Char('.') + options::recordFormatName(used).toLower();
    finishJobs[fileOutput.Get()] = {target, used == options::GIF ? gifconverter::intermediatePath(target) : target,
                                    used};
    qDebug() << "FFmpeg setup completed";
}

int ObsWrapper::startRecording()
{
    qDebug() << "Starting recording...";
    {
        QMutexLocker lock(&stopInfoMutex);
        m_lastStopCode = 0;
        m_lastError.clear();
        m_lastRecordingLost = false;
    }
    // Status 0 says that frames are flowing: it waits for the output's first
    // frame (a refused start still gives 0 and then 2).
    firstFrameTimer.stop();
    startedEmitted = false;

    QString directError;
    if (fileOutput && pendingDirect.wanted) {
        if (!startDirectCapture(pendingDirect.format, pendingDirect.width, pendingDirect.height, pendingDirect.fps))
            directError = QStringLiteral("The screen could not be read: %1")
                              .arg(directCaptures[fileOutput.Get()]->errorText());
    } else if (fileOutput && transition) {
        // The engine draws the monitor only while a recording runs.
        obs_set_output_source(0, transition);
    }
    pendingDirect.wanted = false;

    if (fileOutput && directError.isEmpty()) {
        // Connected before the start: a start that fails later (a folder that
        // does not exist) raises "stop" from the engine's start thread at once.
        signal_handler_t *handler = obs_output_get_signal_handler(fileOutput);
        stopSignal.connect(handler, "stop", outputStopCallback, this);
        startSignal.connect(handler, "start", outputStartCallback, this);
        recording = true;
        const auto job = finishJobs.find(fileOutput.Get());
        if (job != finishJobs.end()) {
            recovery::begin(recovery::journalFolder(), job->second);
            m_lastRecordingFile = job->second.target;
            noteTimer.start();
        }
        if (obs_output_start(fileOutput)) {
            qDebug() << "Recording started successfully";
            if (!startedEmitted)
                firstFrameTimer.start();
            return 0;
        }
        recording = false;
        stopSignal.disconnect();
        startSignal.disconnect();
        if (job != finishJobs.end()) {
            noteTimer.stop();
            recovery::end(recovery::journalFolder(), job->second.target);
        }
    }
    if (fileOutput)
        directCaptures.erase(fileOutput.Get());
    if (stoppingOutputs.empty())
        obs_set_output_source(0, nullptr);

    const char *error = fileOutput && directError.isEmpty() ? obs_output_get_last_error(fileOutput) : nullptr;
    const QString text = !directError.isEmpty() ? directError
                         : error && *error      ? QString::fromUtf8(error)
                                                : QStringLiteral("No error message");
    qDebug() << "Failed to start recording. Error:" << text;
    {
        QMutexLocker lock(&stopInfoMutex);
        m_lastStopCode = OBS_OUTPUT_ERROR;
        m_lastError = !directError.isEmpty() ? directError : error ? QString::fromUtf8(error) : QString();
    }
    emitStartedOnce();
    Q_EMIT recordStatusChanged(2);
    return -1;
}

void ObsWrapper::emitStartedOnce()
{
    firstFrameTimer.stop();
    if (startedEmitted)
        return;
    startedEmitted = true;
    // The engine has made its file by the first frame: the note learns it now,
    // not only at the next tick, so a crash right after the start still finds it.
    // (Only while it runs: a refused start has removed its note already.)
    const bool running = fileOutput && obs_output_active(fileOutput);
    if (const auto job = running ? finishJobs.find(fileOutput.Get()) : finishJobs.end(); job != finishJobs.end())
        recovery::refresh(recovery::journalFolder(), job->second);
    Q_EMIT recordStatusChanged(0);
}

void ObsWrapper::chooseCapturePath()
{
    obs_enter_graphics();
    const QString renderer = platform::graphicsRendererName();
    obs_leave_graphics();
    m_capturePath = capturepath::choose(renderer, qgetenv("NORVEL_CAPTURE_PATH"), platform::directCaptureAvailable());
    qInfo().nospace() << "Recording through " << capturepath::name(m_capturePath) << " (renderer: "
                      << (renderer.isEmpty() ? QStringLiteral("unknown") : renderer) << ")";
}

bool ObsWrapper::startDirectCapture(int format, uint32_t width, uint32_t height, uint32_t fps)
{
    // The same monitor, crop and size the engine's scene would draw: the crop's
    // top-left corner on the chosen monitor, the video's size from there.
    DirectCapture::Config config;
    config.displayName = platform::captureDisplayName();
    config.fps = fps;
    const QSize frame = capturepath::frameSize(width, height);
    QRect monitor;
    if (captureSource) {
        OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
        monitor = platform::captureMonitorGeometry(QString::fromUtf8(obs_data_get_string(settings, "monitor_id")));
    }
    int left = 0, top = 0;
    const char *cropName = obs_source_get_display_name("crop_filter");
    OBSSourceAutoRelease filter =
        captureSource && cropName ? obs_source_get_filter_by_name(captureSource, cropName) : nullptr;
    if (filter) {
        OBSDataAutoRelease crop = obs_source_get_settings(filter);
        left = int(obs_data_get_int(crop, "left"));
        top = int(obs_data_get_int(crop, "top"));
    }
    config.area = QRect(monitor.topLeft() + QPoint(left, top), QSize(int(width), int(height))).intersected(monitor);
    config.width = uint32_t(frame.width());
    config.height = uint32_t(frame.height());
    if (format >= options::MP3) {
        // Sound only: the file's picture, where it has one, is a 2 x 2 cover.
        config.area.setSize(QSize(2, 2));
        config.width = config.height = 2;
    }

    if (captureSource) {
        OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
        config.overlay = cursoroverlay::fromSettings(settings);
    }
    auto capture = std::make_unique<DirectCapture>();
    const bool started = capture->start(config);
    if (started) {
        qDebug() << "Direct capture of" << config.area << "into" << config.width << "x" << config.height;
        obs_output_set_media(fileOutput, capture->video(), obs_get_audio());
    } else {
        qWarning() << "Direct capture of" << config.area << "failed:" << capture->errorText();
    }
    directCaptures[fileOutput.Get()] = std::move(capture);
    return started;
}

const DirectCapture *ObsWrapper::directCaptureOf(obs_output_t *output) const
{
    const auto found = directCaptures.find(output);
    return found == directCaptures.end() ? nullptr : found->second.get();
}

int ObsWrapper::stopRecording(bool force)
{
    if (fileOutput) {
        OBSOutputAutoRelease output = std::move(fileOutput);
        // ffmpeg_output finishes the file (its writer thread, the container's
        // index) inside obs_output_stop: 34-132 ms measured on the GUI thread.
        // The stop runs on a thread of its own; "stop" arrives as before.
        // It holds a reference of its own, handed back to this thread when it
        // returns: the output (and its signal handler) is only ever destroyed
        // here, after its "stop" has been disconnected.
        obs_output_t *handle = output.Get();
        holdIfRemoved(handle);
        stopCalls[handle] = obs_output_get_ref(output);
        finishing.push_back(std::async(std::launch::async, [this, handle, force] {
            if (force) {
                obs_output_force_stop(handle);
            } else {
                endPictureAndSoundTogether(handle);
                obs_output_stop(handle);
            }
            QMetaObject::invokeMethod(
                this,
                [this, handle] {
                    if (finishAfterStopCall.erase(handle))
                        finishStop(handle);
                    stopCalls.erase(handle);
                },
                Qt::QueuedConnection);
        }));
        // Kept alive until its "stop" has been handled (or, if it was still
        // starting, until it has started and been stopped).
        stoppingOutputs.push_back(std::move(output));
    }
    recording = false;
    return 0;
}

void ObsWrapper::holdIfRemoved(obs_output_t *output)
{
    // A folder removed while the engine writes into it (libobs 29's
    // ffmpeg_output goes on writing and ends with code 0): the data live only
    // in its open file, and are lost when it closes that at the stop.
    // A file of the same name made since is another file: it is looked past.
    const auto job = finishJobs.find(output);
    if (job == finishJobs.end())
        return;
    auto hold = std::make_unique<platform::RemovedFileHold>();
    QString why;
    if (hold->take(job->second.written, &why)) {
        qWarning() << "The file being recorded was removed with its folder; it is held to be written back:"
                   << job->second.written;
        removedFiles[output] = std::move(hold);
    } else if (!QFileInfo::exists(job->second.written)) {
        qWarning() << "The file being recorded is not in its place and cannot be held:" << why;
    }
}

bool ObsWrapper::finishRecording(int timeoutMs)
{
    if (fileOutput && recording)
        stopRecording(false);
    QDeadlineTimer deadline(timeoutMs);
    while (!stoppingOutputs.empty() || finishesPending > 0) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        QThread::msleep(5);
    }
    return true;
}

int ObsWrapper::lastStopCode() const
{
    QMutexLocker lock(&stopInfoMutex);
    return m_lastStopCode;
}

QString ObsWrapper::lastError() const
{
    QMutexLocker lock(&stopInfoMutex);
    return m_lastError;
}

bool ObsWrapper::lastRecordingLost() const
{
    QMutexLocker lock(&stopInfoMutex);
    return m_lastRecordingLost;
}

void ObsWrapper::outputStartCallback(void *data, calldata_t *params)
{
    auto *self = static_cast<ObsWrapper *>(data);
    auto *output = static_cast<obs_output_t *>(calldata_ptr(params, "output"));
    if (!self || !output)
        return;
    QMetaObject::invokeMethod(
        self,
        [self, output] {
            for (const auto &o : self->stoppingOutputs)
                if (o.Get() == output)
                    obs_output_stop(output); // asked to stop while it was still starting
        },
        Qt::QueuedConnection);
}

void ObsWrapper::outputStopCallback(void *data, calldata_t *params)
{
    auto *self = static_cast<ObsWrapper *>(data);
    if (!self)
        return;
    auto *output = static_cast<obs_output_t *>(calldata_ptr(params, "output"));
    const int code = int(calldata_int(params, "code"));

    if (output) {
        // libobs 29's ffmpeg_output raises "stop" and then frees its encoders
        // right away, while the video and audio threads may still be inside its
        // frame callbacks (a crash at stop, seen with GIF). Its callbacks are
        // unhooked, and "active" cleared, by a thread of the engine's own;
        // waiting for that here makes the teardown that follows safe.
        QDeadlineTimer deadline(2000);
        while (obs_output_active(output) && !deadline.hasExpired())
            QThread::msleep(2);
        // At a normal stop, let the writer finish the packets already queued:
        // the plugin drops whatever is still waiting when it tears down.
        if (code == OBS_OUTPUT_SUCCESS) {
            QDeadlineTimer drain(500);
            uint64_t last = obs_output_get_total_bytes(output);
            int quiet = 0;
            while (quiet < 3 && !drain.hasExpired()) {
                QThread::msleep(5);
                const uint64_t now = obs_output_get_total_bytes(output);
                quiet = now == last ? quiet + 1 : 0;
                last = now;
            }
        }
    }
    self->recordStop(output, code);
}

void ObsWrapper::recordStop(obs_output_t *output, int code)
{
    const char *error = output ? obs_output_get_last_error(output) : nullptr;
    QString text = error ? QString::fromUtf8(error) : QString();
    // ffmpeg_output ends a recording stopped before its first frame with code 0
    // and an empty file: that is a failed recording, not a short one.
    if (code == OBS_OUTPUT_SUCCESS && output && !holdsAFrame(output)) {
        code = OBS_OUTPUT_ERROR;
        text = QStringLiteral("The recording was stopped before its first frames were written.");
    }
    {
        QMutexLocker lock(&stopInfoMutex);
        m_lastStopCode = code;
        m_lastError = text;
    }
    if (code == OBS_OUTPUT_SUCCESS)
        qDebug() << "Recording stopped";
    else
        qWarning() << "Recording stopped with code" << code << "error:" << (text.isEmpty() ? "none" : text);

    recording = false;

    // The rest happens on the GUI thread, which alone touches the connection
    // records (disconnecting there also waits for a "stop" still being handled)
    // and the kept outputs. Delivered through the event loop even when "stop" is
    // raised on the GUI thread inside obs_output_stop: the file is complete by then.
    signal_handler_t *handler = output ? obs_output_get_signal_handler(output) : nullptr;
    QMetaObject::invokeMethod(
        this,
        [this, output, handler, code] {
            if (code != OBS_OUTPUT_SUCCESS)
                keepFailedOutput(output);
            if (handler && stopSignal.signalHandler() == handler) {
                stopSignal.disconnect();
                startSignal.disconnect();
            }
            // The file is complete once the stop asked for has returned too.
            if (stopCalls.count(output))
                finishAfterStopCall.insert(output);
            else
                finishStop(output);
        },
        Qt::QueuedConnection);
}

void ObsWrapper::keepFailedOutput(obs_output_t *output)
{
    // libobs 29's ffmpeg_output tears itself down on its writer thread after a
    // write error (a full disk) and again when it is destroyed; destroyed soon
    // after, the two ran at once (a crash in av_write_trailer under the thread
    // sanitizer's timing). A failed output is kept until the wrapper goes.
    if (fileOutput.Get() == output) {
        failedOutputs.push_back(std::move(fileOutput));
        return;
    }
    for (auto &o : stoppingOutputs)
        if (o.Get() == output) {
            failedOutputs.push_back(obs_output_get_ref(o));
            return;
        }
}

void ObsWrapper::finishStop(obs_output_t *output)
{
    forgetStoppedOutput(output);
    // Nothing reads its video any more once "stop" has been handled.
    directCaptures.erase(output);
    if (stoppingOutputs.empty() && !(fileOutput && obs_output_active(fileOutput)))
        obs_set_output_source(0, nullptr);
    if (output == fileOutput.Get() || fileOutput == nullptr)
        emitStartedOnce(); // a recording that ended before its first frame
    const auto found = finishJobs.find(output);
    if (found == finishJobs.end()) {
        Q_EMIT recordStatusChanged(2);
        return;
    }
    const QString journal = recovery::journalFolder();
    if (output == fileOutput.Get())
        noteTimer.stop();
    // What the engine wrote last, for a repair should the program not live to finish it.
    recovery::refresh(journal, found->second);
    const FinishJob job = found->second;
    finishJobs.erase(found);
    std::shared_ptr<platform::RemovedFileHold> removed;
    if (const auto held = removedFiles.find(output); held != removedFiles.end()) {
        removed = std::move(held->second);
        removedFiles.erase(held);
    }
    if (!removed && QFileInfo(job.written).size() <= 0) { // the output never wrote its file
        recovery::end(journal, job.target);
        if (!QFileInfo::exists(job.written))
            reportLostFile(job.written, QStringLiteral("it is no longer there: removed or moved while it was being written"));
        Q_EMIT recordStatusChanged(2);
        return;
    }
    ++finishesPending;
    finishing.push_back(std::async(std::launch::async, [this, job, journal, removed] {
        QString lost;
        if (removed) {
            lost = removed->writeBack(job.written);
            if (lost.isEmpty())
                qWarning() << "The save folder was made again and the recording written back:" << job.written;
        }
        if (lost.isEmpty() && job.format == options::MP4) {
            // A fragment a full disk cut off in the middle does not decode.
            const QString cut = remux::keepWholeFragments(job.written);
            if (!cut.isEmpty())
                qWarning() << "The cut-off end of the recording could not be dropped:" << cut;
        }
        QString error;
        int reported = -2;
        if (lost.isEmpty())
            error = recovery::finish(job, false, [this, &reported](int done, int total) {
                const int percent = total > 0 ? qMin(99, done * 100 / total) : -1;
                if (percent == reported)
                    return;
                reported = percent;
                QMetaObject::invokeMethod(this, [this, percent] { Q_EMIT finishingProgress(percent); },
                                          Qt::QueuedConnection);
            });
        if (!lost.isEmpty() || error.isEmpty() || job.format != options::GIF)
            recovery::end(journal, job.target); // a failed GIF stays noted: its intermediate is all there is
        QMetaObject::invokeMethod(
            this,
            [this, job, error, lost] {
                if (!lost.isEmpty()) {
                    reportLostFile(job.written, lost);
                } else if (!error.isEmpty() && job.format == options::GIF) {
                    qWarning() << "Writing the GIF failed:" << error << "- the recording stays in" << job.written;
                    QMutexLocker lock(&stopInfoMutex);
                    if (m_lastStopCode == OBS_OUTPUT_SUCCESS)
                        m_lastStopCode = OBS_OUTPUT_ERROR;
                    m_lastError = error;
                } else if (!error.isEmpty()) {
                    // The file the engine wrote stays: a fragmented MP4 plays as it is.
                    qWarning() << "Finishing the recording failed:" << error;
                }
                --finishesPending;
                Q_EMIT recordStatusChanged(2);
            },
            Qt::QueuedConnection);
    }));
}

void ObsWrapper::reportLostFile(const QString &path, const QString &why)
{
    QMutexLocker lock(&stopInfoMutex);
    if (m_lastStopCode != OBS_OUTPUT_SUCCESS)
        return; // the recording had failed already; that is what is reported
    qWarning() << "The recording" << path << "is lost:" << why;
    m_lastStopCode = OBS_OUTPUT_ERROR;
    m_lastError = QStringLiteral("%1: %2").arg(path, why);
    m_lastRecordingLost = true;
}

bool ObsWrapper::holdsAFrame(obs_output_t *output)
{
    OBSDataAutoRelease settings = obs_output_get_settings(output);
    const bool soundOnly = obs_data_has_user_value(settings, "video") && !obs_data_get_bool(settings, "video");
    // libobs 29 does not drain the video encoder at a stop, and x264 keeps the
    // last frame or two even with zerolatency: fewer than three frames given to
    // the output left an MP4 without a picture.
    return soundOnly ? obs_output_get_total_bytes(output) > 0 : obs_output_get_total_frames(output) > 2;
}

void ObsWrapper::releaseFreedMemory()
{
    if (recording || !stoppingOutputs.empty() || !stopCalls.empty() || finishesPending > 0)
        return; // the next status 2 tries again
    QElapsedTimer took;
    took.start();
    platform::releaseFreedMemory();
    qDebug() << "Memory freed by the recording handed back in" << took.elapsed() << "ms";
}

void ObsWrapper::forgetStoppedOutput(obs_output_t *output)
{
    std::erase_if(stoppingOutputs, [output](const OBSOutputAutoRelease &o) { return o.Get() == output; });
}
