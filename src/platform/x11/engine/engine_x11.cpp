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

void releaseFreedMemory()
{
    // glibc (2.36) keeps what a recording's many threads freed in their
    // arenas, in pieces it never returns by itself: over twelve short
    // recordings through the interface the RSS grew 4.8 MiB a recording (MP4)
    // and 10.2 (MP3), with this call after each 1.9 and 0.5 (bench/memory.sh).
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace platform
