// Recording outputs and the stop: the file output and its encoders, the direct
// capture path, and how a stop ends, finishes or keeps the file.
#include "obswrapper.h"

#include "gifconverter.h"
#include "outputsettings.h"
#include "remux.h"

#include "app/settings.h"
#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <util/platform.h>
#include <util/util_uint64.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The quiet moment after the last sound: the output's writer is done.
void waitForWriter(obs_output_t *output)
{
    uint64_t bytes = obs_output_get_total_bytes(output);
    for (int quiet = 0, polls = 0; quiet < 3 && polls < 30; ++polls) {
        os_sleep_ms(10);
        const uint64_t now = obs_output_get_total_bytes(output);
        quiet = now == bytes ? quiet + 1 : 0;
        bytes = now;
    }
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
    waitForWriter(output);
}

// Through a pause gate the stop is a pause that is not resumed: picture and
// sound end at its instant (at once when paused already), once the sound up to
// there has been handed on. A file that keeps no sound (a GIF's intermediate)
// waits only for its writer.
void endPictureAndSoundTogether(obs_output_t *output, PauseGate *gate, bool keepsSound)
{
    gate->pause();
    if (!keepsSound) {
        waitForWriter(output);
        return;
    }
    // The buffering is at most 960 ms.
    if (!gate->waitForSound(gate->pausedFrom(), 1500))
        qWarning() << "The sound did not reach the stop in 1.5 s; the file may end without its last sound";
    waitForWriter(output);
}

} // namespace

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

    const QSize frame = canvasSize(srcWidth, srcHeight);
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
    const bool direct = pendingDirect.wanted;
    pendingDirect.wanted = false;
    if (fileOutput && directError.isEmpty()) {
        openPauseGate(direct);
        const auto job = finishJobs.find(fileOutput.Get());
        const auto gate = pauseGates.find(fileOutput.Get());
        if (job != finishJobs.end() && job->second.format == options::GIF && gate != pauseGates.end())
            startGifPalette(gate->second->video());
    }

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
    if (fileOutput) {
        endGifPalette(fileOutput.Get());
        pauseGates.erase(fileOutput.Get());
        directCaptures.erase(fileOutput.Get());
    }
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

