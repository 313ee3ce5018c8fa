#include "screencast_wayland.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <cstring>
#include <atomic>
#include <mutex>

namespace platform::wayland {

namespace {
// A desktop that sends its first frame at once sends it within this.
constexpr int kFirstFrameMs = 500;
} // namespace

QRect desktopGeometry()
{
    QRect desktop;
    if (qGuiApp)
        for (const QScreen *screen : QGuiApplication::screens()) {
            const qreal scale = screen->devicePixelRatio();
            const QRect g = screen->geometry();
            desktop |= QRect(g.topLeft() * scale, g.size() * scale);
        }
    return desktop;
}

struct PortalGrabber::Cast
{
    PortalSession session;
    StreamReceiver receiver;
    std::atomic<bool> inUse = false;
};

std::shared_ptr<PortalGrabber::Cast> PortalGrabber::cast(bool embedCursor, QString *error)
{
    // One session per cursor mode, idle while no grabber reads it. Left to
    // the end of the process (the bus connection's end closes them).
    static std::mutex mutex;
    static auto *casts = new std::shared_ptr<Cast>[2];
    const std::lock_guard lock(mutex);
    std::shared_ptr<Cast> &kept = casts[embedCursor ? 1 : 0];
    if (kept && !kept->inUse && !kept->receiver.failed()) {
        kept->inUse = true;
        kept->receiver.setActive(true);
        return kept;
    }
    auto fresh = std::make_shared<Cast>();
    if (!fresh->session.open(embedCursor)) {
        *error = fresh->session.errorText();
        return {};
    }
    if (!fresh->receiver.start(fresh->session.takePipeWireFd(), fresh->session.stream().node)) {
        *error = fresh->receiver.errorText();
        return {};
    }
    fresh->inUse = true;
    if (!kept || kept->receiver.failed())
        kept = fresh;
    return fresh;
}

PortalGrabber::~PortalGrabber()
{
    if (m_cast) {
        m_cast->receiver.setActive(false);
        m_cast->inUse = false;
    }
}

bool PortalGrabber::open(const QRect &area, bool embedCursor)
{
    QElapsedTimer timer;
    timer.start();
    m_cast = cast(embedCursor, &m_error);
    if (!m_cast)
        return false;
    PortalSession &session = m_cast->session;
    StreamReceiver &receiver = m_cast->receiver;
    const CastStream &stream = session.stream();
    m_monitor = QRect(stream.position, stream.size);
    if (m_monitor.isEmpty() && qGuiApp && QGuiApplication::primaryScreen()) {
        // Older portals leave the size out.
        const QScreen *screen = QGuiApplication::primaryScreen();
        m_monitor = QRect(screen->geometry().topLeft() * screen->devicePixelRatio(),
                          screen->geometry().size() * screen->devicePixelRatio());
    }
    m_area = area.intersected(m_monitor);
    if (m_area.isEmpty()) {
        m_error = QStringLiteral("the area lies outside the shared monitor");
        return false;
    }
    if (receiver.waitForFrame(kFirstFrameMs)) {
        qDebug() << "Screen cast: first frame" << timer.elapsed() << "ms after asking";
        return true;
    }
    if (receiver.failed()) {
        m_error = receiver.errorText();
        return false;
    }
    // wlroots copies a frame only once the output has changed since the last
    // copy its portal made: a still screen gets its first picture here.
    const QImage still = screenshot();
    if (still.isNull() || !QRect(QPoint(0, 0), still.size()).contains(m_monitor.translated(-desktopOrigin()))) {
        m_error = QStringLiteral("no frame from the screen cast, and no screenshot in its place");
        return false;
    }
    const QImage monitor = still.copy(m_monitor.translated(-desktopOrigin()));
    m_still.size = monitor.size();
    m_still.stride = monitor.width() * 4;
    m_still.pixels.resize(size_t(m_still.stride) * size_t(monitor.height()));
    for (int y = 0; y < monitor.height(); ++y)
        std::memcpy(m_still.pixels.data() + size_t(y) * size_t(m_still.stride), monitor.constScanLine(y),
                    size_t(m_still.stride));
    qInfo() << "Screen cast: the screen is still; its first picture came from the Screenshot portal";
    return true;
}

QPoint PortalGrabber::desktopOrigin()
{
    return desktopGeometry().topLeft();
}

void PortalGrabber::moveTo(const QPoint &topLeft)
{
    const QSize size = m_area.size();
    m_area.moveTopLeft(QPoint(qBound(m_monitor.left(), topLeft.x(), m_monitor.right() + 1 - size.width()),
                              qBound(m_monitor.top(), topLeft.y(), m_monitor.bottom() + 1 - size.height())));
}

bool PortalGrabber::grab(GrabbedImage *image)
{
    StreamReceiver &receiver = m_cast->receiver;
    // A fresh copy each time: the caller may draw on it.
    if (!receiver.latest(&m_frame, streamCrop())) {
        if (receiver.failed() || m_still.pixels.empty()) {
            m_error = receiver.errorText();
            return false;
        }
        cropFrame(m_still, streamCrop(), &m_frame);
    }
    image->pixels = m_frame.pixels.data();
    image->stride = m_frame.stride;
    image->width = m_frame.size.width();
    image->height = m_frame.size.height();
    return true;
}

QImage grabScreen(const QRect &area)
{
    // The Screenshot portal, not one frame of a screen cast: exact both, but a
    // cast of a still wlroots screen may send no frame at all.
    QElapsedTimer timer;
    timer.start();
    // A round trip: the compositor has our windows' hiding before it is asked
    // (it repaints within a frame, well before the portal's copy).
    if (qGuiApp && QThread::currentThread() == qGuiApp->thread())
        QGuiApplication::sync();
    const QImage desktop = screenshot();
    if (desktop.isNull())
        return {};
    qDebug() << "Screenshot through the portal took" << timer.elapsed() << "ms";
    return desktop.copy(area.translated(-desktopGeometry().topLeft()).intersected(QRect(QPoint(0, 0), desktop.size())));
}

} // namespace platform::wayland
