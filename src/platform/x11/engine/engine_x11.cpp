#include "platform/engine.h"

#include "monitorcapture_x11.h"

#include "engine/obsheaders.h"
#include <obs-nix-platform.h>

#include <QDebug>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <malloc.h>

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
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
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

void prepareEngineMemory()
{
    // glibc (2.36) gives a thread that finds the arenas busy an arena of its
    // own, up to eight per core, and a recording starts a few dozen threads:
    // their leftovers, spread over many arenas, kept 1 to 3 MiB a recording
    // resident even with the trim below (bench/memory.sh, 15 cores); with two
    // arenas it was under 1.4. A limit the user set is left as it is.
#ifdef __GLIBC__
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX") && !mallopt(M_ARENA_MAX, 2))
        qWarning() << "The allocator's arena limit could not be set";
#endif
}

void releaseFreedMemory()
{
    // glibc keeps what a recording's threads freed, in pieces it does not
    // return by itself: over twelve short recordings through the interface the
    // RSS grew 4.8 to 6.6 MiB a recording (MP4) and 10 to 12.7 (MP3); with
    // this call after each, 1.4 to 1.9 and 0.5 to 2.2 (bench/memory.sh).
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace platform