QSize ObsWrapper::canvasSize(uint32_t width, uint32_t height) const
{
    QSize size = capturepath::frameSize(width, height);
    // libobs 29's OpenGL read-back of the I420 planes: a chroma row of a width
    // that is no multiple of 4 (a 500-wide canvas, 250) came back sheared, the
    // colours in diagonal bands. The engine's canvas is padded to a multiple of 8.
    if (m_capturePath == capturepath::Path::Engine)
        size.setWidth((size.width() + 7) / 8 * 8);
    return size;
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

void ObsWrapper::openPauseGate(bool direct)
{
    const auto capture = directCaptures.find(fileOutput.Get());
    video_t *picture = direct && capture != directCaptures.end() ? capture->second->video() : obs_get_video();
    auto gate = std::make_unique<PauseGate>();
    if (!gate->open(picture, obs_get_audio())) {
        qWarning() << "This recording cannot be paused: its picture and sound cannot be passed through a pause";
        return;
    }
    obs_output_set_media(fileOutput, gate->video(), gate->audio());
    pauseGates[fileOutput.Get()] = std::move(gate);
}

bool ObsWrapper::setRecordingPaused(bool paused)
{
    const auto found = fileOutput && recording ? pauseGates.find(fileOutput.Get()) : pauseGates.end();
    if (found == pauseGates.end()) {
        qWarning() << (paused ? "Pause" : "Resume") << "refused: no recording that can be paused is under way";
        return false;
    }
    const bool changed = paused ? found->second->pause() : found->second->resume();
    if (changed)
        qDebug() << (paused ? "Recording paused" : "Recording resumed");
    else
        qDebug() << "The recording is already" << (paused ? "paused" : "running");
    return changed;
}

bool ObsWrapper::isRecordingPaused() const
{
    const auto found = fileOutput && recording ? pauseGates.find(fileOutput.Get()) : pauseGates.end();
    return found != pauseGates.end() && found->second->isPaused();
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
        // The gate lives until the stop's "stop" and this call are both done.
        const auto found = pauseGates.find(handle);
        PauseGate *gate = found == pauseGates.end() ? nullptr : found->second.get();
        const auto job = finishJobs.find(handle);
        const bool keepsSound = job == finishJobs.end() || job->second.format != options::GIF;
        finishing.push_back(std::async(std::launch::async, [this, handle, force, gate, keepsSound] {
            if (force) {
                obs_output_force_stop(handle);
            } else if (gate) {
                endPictureAndSoundTogether(handle, gate, keepsSound);
                obs_output_stop(handle);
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
    // Nothing reads its video any more once "stop" has been handled.
    std::shared_ptr<GifPalette> gifPalette = endGifPalette(output);
    forgetStoppedOutput(output);
    pauseGates.erase(output);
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
    finishing.push_back(std::async(std::launch::async, [this, job, journal, removed, gifPalette] {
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
        const gifconverter::Palette palette =
            job.format == options::GIF && lost.isEmpty() ? gifPaletteOf(gifPalette, job.written) : nullptr;
        if (lost.isEmpty())
            error = recovery::finish(job, false, [this, &reported](int done, int total) {
                const int percent = total > 0 ? qMin(99, done * 100 / total) : -1;
                if (percent == reported)
                    return;
                reported = percent;
                QMetaObject::invokeMethod(this, [this, percent] { Q_EMIT finishingProgress(percent); },
                                          Qt::QueuedConnection);
            }, palette);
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

struct ObsWrapper::GifPalette
{
    gifconverter::PaletteCollector collector;
    video_t *video = nullptr;
    obs_output_t *output = nullptr; // hooked after this: it counts the frames it was given
    int width = 0, height = 0;
    bool bt709 = true, fullRange = false;

    static void onFrame(void *param, video_data *frame)
    {
        auto *self = static_cast<GifPalette *>(param);
        self->collector.add(frame->data, frame->linesize, self->width, self->height, self->bt709, self->fullRange,
                            obs_output_get_total_frames(self->output));
    }
    // Once it returns, no frame is being added any more.
    void unhook()
    {
        if (video)
            video_output_disconnect(video, onFrame, this);
        video = nullptr;
    }
    ~GifPalette() { unhook(); }
};

void ObsWrapper::startGifPalette(video_t *picture)
{
    const video_output_info *info = video_output_get_info(picture);
    if (!info || info->format != VIDEO_FORMAT_I420) {
        qWarning() << "The GIF's palette is made after the stop: the picture is not I420";
        return;
    }
    auto palette = std::make_shared<GifPalette>();
    palette->width = int(info->width);
    palette->height = int(info->height);
    palette->bt709 = info->colorspace == VIDEO_CS_709;
    palette->fullRange = info->range == VIDEO_RANGE_FULL;
    palette->output = fileOutput.Get();
    if (!video_output_connect(picture, nullptr, GifPalette::onFrame, palette.get())) {
        qWarning() << "The GIF's palette is made after the stop: the picture cannot be followed";
        return;
    }
    palette->video = picture;
    gifPalettes[fileOutput.Get()] = std::move(palette);
}

std::shared_ptr<ObsWrapper::GifPalette> ObsWrapper::endGifPalette(obs_output_t *output)
{
    const auto found = gifPalettes.find(output);
    if (found == gifPalettes.end())
        return nullptr;
    std::shared_ptr<GifPalette> palette = std::move(found->second);
    gifPalettes.erase(found);
    palette->unhook();
    return palette;
}

gifconverter::Palette ObsWrapper::gifPaletteOf(const std::shared_ptr<GifPalette> &palette, const QString &written)
{
    if (!palette)
        return nullptr;
    QElapsedTimer took;
    took.start();
    QString why;
    const int frames = gifconverter::framesIn(written, &why);
    gifconverter::Palette made = frames >= 0 ? palette->collector.finish(&why, frames) : nullptr;
    if (made)
        qDebug() << "The GIF's palette was made while recording from" << frames << "frames (of"
                 << palette->collector.framesAdded() << "recorded); its last ones took" << took.elapsed()
                 << "ms after the stop";
    else
        qWarning() << "The GIF's palette is made from the file after the stop:" << why;
    return made;
}
