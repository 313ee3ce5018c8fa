#include "platform/platform.h"
#include "platform/x11/xcb_util.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

using namespace xcb;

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
    // A Wayland session gives no program a look at another's windows: the
    // owner is recognised as a copy of this program instead, which a reused
    // process id is not.
    if (!c)
        return window != 0 && pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath()
            == QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (window == 0 || window > 0xFFFFFFFFu)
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
