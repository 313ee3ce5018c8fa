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

// Calls handler once, on the GUI thread, when the connection to the display
// breaks under the running program (the X server went: a logout, a crash of
// the display, the end of the session it ran in). The toolkit would end the
// process right then with its static objects destroyed under the engine's
// threads; instead the handler runs, touching nothing on the display, and the
// process then ends at once with the code the handler returns, without
// static destructors. Where a program's desktop cannot go away under it
// (Windows: a logoff comes as a termination request) nothing is watched.
// Install once, after the application object; false on failure.
bool watchDisplayLoss(std::function<int()> handler);

} // namespace platform
