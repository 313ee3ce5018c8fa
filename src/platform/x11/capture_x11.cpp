#include "platform/capture.h"
#include "platform/x11/xcb_util.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace platform {

using namespace xcb;

namespace {

// The window's ancestor that is a child of the root: the window manager's frame
// (or the window itself when it is not reparented).
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t window)
{
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}

bool isViewable(xcb_connection_t *c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE; // a destroyed frame is gone too
}

} // namespace

ScreenPresence::ScreenPresence(const QList<QWidget *> &widgets)
{
    xcb_connection_t *c = connection();
    if (!c)
        return;
    for (QWidget *widget : widgets) {
        const auto id = xcb_window_t(widget ? widget->internalWinId() : 0);
        if (!id)
            continue;
        windows.append(id);
        const xcb_window_t frame = topLevelOf(c, id);
        if (frame != id)
            windows.append(frame);
    }
}

bool ScreenPresence::waitUntilUnmapped(int timeoutMs) const
{
    xcb_connection_t *c = connection();
    if (!c || windows.isEmpty())
        return true;
    xcb_flush(c);
    // The client's unmap is done with the first round trip; the frame follows
    // once the window manager has seen it.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const bool mapped = std::any_of(windows.cbegin(), windows.cend(),
                                        [c](quint64 id) { return isViewable(c, xcb_window_t(id)); });
        if (!mapped)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
}

} // namespace platform
