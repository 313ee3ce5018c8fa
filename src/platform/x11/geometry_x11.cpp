#include "platform/platform.h"
#include "platform/x11/xcb_util.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {
namespace {

// Qt 6.4's xcb plugin sometimes keeps the position it read while openbox was
// still reparenting a new window (0,0), although the window sits where it was
// asked to be; no later event corrects it, so mapFromGlobal and every
// "move by the cursor's movement" go wrong. Shortly after each configure or
// reparent we ask the server where the window really is and re-assert that
// position, which makes the window manager confirm it.
class GeometryWatch : public QAbstractNativeEventFilter
{
public:
    GeometryWatch()
    {
        timer.setSingleShot(true);
        timer.setInterval(30);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const QSet<xcb_window_t> windows = std::exchange(pending, {});
            check(windows);
            late.unite(windows);
            if (!lateTimer.isActive())
                lateTimer.start();
        });
        // The window manager may still be placing the frame at the first look.
        lateTimer.setSingleShot(true);
        lateTimer.setInterval(300);
        QObject::connect(&lateTimer, &QTimer::timeout, [this] { check(std::exchange(late, {})); });
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY:
            pending.insert(reinterpret_cast<const xcb_configure_notify_event_t *>(event)->window);
            break;
        case XCB_REPARENT_NOTIFY:
            pending.insert(reinterpret_cast<const xcb_reparent_notify_event_t *>(event)->window);
            break;
        case XCB_MAP_NOTIFY:
            pending.insert(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
            break;
        default:
            return false;
        }
        if (!timer.isActive())
            timer.start();
        return false;
    }

private:
    // Device-independent positions: each screen keeps its own top-left and
    // scales from there (with mixed scales a ratio applied from the desktop's
    // origin puts a window on another monitor).
    static QPoint logicalPosition(const QPoint &native, const QWindow *window)
    {
        const QScreen *on = window->screen();
        for (const QScreen *screen : QGuiApplication::screens()) {
            const QRect g = screen->geometry();
            if (QRect(g.topLeft(), (QSizeF(g.size()) * screen->devicePixelRatio()).toSize()).contains(native)) {
                on = screen;
                break;
            }
        }
        if (!on)
            return native;
        const QPoint origin = on->geometry().topLeft();
        const qreal scale = on->devicePixelRatio();
        return origin + QPoint(qRound((native.x() - origin.x()) / scale), qRound((native.y() - origin.y()) / scale));
    }

    static void check(const QSet<xcb_window_t> &windows)
    {
        xcb_connection_t *c = xcb::connection();
        if (!c || windows.isEmpty())
            return;
        const QWindowList topLevels = QGuiApplication::topLevelWindows();
        for (QWindow *window : topLevels) {
            if (!window->isVisible() || !window->handle() || !windows.contains(xcb_window_t(window->winId())))
                continue;
            const auto id = xcb_window_t(window->winId());
            xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto *reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
            if (!reply)
                continue;
            const QPoint real(reply->dst_x, reply->dst_y);
            std::free(reply);
            const QPoint logical = logicalPosition(real, window);
            if ((window->geometry().topLeft() - logical).manhattanLength() > 1)
                window->setPosition(logical);
        }
    }

    QSet<xcb_window_t> pending;
    QSet<xcb_window_t> late;
    QTimer timer;
    QTimer lateTimer;
};

} // namespace

void installWindowGeometryWatch()
{
    static GeometryWatch *watch = nullptr;
    QGuiApplication *app = xcb::guiApplication();
    if (watch || !xcb::x11Application())
        return;
    watch = new GeometryWatch;
    app->installNativeEventFilter(watch);
}

} // namespace platform
