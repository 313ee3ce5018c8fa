#include "directcapture.h"

#include <QDebug>

#include <media-io/video-frame.h>
#include <util/platform.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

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
    const QRect area = grabber->area();
    const int w = std::min(area.width(), int(config.width));
    const int h = std::min(area.height(), int(config.height));
    m_sws = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m_sws) {
        m_error = QStringLiteral("no colour conversion for the area");
        return false;
    }
    // Screen pixels are full-range RGB; the file is BT.709 limited range, as
    // the engine's own output is.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(m_sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

    video_output_info info{};
    info.name = "direct capture";
    info.format = VIDEO_FORMAT_I420;
    info.fps_num = config.fps;
    info.fps_den = 1;
    info.width = config.width;
    info.height = config.height;
    info.cache_size = 16;
    info.colorspace = VIDEO_CS_709;
    info.range = VIDEO_RANGE_PARTIAL;
    if (video_output_open(&m_video, &info) != VIDEO_OUTPUT_SUCCESS) {
        m_video = nullptr;
        sws_freeContext(m_sws);
        m_sws = nullptr;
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
        video_output_close(m_video);
        m_video = nullptr;
    }
    if (m_sws) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    }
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

void DirectCapture::drawOverlay(platform::PointerWatcher &pointer, const platform::GrabbedImage &image, uint64_t now)
{
    cursoroverlay::Options overlay;
    {
        const std::lock_guard lock(m_overlayMutex);
        overlay = m_overlay;
    }
    if (!overlay.any())
        return;
    platform::PointerState state;
    if (!pointer.read(&state, overlay.cursor))
        return;
    constexpr uint64_t kMark = uint64_t(cursoroverlay::kClickMarkMs) * 1'000'000ULL;
    if (state.leftDown)
        m_leftMarkUntil = now + kMark;
    if (state.rightDown)
        m_rightMarkUntil = now + kMark;
    cursoroverlay::draw(image.pixels, image.stride, image.width, image.height, m_config.area.topLeft(), overlay, state,
                        now < m_leftMarkUntil, now < m_rightMarkUntil);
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
        drawOverlay(*pointer, image, os_gettime_ns());
        // Ticks that passed while this frame was made are filled by repeating
        // it: the video keeps its length against the sound and the clock.
        const uint64_t now = os_gettime_ns();
        const uint64_t missed = now > tick + interval ? (now - tick) / interval : 0;
        const int count = int(1 + missed);
        video_frame frame{};
        if (video_output_lock_frame(m_video, &frame, count, tick)) {
            convert(image, frame);
            video_output_unlock_frame(m_video);
        }
        ++m_grabbed;
        m_repeated += missed;
        m_firstFrame = true;
        tick += interval * uint64_t(count);
        os_sleepto_ns(tick);
    }
}

void DirectCapture::convert(const platform::GrabbedImage &image, video_frame &frame) const
{
    const int w = std::min(image.width, int(m_config.width));
    const int h = std::min(image.height, int(m_config.height));
    const uint8_t *src[4] = {image.pixels, nullptr, nullptr, nullptr};
    const int srcStride[4] = {image.stride, 0, 0, 0};
    int dstStride[4] = {int(frame.linesize[0]), int(frame.linesize[1]), int(frame.linesize[2]), 0};
    uint8_t *dst[4] = {frame.data[0], frame.data[1], frame.data[2], nullptr};
    sws_scale(m_sws, src, srcStride, 0, h, dst, dstStride);

    // What the area does not cover (at most the columns and the row that make
    // the frame's size even and a multiple of 4) is black.
    const int fw = int(m_config.width), fh = int(m_config.height);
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
