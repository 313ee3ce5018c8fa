#pragma once

#include "directcapture.h"
#include "obsheaders.h"
#include "pausegate.h"
#include "recovery.h"

#include "platform/files.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <vector>

class ObsWrapper;

// A connection to an engine signal that holds a reference on the signal handler
// (signal_handler_connect_ref) and disconnects when cleared or destroyed.
class SignalConnection
{
public:
    SignalConnection() = default;
    SignalConnection(const SignalConnection &) = delete;
    SignalConnection &operator=(const SignalConnection &) = delete;
    ~SignalConnection() { disconnect(); }

    void connect(signal_handler_t *handler, const char *signal, signal_callback_t callback, void *data);
    void disconnect();
    bool isConnected() const { return handler != nullptr; }
    signal_handler_t *signalHandler() const { return handler; }

private:
    signal_handler_t *handler = nullptr;
    const char *signal = nullptr;
    signal_callback_t callback = nullptr;
    void *data = nullptr;
};

// Callback data of one level meter.
struct MeterContext
{
    int kind = 0; // 0 microphone, 1 desktop audio
    ObsWrapper *owner = nullptr;
    obs_volmeter_t *volmeter = nullptr;
};

// The one object through which the program drives libobs: engine start-up and
// video reset, the scene with the monitor capture and its crop, the audio
// sources with their level meters and the file output.
class ObsWrapper : public QObject
{
    Q_OBJECT

public:
    ObsWrapper();
    ~ObsWrapper() override;

    // --- engine start-up and video reset ---
    bool initialize(uint32_t width, uint32_t height, uint32_t fps);
    int resetVideo(uint32_t srcWidth, uint32_t srcHeight, uint32_t outputWidth, uint32_t outputHeight, uint32_t fps);

    // --- scene and capture ---
    int createScene();
    void loadMonitorList();
    QStringList monitorNames() const { return m_monitorNames; }
    // The list entry of the monitor with that name or that physical geometry
    // ("W x H @ X,Y" in its entry); the primary's entry when none matches.
    QString monitorEntryFor(const QString &screenName, const QRect &physical) const;
    bool setCaptureRegion(const char *monitorName, int left, int right, int top, int bottom);
    void setCaptureCursor(bool show);
    void setMouseEffects(bool enabled);

    // --- audio devices (obswrapper_audio.cpp) ---
    void loadMicDevices();
    void loadSpeakerDevices();
    void setMicDevice(bool enabled, const QString &deviceId);
    void setSpeakerDevice(bool enabled, const QString &deviceId);
    // Display names of the microphones; fewer than two means there is none.
    QStringList micDeviceNames() const { return micNames; }
    QStringList speakerDeviceNames() const { return speakerNames; }

    // --- recording output ---
    bool createOutputMode();
    void setupFFmpeg(const QString &storePath, uint32_t srcWidth, uint32_t srcHeight, uint32_t fps, uint32_t bitRate,
                     int format);
    int startRecording();
    int stopRecording(bool force);
    bool isRecording() const { return recording.load(); }
    // Pauses or resumes the recording under way: the file goes on where it was
    // paused. False (with a log line) when there is none, or it is already so.
    bool setRecordingPaused(bool paused);
    bool isRecordingPaused() const;
    // Stops a running recording and waits (handling only this wrapper's own
    // queued work) until every stopped output's file is complete and its
    // status 2 emitted. For an owner that must not return to its event loop.
    bool finishRecording(int timeoutMs);

    // How the last recording ended: the engine's stop code (0 a normal stop,
    // OBS_OUTPUT_* otherwise) and its last error text (empty when it gave none).
    int lastStopCode() const;
    QString lastError() const;
    // Whether the last recording ended without its file (removed while it was
    // written, and not to be written back).
    bool lastRecordingLost() const;
    // The file of the last recording started.
    QString lastRecordingFile() const { return m_lastRecordingFile; }

