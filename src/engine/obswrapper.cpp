#include "obswrapper.h"

#include "gifconverter.h"
#include "outputsettings.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "platform/engine.h"



#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstring>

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

        const QString base = QCoreApplication::applicationDirPath();
        obs_add_module_path(utf8(base + QStringLiteral("/obs-data/obs-plugins/64bit")).constData(),
                            utf8(base + QStringLiteral("/obs-data/data/obs-plugins/%module%")).constData());
        obs_add_data_path(utf8(base + QStringLiteral("/obs-data/data/libobs/")).constData());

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
    std::vector<FoundModule> modules;
};

} // namespace

void ObsWrapper::loadModules()
{
    // libobs 29 adds the system's plugin folder during obs_startup, so loading
    // every module found would also load plugins built against Qt 5, which abort
    // a Qt 6 process: only the modules in the program's own folder are opened.
    ModuleSearch search;
    search.folder = utf8(QDir::cleanPath(QCoreApplication::applicationDirPath()
                                         + QStringLiteral("/obs-data/obs-plugins/64bit"))
                         + QLatin1Char('/'));
    obs_find_modules2(
        [](void *param, const obs_module_info2 *info) {
            auto *s = static_cast<ModuleSearch *>(param);
            const QByteArray bin = utf8(QDir::cleanPath(QString::fromUtf8(info->bin_path)));
            if (bin.startsWith(s->folder))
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
    ovi.base_width = srcWidth;
    ovi.base_height = srcHeight;
    ovi.output_width = outputWidth;
    ovi.output_height = outputHeight;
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

    const int r = obs_reset_video(&ovi);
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

    obs_set_output_source(0, transition);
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

bool ObsWrapper::setCaptureRegion(const char *monitorName, int left, int right, int top, int bottom)
{
    const qsizetype index = m_monitorNames.indexOf(QString::fromUtf8(monitorName ? monitorName : ""));
    if (index < 0 || !captureSource)
        return false;

    OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
    obs_data_set_string(settings, "monitor_id", utf8(monitorIds.value(index)).constData());
    obs_data_set_int(settings, "method", 1);

    const char *cropName = obs_source_get_display_name("crop_filter");
    OBSSourceAutoRelease filter = cropName ? obs_source_get_filter_by_name(captureSource, cropName) : nullptr;
    OBSDataAutoRelease crop = cropSettings(left, right, top, bottom);
    if (!filter) {
        if (cropName) {
            filter = obs_source_create("crop_filter", cropName, nullptr, nullptr);
            if (filter) {
                obs_source_filter_add(captureSource, filter);
                obs_source_update(filter, crop);
            }
        }
        obs_source_update(captureSource, settings);
    } else {
        obs_source_update(filter, crop);
    }
    return true;
}

void ObsWrapper::setCaptureCursor(bool show)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
    obs_data_set_bool(settings, "capture_cursor", show);
    obs_source_update(captureSource, settings);
}

void ObsWrapper::setMouseEffects(bool enabled)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
    obs_data_set_bool(settings, "show_fixed_circle", enabled);
    obs_data_set_string(settings, "fixed_circle_color", "0.0, 1.0, 0.5, 0.3");
    obs_data_set_bool(settings, "show_left_click", enabled);
    obs_data_set_string(settings, "left_click_color", "0.0, 0.0, 1.0, 0.7");
    obs_data_set_bool(settings, "show_right_click", enabled);
    obs_data_set_string(settings, "right_click_color", "1.0, 0.0, 0.0, 0.7");
    obs_source_update(captureSource, settings);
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

    OBSDataAutoRelease settings = outputsettings::makeSettings(used, storePath, srcWidth, srcHeight, fps, bitRate);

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
    Q_EMIT recordStatusChanged(0);
    qDebug() << "Starting recording...";
    {
        QMutexLocker lock(&stopInfoMutex);
        m_lastStopCode = 0;
        m_lastError.clear();
    }

    if (fileOutput) {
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
        }
        if (obs_output_start(fileOutput)) {
            qDebug() << "Recording started successfully";
            return 0;
        }
        recording = false;
        stopSignal.disconnect();
        startSignal.disconnect();
        if (job != finishJobs.end())
            recovery::end(recovery::journalFolder(), job->second.target);
    }

    const char *error = fileOutput ? obs_output_get_last_error(fileOutput) : nullptr;
    const QString text = error && *error ? QString::fromUtf8(error) : QStringLiteral("No error message");
    qDebug() << "Failed to start recording. Error:" << text;
    {
        QMutexLocker lock(&stopInfoMutex);
        m_lastStopCode = OBS_OUTPUT_ERROR;
        m_lastError = error ? QString::fromUtf8(error) : QString();
    }
    Q_EMIT recordStatusChanged(2);
    return -1;
}

int ObsWrapper::stopRecording(bool force)
{
    if (fileOutput) {
        OBSOutputAutoRelease output = std::move(fileOutput);
        if (force)
            obs_output_force_stop(output);
        else
            obs_output_stop(output);
        // Kept alive until its "stop" has been handled (or, if it was still
        // starting, until it has started and been stopped).
        stoppingOutputs.push_back(std::move(output));
    }
    recording = false;
    return 0;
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
    const QString text = error ? QString::fromUtf8(error) : QString();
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
        [this, output, handler] {
            if (handler && stopSignal.signalHandler() == handler) {
                stopSignal.disconnect();
                startSignal.disconnect();
            }
            finishStop(output);
        },
        Qt::QueuedConnection);
}

void ObsWrapper::finishStop(obs_output_t *output)
{
    forgetStoppedOutput(output);
    const auto found = finishJobs.find(output);
    if (found == finishJobs.end()) {
        Q_EMIT recordStatusChanged(2);
        return;
    }
    const FinishJob job = found->second;
    finishJobs.erase(found);
    const QString journal = recovery::journalFolder();
    if (QFileInfo(job.written).size() <= 0) { // the output never wrote its file
        recovery::end(journal, job.target);
        Q_EMIT recordStatusChanged(2);
        return;
    }
    ++finishesPending;
    finishing.push_back(std::async(std::launch::async, [this, job, journal] {
        int reported = -2;
        const QString error = recovery::finish(job, false, [this, &reported](int done, int total) {
            const int percent = total > 0 ? qMin(99, done * 100 / total) : -1;
            if (percent == reported)
                return;
            reported = percent;
            QMetaObject::invokeMethod(this, [this, percent] { Q_EMIT finishingProgress(percent); },
                                      Qt::QueuedConnection);
        });
        if (error.isEmpty() || job.format != options::GIF)
            recovery::end(journal, job.target); // a failed GIF stays noted: its intermediate is all there is
        QMetaObject::invokeMethod(
            this,
            [this, job, error] {
                if (!error.isEmpty() && job.format == options::GIF) {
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

void ObsWrapper::forgetStoppedOutput(obs_output_t *output)
{
    std::erase_if(stoppingOutputs, [output](const OBSOutputAutoRelease &o) { return o.Get() == output; });
}
