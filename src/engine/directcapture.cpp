#include "directcapture.h"

#include "colourconvert.h"

#include <QDebug>

#include <media-io/video-frame.h>
#include <util/platform.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace capturepath {

bool isSoftwareRenderer(const QString &renderer)
{
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive)
           || renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive)
           || renderer.contains(QLatin1String("swrast"), Qt::CaseInsensitive);
}

Path choose(const QString &renderer, const QByteArray &forced, bool directAvailable)
{
    if (!directAvailable)
        return Path::Engine;
    if (forced == "direct")
        return Path::Direct;
    if (forced == "engine")
        return Path::Engine;
    return isSoftwareRenderer(renderer) ? Path::Direct : Path::Engine;
}

const char *name(Path path)
{
    return path == Path::Direct ? "direct capture" : "engine rendering";
}

QSize frameSize(uint32_t width, uint32_t height)
{
    return QSize(int((width + 3) / 4 * 4), int((height + 1) / 2 * 2));
}

} // namespace capturepath

DirectCapture::~DirectCapture()
{
    stop();
}

bool DirectCapture::start(const Config &config)
{
    stop();
    m_config = config;
    m_error.clear();
    m_grabbed = 0;
    m_repeated = 0;
    m_firstFrame = false;
    m_stop = false;

    auto grabber = std::make_unique<platform::ScreenGrabber>();
    if (!grabber->open(config.displayName, config.area, config.overlay.cursor)) {
        m_error = grabber->errorText();
        return false;
    }
    m_havePrevious = false;
    m_unsent.clear();
    m_history.clear();
    m_slotFrames.clear();
    m_frameNumber = 0;

    video_output_info info{};
    info.name = "direct capture";
    info.format = VIDEO_FORMAT_I420;
    info.fps_num = config.fps;
    info.fps_den = 1;
    info.width = config.width;
    info.height = config.height;
    // Frames waiting for the encoder: each is a whole picture (3 MiB at
    // 1080p); more only help an encoder that falls behind for long, and then
    // the frame is repeated instead.
    info.cache_size = 6;
    info.colorspace = VIDEO_CS_709;
    info.range = VIDEO_RANGE_PARTIAL;
    if (video_output_open(&m_video, &info) != VIDEO_OUTPUT_SUCCESS) {
        m_video = nullptr;
        m_error = QStringLiteral("the video output could not be opened");
        return false;
    }

    setOverlay(config.overlay);
    auto pointer = std::make_unique<platform::PointerWatcher>();
    if (!pointer->open(config.displayName))
        qWarning() << "Direct capture: the pointer cannot be watched; no cursor is drawn";
    m_thread = std::thread([this, g = grabber.release(), p = pointer.release()] {
        std::unique_ptr<platform::ScreenGrabber> ownedGrabber(g);
        std::unique_ptr<platform::PointerWatcher> ownedPointer(p);
        run(ownedGrabber.get(), ownedPointer.get());
    });
    // A frame exists before anything is connected, so the file's first frame
    // is there as soon as it starts.
    const uint64_t deadline = os_gettime_ns() + 2'000'000'000ULL;
    while (!m_firstFrame && !m_stop && os_gettime_ns() < deadline)
        os_sleep_ms(1);
    if (!m_firstFrame) {
        const QString error = m_error.isEmpty() ? QStringLiteral("no frame from the screen") : m_error;
        stop();
        m_error = error;
        return false;
    }
    return true;
}

void DirectCapture::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_video) {
        qInfo().nospace() << "Direct capture: " << m_grabbed.load() << " frames grabbed, " << m_repeated.load()
                          << " ticks filled by repeating a late frame, " << video_output_get_skipped_frames(m_video)
                          << " frames the encoder fell behind on";
        video_output_close(m_video);
        m_video = nullptr;
    }
    m_havePrevious = false;
}

bool DirectCapture::grabFrame(platform::ScreenGrabber &grabber, platform::GrabbedImage *image)
{
    return grabber.grab(image);
}

