#include "platform/pointer.h"
#include "platform/pointersource.h"
#include "platform/x11/xcb_util.h"

#include <QAbstractNativeEventFilter>
#include <QDebug>
#include <QTimer>

#include <xcb/xinput.h>

namespace platform {

namespace {

xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

Qt::MouseButton buttonFor(uint32_t detail)
{
    // Raw button numbers are physical (before the user's button mapping); 4-7 are the wheel.
    switch (detail) {
    case 1: return Qt::LeftButton;
    case 2: return Qt::MiddleButton;
    case 3: return Qt::RightButton;
    default: return Qt::NoButton;
    }
}

} // namespace

// XInput 2 raw events on the root window, selected on Qt's own connection.
// They reach us while the clicked client still gets its click, even while
// another client holds a pointer grab. Raw motion carries device deltas, not
// positions, so the position is asked of the server when they arrive.
class PointerSource : public QAbstractNativeEventFilter
{
public:
    static PointerSource &instance()
    {
        static auto *source = new PointerSource; // lives as long as the application's filters
        return *source;
    }

    bool available() const { return opcode != 0; }
    QString error;

    void enable(PointerFeed *feed)
    {
        if (!feeds.contains(feed))
            feeds.append(feed);
        if (feeds.size() == 1)
            select(true);
    }
    void disable(PointerFeed *feed)
    {
        if (feeds.removeAll(feed) && feeds.isEmpty())
            select(false);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || feeds.isEmpty())
            return false;
        const auto *event = static_cast<const xcb_ge_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != opcode)
            return false;
        if (event->event_type == XCB_INPUT_RAW_MOTION) {
            // One position query for a burst of raw events.
            if (!motionTimer.isActive())
                motionTimer.start();
            return true;
        }
        if (event->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto *press = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
            const Qt::MouseButton button = buttonFor(press->detail);
            if (button != Qt::NoButton) {
                const QPoint at = PointerFeed::position();
                reportMove(at);
                const QList<PointerFeed *> current = feeds;
                for (PointerFeed *feed : current)
                    if (feeds.contains(feed))
                        emit feed->pressed(button, at);
            }
            return true;
        }
        return false;
    }

private:
    PointerSource()
    {
        motionTimer.setSingleShot(true);
        motionTimer.setInterval(0);
        QObject::connect(&motionTimer, &QTimer::timeout, [this] { reportMove(PointerFeed::position()); });

        xcb_connection_t *c = xcb::connection();
        if (!c) {
            error = QStringLiteral("no X11 display");
            return;
        }
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_input_id);
        if (!extension || !extension->present) {
            error = QStringLiteral("the X server has no XInput extension");
            return;
        }
        xcb::Reply<xcb_input_xi_query_version_reply_t> version(
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr), &std::free);
        if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
            error = QStringLiteral("the X server has no XInput 2.2");
            return;
        }
        opcode = extension->major_opcode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void select(bool on)
    {
        xcb_connection_t *c = xcb::connection();
        if (!c || !opcode)
            return;
        // Master devices only: Qt selects other events on the root for all
        // devices, and a selection for the same pair replaces that mask.
        struct
        {
            xcb_input_event_mask_t head;
            uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
        xcb::Reply<xcb_generic_error_t> failure(
            xcb_request_check(c, xcb_input_xi_select_events_checked(c, rootWindow(c), 1, &mask.head)), &std::free);
        if (failure)
            qWarning() << "Selecting pointer events failed with X error" << failure->error_code;
        lastPosition = QPoint(-1000000, -1000000);
    }

    void reportMove(const QPoint &at)
    {
        if (at == lastPosition)
            return;
        lastPosition = at;
        const QList<PointerFeed *> current = feeds;
        for (PointerFeed *feed : current)
            if (feeds.contains(feed))
                emit feed->moved(at);
    }

    uint8_t opcode = 0;
    QList<PointerFeed *> feeds;
    QTimer motionTimer;
    QPoint lastPosition;
};

namespace pointersource {

bool available()
{
    return PointerSource::instance().available();
}

QString error()
{
    return PointerSource::instance().error;
}

void setFeedEnabled(PointerFeed *feed, bool enabled)
{
    if (enabled)
        PointerSource::instance().enable(feed);
    else
        PointerSource::instance().disable(feed);
}

} // namespace pointersource

QPoint PointerFeed::position()
{
    xcb_connection_t *c = xcb::connection();
    if (!c)
        return {};
    xcb::Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow(c)), nullptr), &std::free);
    return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
}

namespace {

// The root's child that holds the window (the window manager's frame, or the
// window itself when it is not managed).
xcb_window_t topLevelOf(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    for (int depth = 0; window && window != root && depth < 64; ++depth) {
        xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                                &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

bool frameOf(xcb_connection_t *c, xcb_window_t window, QRect *frame)
{
    xcb::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                  &std::free);
    if (!geometry)
        return false;
    const int border = geometry->border_width;
    *frame = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    return true;
}

// The stacking order does not know input shapes: only used when the server's
// own answer is one of the windows to pass over.
xcb_window_t topmostAt(xcb_connection_t *c, xcb_window_t root, const QPoint &at, const QList<xcb_window_t> &skip)
{
    xcb::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        const xcb_window_t child = children[i];
        if (skip.contains(child))
            continue;
        xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr), &std::free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        QRect frame;
        if (frameOf(c, child, &frame) && frame.contains(at))
            return child;
    }
    return XCB_WINDOW_NONE;
}

} // namespace

NativeWindow windowUnderPointer(const QList<quint64> &skip)
{
    NativeWindow found;
    xcb_connection_t *c = xcb::connection();
    if (!c)
        return found;
    const xcb_window_t root = rootWindow(c);
    xcb::Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr),
                                                  &std::free);
    if (!pointer)
        return found;
    xcb_window_t window = pointer->child;
    QList<xcb_window_t> skipped;
    for (quint64 id : skip)
        if (const xcb_window_t top = topLevelOf(c, root, xcb_window_t(id)))
            skipped.append(top);
    if (skipped.contains(window))
        window = topmostAt(c, root, QPoint(pointer->root_x, pointer->root_y), skipped);
    if (window == XCB_WINDOW_NONE)
        window = root; // the bare desktop
    if (frameOf(c, window, &found.frame)) {
        found.id = window;
        found.desktop = window == root;
    }
    return found;
}

bool windowFrame(quint64 id, QRect *frame)
{
    xcb_connection_t *c = xcb::connection();
    return c && id && frameOf(c, xcb_window_t(id), frame);
}

} // namespace platform
