#pragma once

// The ScreenCast portal and the PipeWire stream behind it (Wayland sessions).

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::wayland {

// One monitor (or window) stream the portal granted.
struct CastStream
{
    uint32_t node = 0;
    QPoint position; // on the desktop, where the portal says
    QSize size;
};

// One ScreenCast session: approved once (a restore token is kept where the
// portal offers version 4), closed when this goes.
class PortalSession
{
public:
    PortalSession() = default;
    ~PortalSession();
    PortalSession(const PortalSession &) = delete;
    PortalSession &operator=(const PortalSession &) = delete;

    // Asks for one monitor, the cursor in the frames when `embedCursor`. Blocks
    // (with a local event loop) until the portal answers or the user declines.
    bool open(bool embedCursor);
    const CastStream &stream() const { return m_stream; }
    // The PipeWire connection the portal opened for this session; the caller owns it.
    int takePipeWireFd();
    QString errorText() const { return m_error; }

private:
    bool request(const QString &method, const QList<QVariant> &arguments, QVariantMap *results);

    QString m_session;
    CastStream m_stream;
    int m_fd = -1;
    QString m_error;
};

// A frame as the stream delivers it: 32-bit BGRx rows.
struct StreamFrame
{
    std::vector<uint8_t> pixels;
    int stride = 0;
    QSize size;
    uint64_t sequence = 0;
};

// Receives one PipeWire video stream on a thread of its own and keeps its
// latest frame.
class StreamReceiver
{
public:
    StreamReceiver();
    ~StreamReceiver();
    StreamReceiver(const StreamReceiver &) = delete;
    StreamReceiver &operator=(const StreamReceiver &) = delete;

    // Takes the fd over, whatever the outcome.
    bool start(int fd, uint32_t node);
    // Waits until the first frame is there; false on a time-out or a failure.
    bool waitForFrame(int timeoutMs);
    // Copies `crop` (stream pixels) of the latest frame into `frame`; false
    // while there is none or when the stream failed.
    bool latest(StreamFrame *frame, const QRect &crop);
    // An inactive receiver keeps no frames (its last one stays).
    void setActive(bool active);
    bool failed() const;
    QString errorText() const;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

// `crop` of `from`, clipped to it, into `to`.
void cropFrame(const StreamFrame &from, const QRect &crop, StreamFrame *to);

// The whole desktop through the Screenshot portal (exact, and there even when
// the screen is still); null, with a log line, on failure.
QImage screenshot();

bool isSession();
QString readRestoreToken();
void writeRestoreToken(const QString &token);
// The portal's ScreenCast version and source types, 0 where it is missing.
uint32_t screenCastVersion();
uint32_t screenCastSourceTypes();

} // namespace platform::wayland

#include "platform/capture.h"

#include <QImage>

namespace platform::wayland {

// The direct capture's grabber where the screen comes from the portal: the
// monitor's stream cropped to the recorded area.
class PortalGrabber
{
public:
    bool open(const QRect &area, bool embedCursor);
    QRect area() const { return m_area; }
    void moveTo(const QPoint &topLeft);
    // The newest frame; the same picture again while the screen is unchanged
    // (the desktop sends frames only for changes).
    bool grab(GrabbedImage *image);
    QString errorText() const { return m_error; }

private:
    QRect streamCrop() const { return m_area.translated(-m_monitor.topLeft()); }
    static QPoint desktopOrigin();

    struct Cast;
    // Sessions outlive a grabber: xdg-desktop-portal-wlr 0.7 breaks the next
    // cast when one closes while its copy waits for the screen to change.
    static std::shared_ptr<Cast> cast(bool embedCursor, QString *error);

public:
    PortalGrabber() = default;
    ~PortalGrabber();
    PortalGrabber(const PortalGrabber &) = delete;
    PortalGrabber &operator=(const PortalGrabber &) = delete;

private:
    std::shared_ptr<Cast> m_cast;
    StreamFrame m_frame;
    // The monitor before the stream's first frame (a still wlroots desktop
    // sends none until something on it changes).
    StreamFrame m_still;
    QRect m_monitor;
    QRect m_area;
    QString m_error;
};

// One frame of a fresh screen cast, cut to `area` (desktop pixels); null on failure.
QImage grabScreen(const QRect &area);

// The desktop's size in physical pixels, from Qt's screens.
QRect desktopGeometry();

} // namespace platform::wayland
