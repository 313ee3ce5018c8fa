#pragma once

// The one place where the program meets the operating system. Each function has
// one implementation per platform (platform/x11, platform/win), chosen by CMake;
// no other file includes a system header or tests Q_OS_*.

#include <QtGlobal>
#include <QString>

namespace platform {

// --- Console ---------------------------------------------------------------
// Lets a run started from a console write its stdout/stderr there.
void attachParentConsole();

// --- Single-instance hand-over ---------------------------------------------
qint64 currentProcessId();
// True while a process with this id exists.
bool isProcessAlive(qint64 pid);
// True if the native window exists and belongs to the process.
bool windowBelongsToProcess(quint64 window, qint64 pid);
// Restores the window if minimised, lifts it above the others without leaving
// it on top, activates it and asks for attention. False if no such window.
bool activateInstanceWindow(quint64 window);

// --- Crash dumps -----------------------------------------------------------
// Installs the fatal-error handler; dumps go to folder + "/crash_<time>.dmp".
bool installCrashHandler(const QString &folder);
// Writes one dump now; exceptionPointers is the Windows exception record or,
// elsewhere, the signal info (may be null).
bool writeCrashDump(void *exceptionPointers);

} // namespace platform
