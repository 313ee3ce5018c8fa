#include "platform/screengrab.h"
#include "platform/platform.h"

#include "captureexclusion_x11.h"
#include "xcb_util.h"
#include "platform/wayland/screencast_wayland.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

// While any window is excluded, the program's own pop-ups (menus, combo lists,
// tool tips) are excluded too: they can lie over the recorded area.
class PopupTracker : public QObject
{
public:
    int explicitCount = 0;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow())
            return false;
        const Qt::WindowType type = widget->windowType();
        if (type != Qt::Popup && type != Qt::ToolTip)
            return false;
        const uint32_t id = uint32_t(widget->winId());
        if (event->type() == QEvent::Show && explicitCount > 0)
            x11::addExcludedWindow(id);
        else if (event->type() == QEvent::Hide)
            x11::removeExcludedWindow(id);
        return false;
    }
};

PopupTracker *popupTracker()
{
    static QPointer<PopupTracker> tracker;
    if (!tracker && qApp) {
        tracker = new PopupTracker;
        tracker->setParent(qApp);
        qApp->installEventFilter(tracker);
    }
    return tracker;
}

// One patcher for the GUI thread's grabs, kept so that its backdrop window
// (where one is needed) is already drawn when a grab comes.
x11::ExclusionPatcher &guiPatcher()
{
    static std::unique_ptr<x11::ExclusionPatcher> patcher;
    if (!patcher)
        patcher = std::make_unique<x11::ExclusionPatcher>();
    return *patcher;
}

} // namespace

bool captureExclusionAvailable()
{
    if (wayland::isSession())
        return false;
    return guiPatcher().isAvailable();
}

bool setExcludedFromCapture(QWidget *window, bool excluded)
{
    if (!window)
        return false;
    PopupTracker *tracker = popupTracker();
    const uint32_t id = uint32_t(window->winId());
    const bool wasExcluded = x11::excludedWindows().contains(id);
    if (excluded && !wasExcluded) {
        x11::addExcludedWindow(id);
        if (tracker)
            ++tracker->explicitCount;
    } else if (!excluded && wasExcluded) {
        x11::removeExcludedWindow(id);
        if (tracker && --tracker->explicitCount == 0) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
                    x11::removeExcludedWindow(uint32_t(w->winId()));
        }
    }
    if (!captureExclusionAvailable()) {
        static bool told = false;
        if (!std::exchange(told, true))
            qWarning() << "Capture exclusion is not available on this X server; own windows stay capturable";
        return false;
    }
    return true;
}

QRect grabbableArea()
{
    xcb_connection_t *c = wayland::isSession() ? nullptr : xcb::connection();
    if (!c)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

QRect monitorPixels(const QString &name)
{
    auto *x11 = wayland::isSession() ? nullptr : xcb::x11Application();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || name.isEmpty())
        return {};
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    QRect found;
    for (int i = 0; monitors && i < count && found.isNull(); ++i) {
        char *atom = monitors[i].name != None ? XGetAtomName(display, monitors[i].name) : nullptr;
        if (atom && name == QString::fromUtf8(atom))
            found = QRect(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        if (atom)
            XFree(atom);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return found;
}

QImage grabScreen(const QRect &wanted, bool *windowsExcluded)
{
    if (windowsExcluded)
        *windowsExcluded = false;
    // Wayland keeps no window out of a screen cast: the caller hides ours.
    if (wayland::isSession())
        return wanted.isEmpty() ? QImage() : wayland::grabScreen(wanted);
    xcb_connection_t *c = xcb::connection();
    if (!c || wanted.isEmpty())
        return {};
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // A request reaching past the root window fails as a whole (BadMatch).
    const QRect area = wanted & grabbableArea();
    if (area.isEmpty()) {
        qWarning() << "Screen grab failed: the area" << wanted << "lies outside the screen";
        return {};
    }
    // Windows redirected only just now have not all repainted into their
    // pixmaps yet; they do within a few frames.
    constexpr qint64 kRepaintMs = 250;
    if (const qint64 age = x11::redirectionAgeMs(); age >= 0 && age < kRepaintMs) {
        QEventLoop loop;
        QTimer::singleShot(int(kRepaintMs - age), &loop, &QEventLoop::quit);
        loop.exec();
    }
    // What this process asked of the server (a window just shown or hidden)
    // is done before the patcher, on its own connection, looks at the windows.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_generic_error_t *error = nullptr;
    xcb::Reply<xcb_get_image_reply_t> pixels(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                            &error),
        &std::free);
    if (!pixels || screen->root_depth < 24) {
        qWarning() << "Screen grab failed, X error" << (error ? int(error->error_code) : -1);
        std::free(error);
        return {};
    }
    QImage image(area.size(), QImage::Format_RGB32);
    const int rowBytes = area.width() * 4;
    if (xcb_get_image_data_length(pixels.get()) < rowBytes * area.height()) {
        qWarning() << "Screen grab failed: the server sent too few pixels";
        return {};
    }
    const uint8_t *data = xcb_get_image_data(pixels.get());
    for (int row = 0; row < area.height(); ++row)
        std::memcpy(image.scanLine(row), data + size_t(row) * size_t(rowBytes), size_t(rowBytes));
    x11::ExclusionPatcher &patcher = guiPatcher();
    if (patcher.isAvailable() && patcher.patch(image.bits(), int(image.bytesPerLine()), area) >= 0 && windowsExcluded)
        *windowsExcluded = true;
    return image;
}

} // namespace platform
