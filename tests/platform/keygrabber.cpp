// Another X client for the hot-key tests: grabs one key on the root window
// with the given modifier mask, says whether the server allowed it, then
// reports every press of that key until it is ended.
//   keygrabber KEYSYM MODIFIERS

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

static bool refused = false;

static int onError(Display *, XErrorEvent *error)
{
    refused = error->error_code == BadAccess;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 3;
    XSetErrorHandler(onError);
    const KeyCode key = XKeysymToKeycode(dpy, XStringToKeysym(argv[1]));
    const unsigned modifiers = unsigned(std::strtoul(argv[2], nullptr, 0));
    XGrabKey(dpy, key, modifiers, DefaultRootWindow(dpy), True, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    std::printf(refused ? "refused\n" : "grabbed\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == KeyPress) {
            std::printf("press\n");
            std::fflush(stdout);
        }
    }
}
