#include "platform/platform.h"
#include "platform/x11/xcb_util.h"

#include <QWindow>

namespace platform {

using namespace xcb;

void prepareFramelessWindow(quint64)
{
    // Qt's frameless hint already leaves every window-manager function (move,
    // minimise, close, the pager's restore) to the window on X11.
}

namespace {

struct WmState
{
    bool iconic = false;
    bool maximised = false;
};

WmState readWmState(xcb_connection_t *c, xcb_window_t window)
{
    WmState state;
    const xcb_atom_t wmState = atom(c, "WM_STATE");
    constexpr qint64 iconicState = 3;
    state.iconic = cardinalProperty(c, window, wmState, wmState) == iconicState;

    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = atom(c, "_NET_WM_STATE_HIDDEN");
    const xcb_atom_t maxVert = atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t maxHorz = atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, netWmState, XCB_ATOM_ATOM, 0, 32), nullptr),
        &std::free);
    if (reply && reply->format == 32) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i) {
            state.iconic = state.iconic || atoms[i] == hidden;
            state.maximised = state.maximised || atoms[i] == maxVert || atoms[i] == maxHorz;
        }
    }
    return state;
}

} // namespace

bool filterRecordingWindowMessage(QWindow *window, const QByteArray &eventType, void *message, qintptr *)
{
    // X11 has no way to refuse a restore beforehand: the window manager maps the
    // window and then announces it. So a change that the program did not ask for
    // (Qt still holds the program's own state when the announcement arrives) is
    // undone at once. Window managers never activate a window for a move, so
    // nothing is needed for that half.
    if (!window || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    xcb_connection_t *c = connection();
    if (!c || notify->window != xcb_window_t(window->winId()))
        return false;
    if (notify->atom != atom(c, "WM_STATE") && notify->atom != atom(c, "_NET_WM_STATE"))
        return false;

    const WmState now = readWmState(c, notify->window);
    const Qt::WindowStates wanted = window->windowStates();
    const xcb_window_t root = rootOf(c, notify->window);
    if (root == XCB_WINDOW_NONE)
        return false;
    constexpr uint32_t remove = 0, iconicState = 3, sourcePager = 2;
    if (now.maximised && !(wanted & Qt::WindowMaximized)) {
        sendRootMessage(c, root, notify->window, atom(c, "_NET_WM_STATE"),
                        {remove, atom(c, "_NET_WM_STATE_MAXIMIZED_VERT"), atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ"),
                         sourcePager, 0});
    }
    if (!now.iconic && (wanted & Qt::WindowMinimized))
        sendRootMessage(c, root, notify->window, atom(c, "WM_CHANGE_STATE"), {iconicState, 0, 0, 0, 0});
    xcb_flush(c);
    // Qt still sees the announcement, so its idea of the state stays true.
    return false;
}

} // namespace platform
