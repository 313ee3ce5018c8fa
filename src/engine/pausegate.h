#pragma once

#include "obsheaders.h"

#include <media-io/audio-io.h>
#include <media-io/video-io.h>
#include <util/circlebuf.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Pausing a recording. The file output reads its picture and its sound through
// a video and an audio output of the gate's own, which leave out what was
// captured between a pause and its resume and move everything after it back by
// that time: the file goes on where it stopped, its picture and sound cut at
// the same instants.
//
// libobs 29 has a pause of its own for outputs such as ffmpeg_output, but its
// record of the pause is one for picture and sound together, and the picture
// ends it: at a resume, the sound (behind the picture by the engine's audio
// buffering, up to about a second) had not yet reached the pause's end, so that
// much sound from the pause went into the file and all sound after it was late.
class PauseGate
{
public:
    PauseGate() = default;
    ~PauseGate();
    PauseGate(const PauseGate &) = delete;
    PauseGate &operator=(const PauseGate &) = delete;

    // Relays that picture and the engine's mix 0. False when an output of the
    // gate's own could not be opened.
    bool open(video_t *video, audio_t *audio);
    // Only once the file output has stopped reading from the gate.
    void close();

    video_t *video() const { return m_video; }
    audio_t *audio() const { return m_audio; }

    // From the next frame on, nothing passes; false when already paused.
    bool pause();
    // From the next frame on, everything passes again; false when not paused.
    bool resume();
    bool isPaused() const;
    // The time of the first frame held back by the pause under way, 0 when not paused.
    uint64_t pausedFrom() const;
    // True once the sound captured before `ts` has been handed on (all but the
    // last part of a packet, which the output gets with the next), or the time is up.
    bool waitForSound(uint64_t ts, int timeoutMs) const;

private:
    struct Gap
    {
        uint64_t from = 0;
        uint64_t to = UINT64_MAX; // open while paused
    };
    // The first frame time at or after t.
    uint64_t nextFrameAt(uint64_t t) const;
    // Whether a moment passes, and by how much it moves back.
    bool passes(uint64_t ts, uint64_t *shift) const;
    void relayVideo(const video_data *frame);
    void relaySound(const audio_data *data);
    void pushSound(const audio_data *data, size_t first, size_t end, uint64_t ts);
    bool takeSound(uint64_t *ts, uint32_t activeMixes, audio_output_data *mixes);

    static void onVideo(void *param, video_data *frame);
    static void onSound(void *param, size_t mix, audio_data *data);
    static bool soundInput(void *param, uint64_t startTs, uint64_t endTs, uint64_t *newTs, uint32_t activeMixes,
                           audio_output_data *mixes);

    video_t *m_sourceVideo = nullptr;
    audio_t *m_sourceAudio = nullptr;
    video_t *m_video = nullptr;
    audio_t *m_audio = nullptr;
    bool m_engineVideo = false;
    bool m_videoConnected = false;
    bool m_audioConnected = false;
    uint32_t m_format = 0; // enum video_format
    uint32_t m_height = 0;
    uint64_t m_frameTime = 33'333'333;
    uint32_t m_rate = 48000;
    size_t m_planes = 0;

    mutable std::mutex m_gapMutex;
    std::vector<Gap> m_gaps;
    std::atomic<uint64_t> m_lastFrame{0};

    // Sound waiting for the gate's audio output, which takes it in packets of
    // AUDIO_OUTPUT_FRAMES; the time (moved back) of its first sample.
    mutable std::mutex m_soundMutex;
    std::array<circlebuf, MAX_AV_PLANES> m_sound{};
    uint64_t m_soundTs = 0;
    std::atomic<uint64_t> m_heardTo{0}; // the engine's sound seen up to here (its own time)
};
