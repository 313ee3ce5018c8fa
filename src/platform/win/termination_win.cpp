#include "platform/termination.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <windows.h>

namespace platform {

namespace {

QPointer<QObject> g_context;
std::function<void(int)> g_handler;

// Runs on a thread the system creates; the work is queued to the event loop,
// and the system is given the few seconds it allows before it ends the process.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT
        && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    QObject *context = g_context.data();
    if (!context)
        return FALSE;
    QMetaObject::invokeMethod(context, [event] { g_handler(int(event)); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(4500);
    return TRUE;
}

} // namespace

bool watchTerminationRequests(QObject *context, std::function<void(int)> handler)
{
    if (g_context)
        return false;
    g_context = context;
    g_handler = std::move(handler);
    return SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

bool watchDisplayLoss(std::function<int()>)
{
    // A Win32 program's desktop does not go away under it: a logoff or a
    // shutdown arrives as a console or session event, handled above.
    return true;
}

} // namespace platform
