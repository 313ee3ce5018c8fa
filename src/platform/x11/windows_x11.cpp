#include "platform/platform.h"
#include "xcb_util.h"

#include <QRegion>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xfixes.h>

#include <vector>

#include <X11/Xlib.h> // after Qt: its macros clash with Qt's names

namespace platform {

int prepareLayeredWindow(QWidget *window)
{
    // No layered windows here: a frameless tool window that the compositor fades.
    // It never had a caption, so nothing shifts.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return 0;
}

void setLayeredWindowAlpha(QWidget *window, int alpha)
{
    window->setWindowOpacity(qBound(0, alpha, 255) / 255.0);
}

namespace {

// A compositing manager owns _NET_WM_CM_S<n> of screen n.
bool compositorRunsOn(xcb_connection_t *c, int number)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    xcb::Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, xcb::atom(c, name.constData())), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// The X screen (not monitor) the window is on.
int screenNumberOf(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_window_t root = xcb::rootOf(c, window);
    int number = 0;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++number)
        if (it.data->root == root)
            return number;
    return 0;
}

} // namespace

bool compositorRuns()
{
    xcb_connection_t *c = xcb::connection();
    auto *x11 = xcb::x11Application();
    return c && compositorRunsOn(c, x11 ? DefaultScreen(x11->display()) : 0);
}

bool setInputRegion(QWidget *window, const QRegion &region)
{
    xcb_connection_t *c = xcb::connection();
    if (!c)
        return false; // a Wayland session: no X window to shape
    const auto id = xcb_window_t(window->winId());
    // Without a compositor nothing blends: a transparent pixel shows black.
    if (!compositorRunsOn(c, screenNumberOf(c, id)))
        return false;
    // The region whole: the default input shape, the window's own outline.
    if (region == QRegion(window->rect())) {
        xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, XCB_NONE);
        xcb_flush(c);
        return true;
    }
    const qreal ratio = window->devicePixelRatioF();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region) {
        const QRect pixels = (QRectF(r.topLeft() * ratio, QSizeF(r.size()) * ratio)).toAlignedRect();
        rects.push_back({int16_t(pixels.x()), int16_t(pixels.y()), uint16_t(pixels.width()), uint16_t(pixels.height())});
    }
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    xcb_xfixes_create_region(c, shape, uint32_t(rects.size()), rects.data());
    xcb_xfixes_set_window_shape_region(c, id, XCB_SHAPE_SK_INPUT, 0, 0, shape);
    xcb_xfixes_destroy_region(c, shape);
    xcb_flush(c);
    return true;
}

} // namespace platform
