// Engine start-up and video reset: the engine object's life, the modules it
// loads and the video settings it runs with.
#include "obswrapper.h"

#include "enginefolders.h"
#include "app/sclogger.h"
#include "platform/engine.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

using platform::EngineRole;

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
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
    // A GIF's palette reads its output's frame count: unhooked while the output lives.
    gifPalettes.clear();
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
    // The outputs are gone; the gates let go of the engine's picture and sound.
    pauseGates.clear();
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
    QSize base = canvasSize(srcWidth, srcHeight);
    QSize output = canvasSize(outputWidth, outputHeight);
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
