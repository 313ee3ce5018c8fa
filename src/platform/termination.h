#pragma once

#include <functional>

class QObject;

namespace platform {

// Calls handler from the event loop, on context's thread, whenever the system
// asks the process to end in a way the program can answer: SIGTERM (a logout,
// a shutdown), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went) on
// Unix; the console's close, logoff and shutdown events on Windows. The
// argument is the signal or event number. Install once; false on failure.
bool watchTerminationRequests(QObject *context, std::function<void(int)> handler);

} // namespace platform
