#pragma once

// The one place where the program meets the operating system. Each function has
// one implementation per platform (platform/x11, platform/win), chosen by CMake;
// no other file includes a system header or tests Q_OS_*.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QWindow;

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

// --- Memory ------------------------------------------------------------------
// Sets the allocator up for the engine's many short-lived threads (encoders,
// writers, the finish work). First thing in main: before any thread exists.
void prepareAllocator();
// Gives back to the system the memory that a finished recording's threads
// freed but the allocator still holds.
void releaseFreedMemory();

// --- Crash dumps -----------------------------------------------------------
// Installs the fatal-error handler; dumps go to folder + "/crash_<time>.dmp".
bool installCrashHandler(const QString &folder);
// Writes one dump now; exceptionPointers is the Windows exception record or,
// elsewhere, the signal info (may be null).
bool writeCrashDump(void *exceptionPointers);

// --- Frameless windows -------------------------------------------------------
// Gives a window without a system frame the native behaviour a user expects of
// an ordinary window (minimise and restore from the taskbar, the system menu).
// Called once the window's native handle exists.
void prepareFramelessWindow(quint64 window);

// --- Main window while recording ---------------------------------------------
// One native message of the main window while a recording runs: a restore or
// maximise that the system asks for is refused (or undone where the platform
// cannot refuse it), and a position change never activates the window. The
// program's own state changes pass. True when the message was handled; result
// then holds the answer for the system.
bool filterRecordingWindowMessage(QWindow *window, const QByteArray &eventType, void *message, qintptr *result);

} // namespace platform

class QRegion;
class QWidget;

namespace platform {

// --- Overlay windows --------------------------------------------------------
// Turns a frameless tool window into one whose whole-window alpha can be set
// (a layered window on Windows; on X11 the compositor's window opacity).
// Call before the window is first shown. Returns how far to move the window
// vertically on that first show to keep its picture where it was meant to be
// (removing the Win32 caption shifts the client area; elsewhere 0).
int prepareLayeredWindow(QWidget *window);
// Whole-window alpha, 0 to 255, colour key RGB(40, 40, 46) where keys exist.
void setLayeredWindowAlpha(QWidget *window, int alpha);

// --- Windows that let clicks through ------------------------------------------
// Only `region` (window coordinates) takes the mouse; elsewhere clicks reach
// the windows below while the window itself stays whole on the screen. A mask
// (the window's outline) would do it too, but a compositor that ignores
// outlines (xcompmgr 1.1.8) then shows the stale pixels of the window's pixmap
// outside it. False where the system has no such input shape: callers mask.
bool setInputRegion(QWidget *window, const QRegion &region);

// Whether a compositor blends the desktop's windows (on Windows, always).
bool compositorRuns();

// --- Capture exclusion ------------------------------------------------------
// Keeps a window out of screen capture (platform/capture.h grabs without it).
// False where the system cannot: callers then hide the window where it matters.
bool setExcludedFromCapture(QWidget *window, bool excluded);

} // namespace platform

namespace platform {

// Keeps the toolkit's idea of where top-level windows are in step with the
// window system. Call once after the application object exists.
void installWindowGeometryWatch();

} // namespace platform