    // Engine objects for the ones who inspect them (the recording controller's
    // checks and the tests); the wrapper keeps its own references.
    obs_source_t *captureSourceHandle() const { return captureSource.Get(); }
    obs_scene_t *sceneHandle() const { return scene.Get(); }
    obs_output_t *outputHandle() const { return fileOutput.Get(); }
    obs_source_t *micSourceHandle() const { return micSource.Get(); }
    obs_source_t *speakerSourceHandle() const { return speakerSource.Get(); }
    // The picture size the last successful resetVideo asked for.
    QSize videoSize() const { return m_videoSize; }
    // Which way recordings get their picture, chosen at start-up.
    capturepath::Path capturePath() const { return m_capturePath; }
    // The engine's canvas and the file's size for a picture of that size.
    QSize canvasSize(uint32_t width, uint32_t height) const;
    // The direct path's capture of the recording under way (null otherwise).
    const DirectCapture *directCaptureOf(obs_output_t *output) const;

    // --- recording health (obswrapper_health.cpp) ---
    // Frames repeated or dropped because the machine did not keep up: a count
    // that only grows while a recording runs (the caller takes differences).
    uint64_t lateFrames() const;
    // The file the engine is writing for the recording under way (a GIF's
    // intermediate, not the GIF); empty when none.
    QString fileBeingWritten() const;

Q_SIGNALS:
    void recordStatusChanged(int recordingStatus);
    // Between a stop and status 2 while a file is being finished (a GIF's
    // conversion): percent done, or -1 when it cannot be told. GUI thread.
    void finishingProgress(int percent);
    void micVolumeDataChange(const float *magnitude, const float *peak, const float *inputPeak);
    void playerVolumeDataChange(const float *magnitude, const float *peak, const float *inputPeak);

private:
    struct VolmeterDeleter
    {
        void operator()(obs_volmeter_t *meter) const { obs_volmeter_destroy(meter); }
    };
    using Volmeter = std::unique_ptr<obs_volmeter_t, VolmeterDeleter>;
    using Levels = std::array<float, MAX_AUDIO_CHANNELS>;

    void loadModules();
    void setAudioDevice(const char *type, const QByteArray &deviceId, const char *name, uint32_t channel);
    static OBSSourceAutoRelease findOrCreateAudioSource(const char *type, const char *deviceId, const char *name,
                                                        uint32_t channel);
    void createLevelMeters();
    void emitLevels();
    void recordStop(obs_output_t *output, int code);
    void finishStop(obs_output_t *output);
    void holdIfRemoved(obs_output_t *output);
    // A recording that ended without its file: the stop's code and text say so.
    void reportLostFile(const QString &path, const QString &why);
    void keepFailedOutput(obs_output_t *output);
    void forgetStoppedOutput(obs_output_t *output);
    static bool holdsAFrame(obs_output_t *output);
    void chooseCapturePath();
    bool startDirectCapture(int format, uint32_t width, uint32_t height, uint32_t fps);
    void watchFirstFrame(obs_output_t *output);
    void emitStartedOnce();
    void updateDirectOverlays();
    static void outputStopCallback(void *data, calldata_t *params);
    static void outputStartCallback(void *data, calldata_t *params);
    static void volumeMeterCallback(void *data, const float magnitude[MAX_AUDIO_CHANNELS],
                                    const float peak[MAX_AUDIO_CHANNELS], const float inputPeak[MAX_AUDIO_CHANNELS]);