void DirectCapture::moveArea(const QPoint &topLeft)
{
    const std::lock_guard lock(m_overlayMutex);
    m_moveTo = topLeft;
}

void DirectCapture::setOverlay(const cursoroverlay::Options &overlay)
{
    const std::lock_guard lock(m_overlayMutex);
    m_overlay = overlay;
}

QRect DirectCapture::drawOverlay(platform::PointerWatcher &pointer, const platform::GrabbedImage &image, uint64_t now)
{
    cursoroverlay::Options overlay;
    {
        const std::lock_guard lock(m_overlayMutex);
        overlay = m_overlay;
    }
    if (!overlay.any())
        return {};
    platform::PointerState state;
    if (!pointer.read(&state, overlay.cursor))
        return {};
    constexpr uint64_t kMark = uint64_t(cursoroverlay::kClickMarkMs) * 1'000'000ULL;
    if (state.leftDown)
        m_leftMarkUntil = now + kMark;
    if (state.rightDown)
        m_rightMarkUntil = now + kMark;
    cursoroverlay::draw(image.pixels, image.stride, image.width, image.height, m_config.area.topLeft(), overlay, state,
                        now < m_leftMarkUntil, now < m_rightMarkUntil);
    // The circle and the marks are centred on the pointer, the cursor's
    // picture placed by its hot spot; a pixel more for smoothed edges.
    constexpr int kReach = std::max(cursoroverlay::kCircleRadius, cursoroverlay::kClickRadius) + 2;
    const QPoint at = state.position - m_config.area.topLeft();
    QRect drawn(at - QPoint(kReach, kReach), QSize(2 * kReach + 1, 2 * kReach + 1));
    if (state.cursor)
        drawn |= QRect(at - state.hotSpot, QSize(state.cursorWidth, state.cursorHeight)).adjusted(-1, -1, 1, 1);
    return drawn & QRect(0, 0, image.width, image.height);
}

void DirectCapture::run(platform::ScreenGrabber *grabber, platform::PointerWatcher *pointer)
{
    const uint64_t interval = 1'000'000'000ULL / std::max<uint32_t>(1, m_config.fps);
    uint64_t tick = os_gettime_ns();
    while (!m_stop) {
        {
            const std::lock_guard lock(m_overlayMutex);
            if (m_moveTo) {
                grabber->moveTo(*m_moveTo);
                m_config.area.moveTopLeft(grabber->area().topLeft());
                m_moveTo.reset();
            }
        }
        platform::GrabbedImage image;
        if (!grabFrame(*grabber, &image)) {
            m_error = grabber->errorText();
            qWarning() << "Direct capture stopped:" << m_error;
            m_stop = true;
            break;
        }
        // What is drawn on the grabber's picture is read again next time.
        if (const QRect drawn = drawOverlay(*pointer, image, os_gettime_ns()); !drawn.isEmpty()) {
            grabber->markDrawn(drawn);
            image.changed.append(drawn);
        }
        // Ticks that passed while this frame was made are filled by repeating
        // it: the video keeps its length against the sound and the clock.
        const uint64_t now = os_gettime_ns();
        const uint64_t missed = now > tick + interval ? (now - tick) / interval : 0;
        const int count = int(1 + missed);
        video_frame frame{};
        if (video_output_lock_frame(m_video, &frame, count, tick)) {
            image.changed += m_unsent;
            m_unsent.clear();
            convert(image, frame);
            video_output_unlock_frame(m_video);
        } else {
            // No slot free: the last frame is repeated, and what changed in
            // this one goes into the next.
            m_unsent += image.changed;
        }
        ++m_grabbed;
        m_repeated += missed;
        m_firstFrame = true;
        tick += interval * uint64_t(count);
        os_sleepto_ns(tick);
    }
}

namespace {

using Bands = std::vector<std::pair<int, int>>;

// Sorted, with touching or overlapping bands joined.
Bands joined(Bands bands)
{
    std::sort(bands.begin(), bands.end());
    Bands out;
    for (const auto &band : bands) {
        if (!out.empty() && band.first <= out.back().second)
            out.back().second = std::max(out.back().second, band.second);
        else
            out.push_back(band);
    }
    return out;
}

} // namespace

