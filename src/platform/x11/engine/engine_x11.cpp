#include "platform/engine.h"

#include "monitorcapture_x11.h"
#include "platform/x11/xcb_util.h"

#include "engine/obsheaders.h"
// Debian's libobs 29 is built with Wayland; its header shows the value only then.
#define ENABLE_WAYLAND
#include <obs-nix-platform.h>

#include <QDebug>
#include <QGuiApplication>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QtGui/qguiapplication_platform.h>
#endif

#include <wayland-client-core.h>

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

// The Wayland display for the engine's graphics. Qt 6.5 hands out its own;
// Qt 6.4 has no public way to it, so the engine gets a connection of its own
// to the same compositor (it renders offscreen only and never shows on
// Qt's surfaces), kept for the life of the process as the engine is.
static wl_display *waylandDisplay()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto *wayland = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>())
        return wayland->display();
    return nullptr;
#else
    static wl_display *const own = wl_display_connect(nullptr);
    return own;
#endif
}

bool prepareEngineStartup()
{
    // Set before obs_startup: libobs ties its hot keys to the platform there
    // (libobs 29 set later looked for an X display and failed).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        wl_display *display = waylandDisplay();
        if (!display) {
            qCritical() << "The engine needs a Wayland display, and none could be reached";
            return false;
        }
        obs_set_nix_platform(OBS_NIX_PLATFORM_WAYLAND);
        obs_set_nix_platform_display(display);
        g_displayName.clear();
        qInfo() << "The engine uses the Wayland display";
        return true;
    }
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
    // Its X11 screen capture has no screen to read in a Wayland session.
    if (g_displayName.isEmpty()) {
        qWarning() << "No X display: the X11 monitor capture is not registered";
        return;
    }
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
