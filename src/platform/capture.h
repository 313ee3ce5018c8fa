#pragma once

// Reading the screen without the engine's renderer: the direct capture path
// grabs the recorded area itself where the engine would draw in software.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

// The name of the renderer the engine's graphics module draws with, asked of
// the graphics context current on this thread (inside obs_enter_graphics);
// empty when it cannot be told.
QString graphicsRendererName();

// True where this platform has a direct capture (X11, and Wayland through the
// portal); elsewhere the engine's own path is the only one.
bool directCaptureAvailable();

// The display the engine was given (for connections of the capture's own).
QByteArray captureDisplayName();

// Where the monitor of a "monitor_id" of the monitor capture lies on the
// screen; the primary monitor for an unknown id.
QRect captureMonitorGeometry(const QString &monitorId);

// One grabbed picture: 32-bit pixels, blue green red and an unused byte in
// memory order, `stride` bytes from one row to the next.
struct GrabbedImage
{
    uint8_t *pixels = nullptr; // the grabber's own buffer: may be drawn on
    int stride = 0;
    int width = 0;
    int height = 0;
    // Where `changesKnown`, the parts that may differ from the previous grab's
    // picture (image coordinates); otherwise all of it may have changed.
    bool changesKnown = false;
    QList<QRect> changed;
};

// Reads one rectangle of the screen again and again through shared memory.
// Not thread-safe: used by one thread at a time.
class ScreenGrabber
{
public:
    ScreenGrabber();
    ~ScreenGrabber();
    ScreenGrabber(const ScreenGrabber &) = delete;
    ScreenGrabber &operator=(const ScreenGrabber &) = delete;

    // Opens a connection of its own to the display (empty: the default one)
    // and prepares to read `area`, in the screen's coordinates; the area is
    // clipped to the screen. `withCursor`: the pointer in the pictures where the
    // system draws it (the portal's streams); elsewhere the cursor overlay does.
    // False, with errorText() set, on failure.
    bool open(const QByteArray &displayName, const QRect &area, bool withCursor = false);
    // The part of the screen read, after clipping.
    QRect area() const;
    // Reads from another place from the next grab on, same size, kept on the screen.
    void moveTo(const QPoint &topLeft);

    // Reads the area's current pixels into the grabber's image: where the
    // system reports what changed on the screen, only that (the rest of the
    // image stays as the last grab left it). The image stays valid until the
    // next grab or until the grabber goes.
    bool grab(GrabbedImage *image);
    // The caller drew over `rect` of the image (image coordinates): the next
    // grab reads it again and reports it changed.
    void markDrawn(const QRect &rect);

    QString errorText() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The pointer as a recording shows it.
struct PointerState
{
    QPoint position;                      // the hot spot, in screen coordinates
    bool leftDown = false;                // held now, or pressed since the last read
    bool rightDown = false;
    const uint32_t *cursor = nullptr;     // the cursor's picture, premultiplied ARGB32
    int cursorWidth = 0, cursorHeight = 0;
    QPoint hotSpot;                       // inside the picture
};

// Watches the pointer on a connection of its own: its place, its picture
// (XFixes) and its button presses, which come from the passive raw-event feed
// (XInput 2), so a click shorter than a frame is still seen and no grab is made.
// Used by one thread at a time.
class PointerWatcher
{
public:
    PointerWatcher();
    ~PointerWatcher();
    PointerWatcher(const PointerWatcher &) = delete;
    PointerWatcher &operator=(const PointerWatcher &) = delete;

    bool open(const QByteArray &displayName);
    // The state now; the picture only when `withCursor` (it stays valid until
    // the next read).
    bool read(PointerState *state, bool withCursor);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
