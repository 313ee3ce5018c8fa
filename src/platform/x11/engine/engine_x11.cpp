#include "platform/engine.h"

#include "monitorcapture_x11.h"
#include "platform/x11/xcb_util.h"

#include "engine/obsheaders.h"
#include <obs-nix-platform.h>

#include <QDebug>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <dlfcn.h>

namespace platform {

namespace {
QByteArray g_displayName;
}

const char *engineId(EngineRole role)
{
    for (const auto &row : kEngineIds)
        if (row.role == role)
            return row.linuxX11;
    return "";
}

bool prepareEngineStartup()
{
    auto *x11 = xcb::x11Application();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display) {
        qCritical() << "The engine needs the X11 display, and the application has none";
        return false;
    }
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    g_displayName = DisplayString(display);
    return true;
}

void registerEngineSources()
{
    x11::registerMonitorCapture(g_displayName);
}

} // namespace platform

// libobs 29's hotkey thread asks for the keyboard's state every 25 ms on the
// program's X connection and reads the reply without checking it: once the
// X server is gone (a logout, a crash of the display) the reply is null and
// that thread crashed (SIGSEGV in its key_pressed, the first thing to die at a
// logout, idle or recording). A broken connection answers an empty keymap
// instead: no key is down. The program's definition comes before libxcb's.
extern "C" xcb_query_keymap_reply_t *xcb_query_keymap_reply(xcb_connection_t *c, xcb_query_keymap_cookie_t cookie,
                                                            xcb_generic_error_t **e)
{
    using Reply = xcb_query_keymap_reply_t *(*)(xcb_connection_t *, xcb_query_keymap_cookie_t, xcb_generic_error_t **);
    static const auto real = reinterpret_cast<Reply>(dlsym(RTLD_NEXT, "xcb_query_keymap_reply"));
    if (e)
        *e = nullptr;
    xcb_query_keymap_reply_t *reply = real ? real(c, cookie, e) : nullptr;
    if (reply || (e && *e))
        return reply;
    // Freed by the caller with free(), as libxcb's own replies are.
    return static_cast<xcb_query_keymap_reply_t *>(std::calloc(1, sizeof(xcb_query_keymap_reply_t)));
}
