#include "screencast_wayland.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

namespace platform::wayland {

namespace {
// The desktop sends its first frame at once; a slow machine gets a while.
constexpr int kFirstFrameMs = 5000;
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

bool PortalGrabber::open(const QRect &area, bool embedCursor)
{
    if (!m_session.open(embedCursor)) {
        m_error = m_session.errorText();
        return false;
    }
    const CastStream &stream = m_session.stream();
    m_monitor = QRect(stream.position, stream.size);
    if (m_monitor.isEmpty() && qGuiApp && QGuiApplication::primaryScreen()) {
        // Older portals leave the size out; the stream's own format has it.
        const QScreen *screen = QGuiApplication::primaryScreen();
        m_monitor = QRect(screen->geometry().topLeft() * screen->devicePixelRatio(),
                          screen->geometry().size() * screen->devicePixelRatio());
    }
    m_area = area.intersected(m_monitor);
    if (m_area.isEmpty()) {
        m_error = QStringLiteral("the area lies outside the shared monitor");
        return false;
    }
    if (!m_receiver.start(m_session.takePipeWireFd(), stream.node, streamCrop())) {
        m_error = m_receiver.errorText();
        return false;
    }
    if (!m_receiver.latest(&m_frame, 0, kFirstFrameMs)) {
        m_error = m_receiver.errorText();
        return false;
    }
    return true;
}

void PortalGrabber::moveTo(const QPoint &topLeft)
{
    const QSize size = m_area.size();
    m_area.moveTopLeft(QPoint(qBound(m_monitor.left(), topLeft.x(), m_monitor.right() + 1 - size.width()),
                              qBound(m_monitor.top(), topLeft.y(), m_monitor.bottom() + 1 - size.height())));
    m_receiver.setCrop(streamCrop());
}

bool PortalGrabber::grab(GrabbedImage *image)
{
    if (!m_receiver.latest(&m_frame, 0, kFirstFrameMs)) {
        m_error = m_receiver.errorText();
        return false;
    }
    image->pixels = m_frame.pixels.data();
    image->stride = m_frame.stride;
    image->width = std::min(m_frame.size.width(), m_area.width());
    image->height = std::min(m_frame.size.height(), m_area.height());
    return true;
}

QImage grabScreen(const QRect &area)
{
    QElapsedTimer timer;
    timer.start();
    PortalGrabber grabber;
    GrabbedImage image;
    if (!grabber.open(area, false) || !grabber.grab(&image)) {
        qWarning() << "Screen grab through the portal failed:" << grabber.errorText();
        return {};
    }
    qDebug() << "Screen grab through the portal took" << timer.elapsed() << "ms";
    return QImage(image.pixels, image.width, image.height, image.stride, QImage::Format_RGB32).copy();
}

} // namespace platform::wayland
