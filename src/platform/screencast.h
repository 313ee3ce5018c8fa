#pragma once

// Where the screen may only be read through the desktop's portal (a Wayland
// session), what that changes for the rest of the program.

#include <QString>

#include <functional>

namespace platform {

// True in a Wayland session: the screen is read through the ScreenCast portal
// and PipeWire, and the program cannot place its own windows.
bool isPortalSession();

// True where the portal offers a single window as a source (GNOME, KDE); the
// wlroots desktops offer monitors only.
bool portalWindowSourceAvailable();

// Where the portal's restore token is kept between runs, so the user approves
// the screen cast once. Set once at start-up; unset, nothing is kept.
void setScreenCastTokenStore(std::function<QString()> read, std::function<void(const QString &)> write);

} // namespace platform
