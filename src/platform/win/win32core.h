#pragma once

// The Win32 side of the platform layer without Qt: each function takes window
// handles, wide strings or message values, so these cores build with MinGW
// alone and run under Wine in the Windows check. The Qt-facing wrappers in the
// *_win.cpp files beside them convert and call in.

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::win32 {

// --- Single-instance hand-over ------------------------------------------------
bool isProcessAlive(DWORD pid);
bool windowBelongsToProcess(HWND window, DWORD pid);
// Lifts a window above all others without leaving it topmost, and without
// activating it (a background process may be refused the activation, never the lift).
bool liftWindow(HWND window);
// The flash of the hand-over: whole window, until it is in the foreground, three
// times at the cursor's blink rate.
FLASHWINFO instanceFlash(HWND window);
// Restores a minimised window, lifts it, activates it and flashes it. False if
// there is no such window.
bool activateInstanceWindow(HWND window);

// --- Crash dumps -----------------------------------------------------------------
// Everything the filter needs is prepared here, at install time: the process
// may be crashing with a corrupt heap (or its lock held) when the filter runs.
bool installCrashFilter(const wchar_t *folder);
// folder + "\crash_yyyy-MM-dd_HH-mm-ss.dmp" into out, without the heap; the
// length written, 0 (and out empty) when it does not fit.
std::size_t formatCrashDumpPath(wchar_t *out, std::size_t capacity, const wchar_t *folder, const SYSTEMTIME &time);
// Writes one minidump named after the local time into the installed folder.
bool writeCrashDump(EXCEPTION_POINTERS *exception);

// --- Main window ------------------------------------------------------------------
void addFramelessWindowStyles(HWND window);
// One message of the main window while a recording runs: a restore or maximise
// is refused, a position change never activates the window. True when the
// message was handled, with its answer in result.
bool filterRecordingMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

// --- Overlay windows --------------------------------------------------------------
inline constexpr COLORREF kLayeredColourKey = RGB(40, 40, 46);
// The display affinity asked for: WDA_EXCLUDEFROMCAPTURE (0x11), or WDA_NONE.
DWORD captureAffinity(bool excluded);
// Removes caption and frame, makes the window layered with alpha 0 and applies
// the frame change.
void makeLayeredWindow(HWND window);
// Whole-window alpha, clamped to 0..255.
bool setLayeredWindowAlpha(HWND window, int alpha);
// False where the system cannot exclude windows from capture (before Windows
// 10 2004, and Wine); the window then simply stays capturable.
bool setExcludedFromCapture(HWND window, bool excluded);

// --- Global hot keys ------------------------------------------------------------
// RegisterHotKey's MOD_* flags for the modifiers held with the key.
UINT hotkeyModifierFlags(bool shift, bool control, bool alt, bool win);
// Takes the key system-wide for this thread; ERROR_SUCCESS, or why not
// (ERROR_HOTKEY_ALREADY_REGISTERED: another program, or this one, holds it).
DWORD registerThreadHotkey(int id, UINT modifierFlags, UINT virtualKey);
bool unregisterThreadHotkey(int id);

// --- Files ----------------------------------------------------------------------------
// A name that can be a file of its own in a folder: no path, no character
// Windows refuses, no device name (CON, NUL, COM1, ... also with an
// extension), no dot or blank at its end.
bool isValidFileName(std::wstring_view name);
// Explorer's arguments that open the folder with the file selected. Explorer
// splits an unquoted "/select," argument at commas, so the path is quoted; a
// path cannot hold a quote on Windows, and one that does gives "".
std::wstring explorerSelectArguments(std::wstring_view nativePath);

// --- Window picker: the pointer and the window under it -------------------------------
enum class PointerEvent { Moved, LeftPressed, RightPressed, MiddlePressed };
// Called on the installing thread from its message loop, with the position in
// physical pixels; it must return at once (the system drops a slow hook).
using PointerCallback = void (*)(PointerEvent event, POINT at);
// One system-wide low-level mouse hook for the process, which never swallows
// input. 0 when installed, else the system's error code.
DWORD installPointerHook(PointerCallback callback);
bool removePointerHook();
bool pointerHookInstalled();

struct WindowAtPoint
{
    HWND window = nullptr; // null: none, or its frame could not be read
    RECT frame{};          // GetWindowRect: with the frame, physical pixels
    bool desktop = false;  // the desktop itself
};
// The window the system reports at a point: a child control inside a window
// is reported itself, not its top-level window.
WindowAtPoint windowAt(POINT at);
bool windowFrame(HWND window, RECT *frame);

} // namespace platform::win32
