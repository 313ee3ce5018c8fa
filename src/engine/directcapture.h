#pragma once

#include "cursoroverlay.h"
#include "obsheaders.h"

#include "platform/capture.h"

#include <media-io/video-frame.h>

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <cstdint>
#include <thread>
#include <vector>

// Which way a recording's picture reaches the file. With a software renderer
// (Mesa's llvmpipe or softpipe) the engine's drawing costs two to three times
// what a plain screen grab and encode costs, so the picture is grabbed and
// converted directly instead; with a GPU the engine draws it.
namespace capturepath {

enum class Path { Engine, Direct };

// True for the renderer names of Mesa's software rasterisers.
bool isSoftwareRenderer(const QString &renderer);

// The path for a renderer; `forced` ("direct" or "engine", from
// NORVEL_CAPTURE_PATH) overrides the choice, and without a direct capture on the
// platform the engine's path is the only one.
Path choose(const QString &renderer, const QByteArray &forced, bool directAvailable);

const char *name(Path path);

// The size of the recorded frame for a picture of width x height: the width
// padded to a multiple of 4 and the height to an even number, which is what the
// engine's video and the encoders take without scaling.
QSize frameSize(uint32_t width, uint32_t height);

} // namespace capturepath

// The direct path: a video output of its own, fed by a thread that grabs only
// the recorded area and converts it to I420 (BT.709, limited range, as the
// engine's output is), at the engine's frame rate. Only the rows that changed
// since the last frame are grabbed and converted. A frame that comes late is
// repeated for the ticks it missed, so the video keeps the wall clock's time.
class DirectCapture
{
public:
    struct Config
    {
        QByteArray displayName;
        QRect area;          // screen coordinates of what is recorded
        uint32_t width = 0;  // the frame; the area is placed at its top-left,
        uint32_t height = 0; // cut or padded with black to it
        uint32_t fps = 30;
        cursoroverlay::Options overlay;
    };

    DirectCapture() = default;
    ~DirectCapture();
    DirectCapture(const DirectCapture &) = delete;
    DirectCapture &operator=(const DirectCapture &) = delete;

    // Opens the video output and starts the capture thread; returns once the
    // first frame has been handed to the video output. False with errorText().
    bool start(const Config &config);
    // Stops the thread and closes the video output. Only once nothing is
    // connected to the video output any more (the file output has stopped).
    void stop();

    // The recorded area follows the crop while it records (same size).
    void moveArea(const QPoint &topLeft);
    // The cursor and its effects may change while it records.
    void setOverlay(const cursoroverlay::Options &overlay);

    video_t *video() const { return m_video; }
    bool isRunning() const { return m_video != nullptr; }
    QString errorText() const { return m_error; }
    uint64_t framesGrabbed() const { return m_grabbed.load(); }
    uint64_t framesRepeated() const { return m_repeated.load(); }

private:
    void run(platform::ScreenGrabber *grabber, platform::PointerWatcher *pointer);
    // Draws the cursor and its effects; the rectangle drawn over (image
    // coordinates), empty when nothing was drawn.
    QRect drawOverlay(platform::PointerWatcher &pointer, const platform::GrabbedImage &image, uint64_t now);
    // Reads the area's pixels into `image`: the one place a frame's picture
    // comes from (where windows to leave out of it would be patched).
    static bool grabFrame(platform::ScreenGrabber &grabber, platform::GrabbedImage *image);
    // Makes `frame` the picture: the previous frame with the image's changed
    // rows converted anew (all of them for the first frame).
    void convert(const platform::GrabbedImage &image, video_frame &frame);

    Config m_config;
    video_t *m_video = nullptr;
    std::thread m_thread;
    std::atomic_bool m_stop{false};
    std::atomic_bool m_firstFrame{false};
    std::atomic<uint64_t> m_grabbed{0};
    std::atomic<uint64_t> m_repeated{0};
    // The last frame handed to the video output: its cache slot stays as it
    // is until this thread writes it again.
    video_frame m_previous{};
    bool m_havePrevious = false;
    QList<QRect> m_unsent; // changes of grabs that found no free slot
    // Which frame each cache slot holds, and the rows each recent frame
    // changed: a slot handed out again needs only those rows brought up to date.
    uint64_t m_frameNumber = 0;
    std::map<uint8_t *, uint64_t> m_slotFrames;
    std::deque<std::pair<uint64_t, std::vector<std::pair<int, int>>>> m_history;
    std::mutex m_overlayMutex;
    cursoroverlay::Options m_overlay;
    std::optional<QPoint> m_moveTo;
    uint64_t m_leftMarkUntil = 0, m_rightMarkUntil = 0;
    QString m_error;
};
