#pragma once

// Xlib displays the platform layer opens for itself.

#include <X11/Xlib.h>

namespace platform::xlib {

// Xlib ends the process (exit(1)) when a display's connection breaks, on
// whichever thread meets it first, before the program can finish what runs.
// A display opened here fails quietly instead once the I/O error handler of
// displayloss_x11.cpp is in place; the GUI thread then ends the program in order.
inline Display *openDisplay(const char *name)
{
    Display *display = XOpenDisplay(name);
    if (display)
        XSetIOErrorExitHandler(display, [](Display *, void *) {}, nullptr);
    return display;
}

} // namespace platform::xlib