void DirectCapture::convert(const platform::GrabbedImage &image, video_frame &frame)
{
    const int w = std::min(image.width, int(m_config.width));
    const int h = std::min(image.height, int(m_config.height));
    const int fw = int(m_config.width), fh = int(m_config.height);
    const uint64_t number = ++m_frameNumber;

    // The rows to convert, in chroma row pairs.
    Bands rows;
    if (!m_havePrevious || !image.changesKnown) {
        rows.emplace_back(0, h);
    } else {
        for (const QRect &r : image.changed)
            if (r.top() < h && r.bottom() >= 0)
                rows.emplace_back(std::max(0, r.top()) & ~1, std::min(h, r.bottom() + 1));
        rows = joined(std::move(rows));
    }
    const bool whole = rows.size() == 1 && rows.front().first == 0 && rows.front().second >= h;

    if (!whole && m_havePrevious) {
        // The slot holds an older frame (or none): what changed since that one
        // comes from the last frame, the rest is already right.
        const auto held = m_slotFrames.find(frame.data[0]);
        const uint64_t since = held == m_slotFrames.end() ? 0 : held->second;
        Bands stale;
        if (frame.data[0] == m_previous.data[0]) {
            // The same slot again: it holds the last frame already.
        } else if (since == 0 || number - since > m_history.size() + 1) {
            stale = {{0, fh}};
        } else {
            for (const auto &[at, bands] : m_history)
                if (at > since)
                    stale.insert(stale.end(), bands.begin(), bands.end());
            stale = joined(std::move(stale));
        }
        for (const auto &[first, end] : stale) {
            const int top = first & ~1, bottom = std::min(fh, (end + 1) & ~1);
            for (int p = 0; p < 3; ++p) {
                const int shift = p == 0 ? 0 : 1;
                const size_t line = std::min(frame.linesize[p], m_previous.linesize[p]);
                for (int y = top >> shift; y < bottom >> shift; ++y)
                    std::memcpy(frame.data[p] + size_t(y) * frame.linesize[p],
                                m_previous.data[p] + size_t(y) * m_previous.linesize[p], line);
            }
        }
    }
    colourconvert::Planes out;
    for (int p = 0; p < 3; ++p) {
        out.data[p] = frame.data[p];
        out.stride[p] = int(frame.linesize[p]);
    }
    for (const auto &[first, end] : rows)
        colourconvert::bgrxToI420(image.pixels, image.stride, w, h, first, end, out);

    if (whole || !m_havePrevious) {
        // What the area does not cover (at most the columns and the row that
        // make the frame's size even and a multiple of 4) is black.
        const auto pad = [](uint8_t *plane, int stride, int usedW, int usedH, int fullW, int fullH, uint8_t value) {
            if (usedW < fullW)
                for (int y = 0; y < usedH; ++y)
                    std::memset(plane + size_t(y) * size_t(stride) + size_t(usedW), value, size_t(fullW - usedW));
            for (int y = usedH; y < fullH; ++y)
                std::memset(plane + size_t(y) * size_t(stride), value, size_t(fullW));
        };
        pad(frame.data[0], int(frame.linesize[0]), w, h, fw, fh, 16);
        pad(frame.data[1], int(frame.linesize[1]), (w + 1) / 2, (h + 1) / 2, fw / 2, fh / 2, 128);
        pad(frame.data[2], int(frame.linesize[2]), (w + 1) / 2, (h + 1) / 2, fw / 2, fh / 2, 128);
    }
    // A slot is handed out again only after the others: remembering as many
    // frames' rows as there are slots (and a few more) covers it.
    constexpr size_t kHistory = 24;
    m_history.emplace_back(number, whole ? Bands{{0, fh}} : rows);
    while (m_history.size() > kHistory)
        m_history.pop_front();
    m_slotFrames[frame.data[0]] = number;
    m_previous = frame;
    m_havePrevious = true;
}
