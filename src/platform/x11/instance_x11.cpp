#include "platform/platform.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace platform {
namespace {

template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                &std::free);
    return geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
}

// First CARD32 of a window property, or -1 when it is absent.
qint64 cardinalProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return -1;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

void sendRootMessage(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                     std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data)
        event.data.data32[i++] = value;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
}

} // namespace

void attachParentConsole()
{
    // A process started from a terminal already writes to it.
}

qint64 currentProcessId()
{
    return qint64(::getpid());
}

bool isProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool windowBelongsToProcess(quint64 window, qint64 pid)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0 || window > 0xFFFFFFFFu)
        return false;
    const auto id = xcb_window_t(window);
    if (rootOf(c, id) == XCB_WINDOW_NONE)
        return false;
    return cardinalProperty(c, id, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL) == pid;
}

bool activateInstanceWindow(quint64 window)
{
    xcb_connection_t *c = connection();
    if (!c || window == 0 || window > 0xFFFFFFFFu)
        return false;
    const auto id = xcb_window_t(window);
    const xcb_window_t root = rootOf(c, id);
    if (root == XCB_WINDOW_NONE)
        return false;

    const xcb_atom_t wmState = atom(c, "WM_STATE");
    const xcb_atom_t netWmState = atom(c, "_NET_WM_STATE");
    const xcb_atom_t above = atom(c, "_NET_WM_STATE_ABOVE");
    const xcb_atom_t attention = atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const xcb_atom_t activeWindow = atom(c, "_NET_ACTIVE_WINDOW");
    constexpr uint32_t remove = 0, add = 1, iconicState = 3, sourcePager = 2;

    // A minimised window is mapped again; the activation below de-iconifies it
    // under EWMH window managers as well.
    if (cardinalProperty(c, id, wmState, wmState) == iconicState)
        xcb_map_window(c, id);
    // On top and off again: above every other window without staying there.
    sendRootMessage(c, root, id, netWmState, {add, above, 0, sourcePager, 0});
    sendRootMessage(c, root, id, netWmState, {remove, above, 0, sourcePager, 0});
    sendRootMessage(c, root, id, activeWindow, {sourcePager, XCB_CURRENT_TIME, 0, 0, 0});
    sendRootMessage(c, root, id, netWmState, {add, attention, 0, sourcePager, 0});
    xcb_flush(c);
    return true;
}

} // namespace platform