    // Members in the order of the engine wrapper's data model; each reference
    // owns one engine reference.
    OBSSourceAutoRelease micSource;
    OBSSourceAutoRelease speakerSource;
    OBSSourceAutoRelease captureSource;
    std::atomic_bool recording{false};
    OBSOutputAutoRelease fileOutput;
    OBSSourceAutoRelease transition;
    OBSSceneAutoRelease scene;
    std::array<OBSEncoderAutoRelease, 6> aacTracks;
    OBSEncoderAutoRelease streamAudioEncoder;
    OBSEncoderAutoRelease archiveAudioEncoder;
    QTimer meterTimer;
    SignalConnection stopSignal;
    Volmeter micVolmeter;
    Volmeter speakerVolmeter;
    QStringList m_monitorNames, monitorIds;
    QStringList micNames, micIds, speakerNames, speakerIds;
    std::shared_ptr<MeterContext> micMeterContext, speakerMeterContext;
    Levels micMagnitude{}, micPeak{}, micInputPeak{};
    Levels speakerMagnitude{}, speakerPeak{}, speakerInputPeak{};

    // Outputs asked to stop, kept until their "stop" signal has been handled;
    // one asked to stop before it had finished starting is stopped when it starts.
    std::vector<OBSOutputAutoRelease> stoppingOutputs;
    std::vector<OBSOutputAutoRelease> failedOutputs;
    SignalConnection startSignal;
    // The level meters write here on the audio thread; the GUI timer copies.
    mutable QMutex levelMutex;
    Levels pendingLevels[2][3]{};
    // The file of each output and the work it needs after the stop (a GIF made
    // from its intermediate, an ordinary MP4 from the fragmented one, a FLAC's
    // length), and that work under way (waited for at destruction). Status 2
    // follows once it is done; the recording's journal note goes then.
    using FinishJob = recovery::Recording;
    std::map<obs_output_t *, FinishJob> finishJobs;
    QString m_lastRecordingFile;
    // The file of an output whose folder was removed while it recorded, held
    // from the stop on so that it can be written back once complete.
    std::map<obs_output_t *, std::unique_ptr<platform::RemovedFileHold>> removedFiles;
    std::vector<std::future<void>> finishing;
    int finishesPending = 0; // finish work whose status 2 has not been emitted yet
    mutable QMutex stopInfoMutex;
    int m_lastStopCode = 0;
    QString m_lastError;
    bool m_lastRecordingLost = false;

    capturepath::Path m_capturePath = capturepath::Path::Engine;
    static constexpr int kDirectPathCanvas = 64;
    QSize m_videoSize;
    // The direct path's captures by output; each one lives until its output's
    // "stop" has been handled, since the output reads from its video until then.
    std::map<obs_output_t *, std::unique_ptr<DirectCapture>> directCaptures;
    // What each output reads its picture and sound through, for pausing; goes
    // before the direct capture whose video it reads.
    std::map<obs_output_t *, std::unique_ptr<PauseGate>> pauseGates;
    void openPauseGate(bool direct);
    // A GIF's palette, gathered from the picture the output reads while it
    // records; each one is unhooked before the gate it reads goes.
    struct GifPalette;
    std::map<obs_output_t *, std::shared_ptr<GifPalette>> gifPalettes;
    void startGifPalette(video_t *picture);
    // Unhooks it; the palette is then finished on the finishing thread.
    std::shared_ptr<GifPalette> endGifPalette(obs_output_t *output);
    // Its palette for the frames the file holds; null when it must be made from the file.
    static gifconverter::Palette gifPaletteOf(const std::shared_ptr<GifPalette> &palette, const QString &written);
    // What the next start records with the direct path (from setupFFmpeg).
    struct PendingDirect
    {
        bool wanted = false;
        int format = 0;
        uint32_t width = 0, height = 0, fps = 30;
    } pendingDirect;
    // Outputs whose obs_output_stop still runs on its own thread, and those whose
    // "stop" has come meanwhile (finished once the call returns).
    std::map<obs_output_t *, OBSOutputAutoRelease> stopCalls;
    std::set<obs_output_t *> finishAfterStopCall;
    // Status 0 waits until the output gets frames; one per recording.
    QTimer firstFrameTimer;
    QTimer noteTimer;
    bool startedEmitted = true;
    // A moment after the last status 2, once the program is idle again, what
    // the recording's threads freed is handed back to the system.
    QTimer memoryReleaseTimer;
    void releaseFreedMemory();
};
