#include "pausegate.h"

#include <QDebug>

#include <media-io/video-frame.h>

#include <util/platform.h>
#include <util/util_uint64.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kSecond = 1'000'000'000ULL;
// Sound the output has not taken for this long is dropped (its thread stalled).
constexpr uint64_t kMostSoundHeld = 5;

} // namespace

PauseGate::~PauseGate()
{
    close();
}

bool PauseGate::open(video_t *video, audio_t *audio)
{
    close();
    if (!video || !audio)
        return false;
    m_sourceVideo = video;
    m_sourceAudio = audio;

    video_output_info picture = *video_output_get_info(video);
    picture.name = "pause gate video";
    m_format = uint32_t(picture.format);
    m_height = picture.height;
    m_frameTime = std::max<uint64_t>(1, video_output_get_frame_time(video));
    if (video_output_open(&m_video, &picture) != VIDEO_OUTPUT_SUCCESS) {
        m_video = nullptr;
        qWarning() << "Pause gate: its video output could not be opened";
        close();
        return false;
    }
    audio_output_info sound = *audio_output_get_info(audio);
    sound.name = "pause gate audio";
    sound.input_callback = soundInput;
    sound.input_param = this;
    m_rate = sound.samples_per_sec;
    m_planes = get_audio_planes(sound.format, sound.speakers);
    if (sound.format != AUDIO_FORMAT_FLOAT_PLANAR || m_planes == 0 || m_planes > MAX_AV_PLANES) {
        qWarning() << "Pause gate: the engine's sound is not in planes of floats";
        close();
        return false;
    }
    if (audio_output_open(&m_audio, &sound) != AUDIO_OUTPUT_SUCCESS) {
        m_audio = nullptr;
        qWarning() << "Pause gate: its audio output could not be opened";
        close();
        return false;
    }
    // The engine draws only for raw callbacks it knows of (libobs 29 counts
    // them per video mix; a plain video_output_connect got no frames).
    m_engineVideo = video == obs_get_video();
    if (m_engineVideo)
        obs_add_raw_video_callback(nullptr, onVideo, this);
    m_videoConnected = m_engineVideo || video_output_connect(video, nullptr, onVideo, this);
    m_audioConnected = audio_output_connect(audio, 0, nullptr, onSound, this);
    if (!m_videoConnected || !m_audioConnected) {
        qWarning() << "Pause gate: the engine's picture or sound cannot be followed";
        close();
        return false;
    }
    return true;
}

void PauseGate::close()
{
    if (m_videoConnected && m_engineVideo)
        obs_remove_raw_video_callback(onVideo, this);
    else if (m_videoConnected)
        video_output_disconnect(m_sourceVideo, onVideo, this);
    if (m_audioConnected)
        audio_output_disconnect(m_sourceAudio, 0, onSound, this);
    m_videoConnected = m_audioConnected = false;
    if (m_video)
        video_output_close(m_video);
    if (m_audio)
        audio_output_close(m_audio);
    m_video = nullptr;
    m_audio = nullptr;
    m_sourceVideo = nullptr;
    m_sourceAudio = nullptr;
    {
        const std::lock_guard lock(m_soundMutex);
        for (auto &plane : m_sound)
            circlebuf_free(&plane);
        m_soundTs = 0;
    }
    const std::lock_guard lock(m_gapMutex);
    m_gaps.clear();
    m_lastFrame = 0;
    m_heardTo = 0;
}

uint64_t PauseGate::nextFrameAt(uint64_t t) const
{
    // Frames come at whole frame times from the first one on (a late frame is
    // repeated at the times it missed), so the cut falls on a frame's time and
    // picture and sound lose the same span.
    const uint64_t last = m_lastFrame.load();
    if (last == 0)
        return t;
    if (t <= last)
        return last + m_frameTime;
    return last + (t - last + m_frameTime - 1) / m_frameTime * m_frameTime;
}

bool PauseGate::pause()
{
    const std::lock_guard lock(m_gapMutex);
    if (!m_gaps.empty() && m_gaps.back().to == UINT64_MAX)
        return false;
    m_gaps.push_back({nextFrameAt(os_gettime_ns()), UINT64_MAX});
    return true;
}

bool PauseGate::resume()
{
    const std::lock_guard lock(m_gapMutex);
    if (m_gaps.empty() || m_gaps.back().to != UINT64_MAX)
        return false;
    const uint64_t to = nextFrameAt(os_gettime_ns());
    if (to <= m_gaps.back().from)
        m_gaps.pop_back(); // resumed before a frame was held back
    else
        m_gaps.back().to = to;
    return true;
}

bool PauseGate::isPaused() const
{
    const std::lock_guard lock(m_gapMutex);
    return !m_gaps.empty() && m_gaps.back().to == UINT64_MAX;
}

uint64_t PauseGate::pausedFrom() const
{
    const std::lock_guard lock(m_gapMutex);
    return !m_gaps.empty() && m_gaps.back().to == UINT64_MAX ? m_gaps.back().from : 0;
}

bool PauseGate::waitForSound(uint64_t ts, int timeoutMs) const
{
    const uint64_t deadline = os_gettime_ns() + uint64_t(timeoutMs) * 1'000'000ULL;
    const auto handedOn = [this, ts] {
        if (m_heardTo.load() < ts)
            return false;
        const std::lock_guard lock(m_soundMutex);
        return m_sound[0].size < AUDIO_OUTPUT_FRAMES * sizeof(float);
    };
    while (!handedOn()) {
        if (os_gettime_ns() > deadline)
            return false;
        os_sleep_ms(5);
    }
    return true;
}

