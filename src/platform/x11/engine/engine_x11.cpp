#include "platform/engine.h"

#include "monitorcapture_x11.h"

#include "engine/obsheaders.h"
#include <obs-nix-platform.h>

#include <QDebug>
#include <QGuiApplication>

#include <X11/Xlib.h>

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

} // namespace platform
