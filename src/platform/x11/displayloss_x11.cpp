#include "platform/termination.h"
#include "platform/x11/xcb_util.h"

#include <QCoreApplication>
#include <QThread>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

// Prepared at install time: the handler runs while the process is ending.
xcb_connection_t *g_connection = nullptr;
QThread *g_guiThread = nullptr;
QtMessageHandler g_previous = nullptr;
std::function<int()> g_handler;
bool g_handling = false;

// Qt 6.4's xcb plugin says "The X11 connection broke (error N). Did the X11
// server die?" and then calls exit(1) from inside the event loop. exit()
// destroys static objects while the engine's threads still run (a SIGSEGV
// at a logout).
bool announcesExit(const QString &message)
{
    return message.contains(QLatin1String("Did the X11 server die?"));
}

// Xlib's default I/O error handlers end the process with exit(1) on whichever
// thread met the broken connection (Qt's handler too: it only adds a message
// before Xlib's default one); the direct capture's XShmGetImage met it first.
// Returning from both instead makes that call, and every later one on the
// display, fail quietly; the GUI thread then sees the broken connection.
int onIOError(Display *)
{
    return 0;
}

void onIOErrorExit(Display *, void *)
{
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg || xcb_connection_has_error(g_connection) == 0)
        return;
    if (QThread::currentThread() != g_guiThread)
        return;
    if (g_handling) {
        // The handler's own work met the broken connection in an event loop:
        // returning would let Qt's exit(1) run.
        if (announcesExit(message)) {
            std::fputs("The display went while the program was ending; ending at once\n", stderr);
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return;
    }
    g_handling = true;
    const int code = g_handler();
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

bool watchDisplayLoss(std::function<int()> handler)
{
    if (g_handler || !handler)
        return false;
    xcb_connection_t *c = xcb::connection();
    if (!c)
        return true; // not on X11 (an offscreen run): no display to lose
    g_connection = c;
    g_guiThread = QCoreApplication::instance()->thread();
    g_handler = std::move(handler);
    // Qt's display here; those the capture opens itself in xlib::openDisplay.
    XSetIOErrorHandler(onIOError);
    if (Display *display = xcb::x11Application()->display())
        XSetIOErrorExitHandler(display, onIOErrorExit, nullptr);
    // Qt hands back its default handler when none was installed.
    g_previous = qInstallMessageHandler(onMessage);
    return true;
}

} // namespace platform