bool PauseGate::passes(uint64_t ts, uint64_t *shift) const
{
    uint64_t moved = 0;
    for (const Gap &gap : m_gaps) {
        if (ts < gap.from)
            break;
        if (ts < gap.to)
            return false;
        moved += gap.to - gap.from;
    }
    *shift = moved;
    return true;
}

void PauseGate::onVideo(void *param, video_data *frame)
{
    static_cast<PauseGate *>(param)->relayVideo(frame);
}

void PauseGate::relayVideo(const video_data *frame)
{
    uint64_t shift = 0;
    {
        const std::lock_guard lock(m_gapMutex);
        m_lastFrame = frame->timestamp;
        if (!passes(frame->timestamp, &shift))
            return;
    }
    video_frame out{};
    // No free slot: the video output repeats the frame before (as the engine's does).
    if (!video_output_lock_frame(m_video, &out, 1, frame->timestamp - shift))
        return;
    // The planes' heights: the engine's video is I420 or NV12 (chroma at half
    // height), the direct path's I420; other formats have full-height planes.
    const bool halfChroma = m_format == VIDEO_FORMAT_I420 || m_format == VIDEO_FORMAT_NV12;
    for (size_t p = 0; p < MAX_AV_PLANES && frame->data[p] && out.data[p]; ++p) {
        const uint32_t rows = p > 0 && halfChroma ? (m_height + 1) / 2 : m_height;
        const uint32_t line = std::min(frame->linesize[p], out.linesize[p]);
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(out.data[p] + size_t(y) * out.linesize[p], frame->data[p] + size_t(y) * frame->linesize[p],
                        line);
    }
    video_output_unlock_frame(m_video);
}

void PauseGate::onSound(void *param, size_t, audio_data *data)
{
    static_cast<PauseGate *>(param)->relaySound(data);
}

void PauseGate::relaySound(const audio_data *data)
{
    const auto framesTo = [this, data](uint64_t ts) -> size_t {
        if (ts <= data->timestamp)
            return 0;
        return size_t(std::min<uint64_t>(data->frames, util_mul_div64(ts - data->timestamp, m_rate, kSecond)));
    };
    const std::lock_guard gapLock(m_gapMutex);
    // The packet in pieces: what lies in a gap is left out, the rest moved back
    // by the gaps before it.
    size_t at = 0;
    while (at < data->frames) {
        const uint64_t ts = data->timestamp + util_mul_div64(at, kSecond, m_rate);
        uint64_t shift = 0;
        const Gap *inside = nullptr;
        uint64_t nextGap = UINT64_MAX;
        for (const Gap &gap : m_gaps) {
            if (ts < gap.from) {
                nextGap = gap.from;
                break;
            }
            if (ts < gap.to) {
                inside = &gap;
                break;
            }
            shift += gap.to - gap.from;
        }
        if (inside) {
            if (inside->to == UINT64_MAX)
                break;
            at = std::max(at + 1, framesTo(inside->to));
            continue;
        }
        const size_t end = nextGap == UINT64_MAX ? data->frames : std::max(at + 1, framesTo(nextGap));
        pushSound(data, at, end, ts - shift);
        at = end;
    }
    m_heardTo = data->timestamp + util_mul_div64(data->frames, kSecond, m_rate);
}

void PauseGate::pushSound(const audio_data *data, size_t first, size_t end, uint64_t ts)
{
    const std::lock_guard lock(m_soundMutex);
    const size_t held = m_sound[0].size / sizeof(float);
    if (held == 0)
        m_soundTs = ts;
    if (held > kMostSoundHeld * m_rate) {
        qWarning() << "Pause gate: the recording's sound is not being taken; dropping what is held";
        for (size_t p = 0; p < m_planes; ++p)
            circlebuf_pop_front(&m_sound[p], nullptr, m_sound[p].size);
        m_soundTs = ts;
    }
    for (size_t p = 0; p < m_planes; ++p)
        circlebuf_push_back(&m_sound[p], data->data[p] + first * sizeof(float), (end - first) * sizeof(float));
}

bool PauseGate::soundInput(void *param, uint64_t, uint64_t, uint64_t *newTs, uint32_t activeMixes,
                           audio_output_data *mixes)
{
    return static_cast<PauseGate *>(param)->takeSound(newTs, activeMixes, mixes);
}

bool PauseGate::takeSound(uint64_t *ts, uint32_t activeMixes, audio_output_data *mixes)
{
    constexpr size_t kBytes = AUDIO_OUTPUT_FRAMES * sizeof(float);
    const std::lock_guard lock(m_soundMutex);
    if (m_sound[0].size < kBytes)
        return false; // the rest comes with the next packets
    // Every mix the output may read gets the engine's mix 0.
    int first = -1;
    for (int mix = 0; mix < MAX_AUDIO_MIXES; ++mix) {
        if (!(activeMixes & (1u << mix)))
            continue;
        for (size_t p = 0; p < m_planes; ++p) {
            if (first < 0)
                circlebuf_peek_front(&m_sound[p], mixes[mix].data[p], kBytes);
            else
                std::memcpy(mixes[mix].data[p], mixes[first].data[p], kBytes);
        }
        if (first < 0)
            first = mix;
    }
    for (size_t p = 0; p < m_planes; ++p)
        circlebuf_pop_front(&m_sound[p], nullptr, kBytes);
    *ts = m_soundTs;
    m_soundTs += util_mul_div64(AUDIO_OUTPUT_FRAMES, kSecond, m_rate);
    return true;
}
