#include "platform/capture.h"

#include "monitorcapture_x11.h"
#include "platform/wayland/screencast_wayland.h"
#include "../captureexclusion_x11.h"
#include "../xlib_util.h"

#include <EGL/egl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

namespace platform {

QString graphicsRendererName()
{
    // The engine's OpenGL goes through EGL; glGetString answers for the context
    // that obs_enter_graphics made current on this thread.
    using GetString = const unsigned char *(*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    if (!getString || eglGetCurrentContext() == EGL_NO_CONTEXT)
        return {};
    constexpr unsigned int kRenderer = 0x1F01; // GL_RENDERER
    const unsigned char *name = getString(kRenderer);
    return name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
}

bool directCaptureAvailable()
{
    return true;
}

QByteArray captureDisplayName()
{
    return x11::captureDisplay();
}

QRect captureMonitorGeometry(const QString &monitorId)
{
    // The portal shares one monitor as a whole; the desktop's size bounds the area.
    if (wayland::isSession())
        return wayland::desktopGeometry();
    const QList<x11::MonitorEntry> monitors = x11::captureMonitors();
    for (const x11::MonitorEntry &m : monitors)
        if (m.id == monitorId)
            return m.geometry;
    return monitors.isEmpty() ? QRect() : monitors.first().geometry;
}

struct ScreenGrabber::Private
{
    Display *display = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo shm{};
    bool attached = false;
    QRect area;
    QString error;
    // Our own windows rebuilt from what lies beneath them in every grab.
    std::unique_ptr<x11::ExclusionPatcher> exclusion;
    // In a Wayland session the screen comes from the portal instead.
    std::unique_ptr<wayland::PortalGrabber> portal;
    // What changed on the screen since the last grab (XDamage on the root);
    // without the extension every grab reads the whole area.
    Damage damage = 0;
    XserverRegion changes = 0;
    bool readAll = true;
    int grabsSinceAll = 0;
    // Image rectangles drawn over or patched since they were read.
    QList<QRect> overwritten;

    // The root's changes since the last call, in image coordinates, cut to the area.
    QList<QRect> takeChanges();
    bool read(int firstRow, int endRow);

    ~Private()
    {
        if (changes)
            XFixesDestroyRegion(display, changes);
        if (damage)
            XDamageDestroy(display, damage);
        if (attached)
            XShmDetach(display, &shm);
        if (image) {
            image->data = nullptr; // the shared segment is not XImage's to free
            XDestroyImage(image);
        }
        if (shm.shmaddr && shm.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(shm.shmaddr);
        if (display)
            XCloseDisplay(display);
    }
};

ScreenGrabber::ScreenGrabber()
    : d(std::make_unique<Private>())
{
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::open(const QByteArray &displayName, const QRect &area, bool withCursor)
{
    d = std::make_unique<Private>();
    if (wayland::isSession()) {
        d->portal = std::make_unique<wayland::PortalGrabber>();
        const bool opened = d->portal->open(area, withCursor);
        d->area = d->portal->area();
        d->error = d->portal->errorText();
        return opened;
    }
    d->display = xlib::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!d->display) {
        d->error = QStringLiteral("cannot open the X display");
        return false;
    }
    if (!XShmQueryExtension(d->display)) {
        d->error = QStringLiteral("the X server has no shared-memory extension");
        return false;
    }
    const int screen = DefaultScreen(d->display);
    d->area = area.intersected(QRect(0, 0, DisplayWidth(d->display, screen), DisplayHeight(d->display, screen)));
    if (d->area.isEmpty()) {
        d->error = QStringLiteral("the area lies outside the screen");
        return false;
    }
    d->image = XShmCreateImage(d->display, DefaultVisual(d->display, screen), unsigned(DefaultDepth(d->display, screen)),
                               ZPixmap, nullptr, &d->shm, unsigned(d->area.width()), unsigned(d->area.height()));
    if (!d->image || d->image->bits_per_pixel != 32) {
        d->error = QStringLiteral("the screen is not 32 bits per pixel");
        return false;
    }
    d->shm.shmid = shmget(IPC_PRIVATE, size_t(d->image->bytes_per_line) * size_t(d->image->height), IPC_CREAT | 0600);
    if (d->shm.shmid < 0) {
        d->error = QStringLiteral("no shared memory for the picture");
        return false;
    }
    d->shm.shmaddr = static_cast<char *>(shmat(d->shm.shmid, nullptr, 0));
    // Marked for removal at once: it goes when the last user detaches, even if
    // this process dies.
    shmctl(d->shm.shmid, IPC_RMID, nullptr);
    if (d->shm.shmaddr == reinterpret_cast<char *>(-1)) {
        d->error = QStringLiteral("cannot attach the shared memory");
        return false;
    }
    d->image->data = d->shm.shmaddr;
    d->shm.readOnly = False;
    if (!XShmAttach(d->display, &d->shm)) {
        d->error = QStringLiteral("the X server cannot attach the shared memory");
        return false;
    }
    d->attached = true;
    int damageEvent = 0, damageError = 0, fixesEvent = 0, fixesError = 0;
    if (XDamageQueryExtension(d->display, &damageEvent, &damageError)
        && XFixesQueryExtension(d->display, &fixesEvent, &fixesError)) {
        d->damage = XDamageCreate(d->display, DefaultRootWindow(d->display), XDamageReportNonEmpty);
        d->changes = XFixesCreateRegion(d->display, nullptr, 0);
    }
    XSync(d->display, False);
    d->exclusion = std::make_unique<x11::ExclusionPatcher>(displayName.isEmpty() ? nullptr : displayName.constData());
    return true;
}

QRect ScreenGrabber::area() const
{
    if (d->portal)
        return d->portal->area();
    return d->area;
}

void ScreenGrabber::moveTo(const QPoint &topLeft)
{
    if (d->portal) {
        d->portal->moveTo(topLeft);
        return;
    }
    if (!d->display)
        return;
    const int screen = DefaultScreen(d->display);
    const QSize size = d->area.size();
    const QPoint to(qBound(0, topLeft.x(), DisplayWidth(d->display, screen) - size.width()),
                    qBound(0, topLeft.y(), DisplayHeight(d->display, screen) - size.height()));
    if (to != d->area.topLeft())
        d->readAll = true;
    d->area.moveTopLeft(to);
}

QList<QRect> ScreenGrabber::Private::takeChanges()
{
    // Events only say that something changed; the region says what.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    XDamageSubtract(display, damage, None, changes);
    int count = 0;
    XRectangle *rects = XFixesFetchRegion(display, changes, &count);
    QList<QRect> out;
    const QRect whole(QPoint(0, 0), area.size());
    for (int i = 0; i < count; ++i) {
        const QRect r = QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).translated(-area.topLeft()) & whole;
        if (!r.isEmpty())
            out.append(r);
    }
    if (rects)
        XFree(rects);
    return out;
}

bool ScreenGrabber::Private::read(int firstRow, int endRow)
{
    // A band of whole rows lies in the shared image just as it does in a full
    // read; the request names its place in the segment by the data pointer.
    char *const data = image->data;
    const int height = image->height;
    image->data = data + size_t(firstRow) * size_t(image->bytes_per_line);
    image->height = endRow - firstRow;
    const bool ok = XShmGetImage(display, DefaultRootWindow(display), image, area.x(), area.y() + firstRow, AllPlanes);
    image->data = data;
    image->height = height;
    return ok;
}

bool ScreenGrabber::grab(GrabbedImage *image)
{
    if (d->portal) {
        const bool grabbed = d->portal->grab(image);
        d->error = d->portal->errorText();
        return grabbed;
    }
    if (!d->attached)
        return false;
    // A change the server did not report (a client drawing in a way damage
    // misses) shows for at most this many frames.
    constexpr int kReadAllEvery = 60;
    const QRect whole(QPoint(0, 0), d->area.size());
    QList<QRect> changed = d->damage ? d->takeChanges() : QList<QRect>{whole};
    if (d->readAll || ++d->grabsSinceAll >= kReadAllEvery) {
        changed = {whole};
        d->readAll = false;
        d->grabsSinceAll = 0;
    }
    changed += d->overwritten;
    d->overwritten.clear();

    // Whole rows, in as few requests as rows close together allow.
    constexpr int kJoinGap = 32;
    std::vector<std::pair<int, int>> bands;
    for (const QRect &r : std::as_const(changed))
        bands.emplace_back(r.top(), r.bottom() + 1);
    std::sort(bands.begin(), bands.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto &band : bands) {
        if (!joined.empty() && band.first <= joined.back().second + kJoinGap)
            joined.back().second = std::max(joined.back().second, band.second);
        else
            joined.push_back(band);
    }
    for (const auto &[first, end] : joined) {
        if (!d->read(first, end)) {
            d->error = QStringLiteral("reading the screen failed");
            return false;
        }
    }
    image->pixels = reinterpret_cast<uint8_t *>(d->image->data);
    image->stride = d->image->bytes_per_line;
    image->width = d->area.width();
    image->height = d->area.height();
    if (d->exclusion->isAvailable() && !x11::excludedWindows().isEmpty()
        && d->exclusion->patch(image->pixels, image->stride, d->area) > 0) {
        // The patch is redone at every grab (what lies beneath may change
        // without the root being damaged), and what it covered is read anew
        // once the window has gone from there.
        for (const QRect &r : d->exclusion->lastPatched()) {
            changed.append(r.translated(-d->area.topLeft()));
            d->overwritten.append(r.translated(-d->area.topLeft()));
        }
    }
    image->changed = changed;
    image->changesKnown = true;
    return true;
}

void ScreenGrabber::markDrawn(const QRect &rect)
{
    if (d->portal) // its frames are converted whole
        return;
    const QRect r = rect & QRect(QPoint(0, 0), d->area.size());
    if (!r.isEmpty())
        d->overwritten.append(r);
}

QString ScreenGrabber::errorText() const
{
    return d->error;
}

struct PointerWatcher::Private
{
    Display *display = nullptr;
    int xiOpcode = -1;
    unsigned long cursorSerial = 0;
    std::vector<uint32_t> cursor;
    int cursorWidth = 0, cursorHeight = 0;
    QPoint hotSpot;

    ~Private()
    {
        if (display)
            XCloseDisplay(display);
    }
};

PointerWatcher::PointerWatcher()
    : d(std::make_unique<Private>())
{
}

PointerWatcher::~PointerWatcher() = default;

bool PointerWatcher::open(const QByteArray &displayName)
{
    d = std::make_unique<Private>();
    // Wayland gives no pointer position; an XWayland pointer is not the desktop's.
    if (wayland::isSession())
        return false;
    d->display = xlib::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!d->display)
        return false;
    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (XQueryExtension(d->display, "XInputExtension", &d->xiOpcode, &event, &error)
        && XIQueryVersion(d->display, &major, &minor) == Success) {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISelectEvents(d->display, DefaultRootWindow(d->display), &mask, 1);
        XFlush(d->display);
    } else {
        d->xiOpcode = -1; // presses are then only seen while held
    }
    return true;
}

bool PointerWatcher::read(PointerState *state, bool withCursor)
{
    if (!d->display)
        return false;
    bool left = false, right = false;
    while (XPending(d->display)) {
        XEvent event;
        XNextEvent(d->display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != d->xiOpcode || !XGetEventData(d->display, cookie))
            continue;
        if (cookie->evtype == XI_RawButtonPress) {
            const int button = static_cast<XIRawEvent *>(cookie->data)->detail;
            left = left || button == 1;
            right = right || button == 3;
        }
        XFreeEventData(d->display, cookie);
    }

    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(d->display, DefaultRootWindow(d->display), &root, &child, &x, &y, &wx, &wy, &buttons))
        return false;
    state->position = QPoint(x, y);
    state->leftDown = left || (buttons & Button1Mask);
    state->rightDown = right || (buttons & Button3Mask);
    state->cursor = nullptr;
    if (!withCursor)
        return true;

    if (XFixesCursorImage *image = XFixesGetCursorImage(d->display)) {
        if (image->cursor_serial != d->cursorSerial || d->cursor.empty()) {
            // XFixes hands out one pixel per unsigned long, whatever its size.
            d->cursorSerial = image->cursor_serial;
            d->cursorWidth = image->width;
            d->cursorHeight = image->height;
            d->hotSpot = QPoint(image->xhot, image->yhot);
            d->cursor.resize(size_t(image->width) * size_t(image->height));
            for (size_t i = 0; i < d->cursor.size(); ++i)
                d->cursor[i] = uint32_t(image->pixels[i]);
        }
        state->position = QPoint(image->x, image->y);
        XFree(image);
    }
    state->cursor = d->cursor.empty() ? nullptr : d->cursor.data();
    state->cursorWidth = d->cursorWidth;
    state->cursorHeight = d->cursorHeight;
    state->hotSpot = d->hotSpot;
    return true;
}

} // namespace platform
