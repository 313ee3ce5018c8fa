// The Win32 cores of the platform layer, without Qt: real windows, a real child
// process that crashes, real files. Runs on Windows and, in scripts/wincheck,
// under Wine. Prints one line per failed check and "N passed, N failed" last.

#include "platform/win/win32core.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

using namespace platform::win32;

namespace {

int g_passed = 0;
int g_failed = 0;

void check(bool ok, const char *what, const std::wstring &detail = {})
{
    if (ok) {
        ++g_passed;
        return;
    }
    ++g_failed;
    std::printf("FAIL %s %ls\n", what, detail.c_str());
}

// The hot key ids that reached this thread's queue.
std::vector<int> g_hotkeys;

// Lets the window system deliver what the calls above queued.
void pump(DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_HOTKEY && !msg.hwnd)
                g_hotkeys.push_back(int(msg.wParam));
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount64() < end);
}

template<typename Condition>
bool waitFor(Condition condition, DWORD milliseconds = 3000)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        pump(20);
    }
    return true;
}

// The main window's procedure while a recording runs: the filter first.
bool g_recording = false;
// What the windows received: caption (de)activations of g_traced, presses, keys.
HWND g_traced = nullptr;
std::vector<WPARAM> g_ncActivations;
int g_leftDowns = 0;
int g_f9Downs = 0;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCACTIVATE && window == g_traced)
        g_ncActivations.push_back(wParam);
    if (message == WM_LBUTTONDOWN)
        ++g_leftDowns;
    if (message == WM_KEYDOWN && wParam == VK_F9)
        ++g_f9Downs;
    LRESULT result = 0;
    if (g_recording && filterRecordingMessage(message, wParam, lParam, &result))
        return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createWindow(const wchar_t *title, DWORD style = WS_OVERLAPPEDWINDOW, DWORD exStyle = 0)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"NorvelCoreTest";
        registered = RegisterClassW(&windowClass) != 0;
    }
    HWND window = CreateWindowExW(exStyle, L"NorvelCoreTest", title, style, 100, 100, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    pump(100);
    return window;
}

// True if upper is above lower in the z-order of top-level windows.
bool isAbove(HWND upper, HWND lower)
{
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == upper)
            return true;
        if (w == lower)
            return false;
    }
    return false;
}

bool isTopmost(HWND window)
{
    return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Puts cover above window and makes it the active one.
bool coverWith(HWND cover, HWND window)
{
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(cover);
    return waitFor([&] { return GetForegroundWindow() == cover && isAbove(cover, window); });
}

void testInstanceHandOver()
{
    HWND first = createWindow(L"first instance");
    HWND cover = createWindow(L"another program");
    check(coverWith(cover, first), "hand-over: the later window starts on top and active");

    // The lift alone, apart from the activation: above, not topmost, not activated.
    check(liftWindow(first), "hand-over: the lift is done");
    check(waitFor([&] { return isAbove(first, cover); }), "hand-over: the lift puts it above the other window");
    pump(100);
    check(GetForegroundWindow() == cover, "hand-over: the lift alone does not activate");
    check(!isTopmost(first), "hand-over: the lift does not leave it topmost");

    const FLASHWINFO flash = instanceFlash(first);
    check(flash.cbSize == sizeof flash && flash.hwnd == first && flash.dwFlags == (FLASHW_ALL | FLASHW_TIMERNOFG)
              && flash.uCount == 3 && flash.dwTimeout == 0,
          "hand-over: flashes the whole window 3 times at the blink rate until it is in front");

    // A window behind another one, not minimised: the activation is the hand-over's own.
    check(coverWith(cover, first), "hand-over: covered again");
    g_traced = first;
    g_ncActivations.clear();
    check(activateInstanceWindow(first), "hand-over: an existing window is activated");
    const std::vector<WPARAM> caption = g_ncActivations;
    g_traced = nullptr;
    check(waitFor([&] { return GetForegroundWindow() == first; }), "hand-over: it is the foreground window");
    check(waitFor([&] { return isAbove(first, cover); }), "hand-over: it is lifted above the other window");
    check(!isTopmost(first), "hand-over: it is not left topmost");
    // Wine shows the flash as a caption toggle: an inactive caption after the activation.
    bool activated = false, flashed = false;
    for (WPARAM active : caption) {
        activated = activated || active;
        flashed = flashed || (activated && !active);
    }
    check(flashed, "hand-over: the window is flashed after its activation",
          std::to_wstring(caption.size()) + L" caption changes");

    check(coverWith(cover, first), "hand-over: covered once more");
    ShowWindow(first, SW_MINIMIZE);
    check(waitFor([&] { return IsIconic(first) != FALSE; }), "hand-over: the window is minimised");
    check(activateInstanceWindow(first), "hand-over: a minimised window is activated");
    check(waitFor([&] { return !IsIconic(first); }), "hand-over: the minimised window is restored");
    check(waitFor([&] { return isAbove(first, cover) && GetForegroundWindow() == first; }),
          "hand-over: the restored window is in front and active");

    check(windowBelongsToProcess(first, GetCurrentProcessId()), "hand-over: the window is this process's");
    check(!windowBelongsToProcess(first, GetCurrentProcessId() + 4), "hand-over: not another process's");
    DestroyWindow(cover);
    DestroyWindow(first);
    pump(50);
    check(!liftWindow(first), "hand-over: a destroyed window is not lifted");
    check(!activateInstanceWindow(first), "hand-over: a destroyed window is refused");
    check(!activateInstanceWindow(nullptr), "hand-over: a null window is refused");
    check(!windowBelongsToProcess(first, GetCurrentProcessId()), "hand-over: a destroyed window belongs to nobody");
    check(isProcessAlive(GetCurrentProcessId()), "hand-over: this process is alive");
}

// The slot the next handle gets: the lowest free one (Wine) or the last freed
// one (Windows); either way a leaked handle moves it.
HANDLE nextHandleSlot()
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(event);
    return event;
}

// A child that waits, created with a security descriptor that lets nobody open it.
bool startClosedChild(PROCESS_INFORMATION *child)
{
    ACL acl;
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeAcl(&acl, sizeof acl, ACL_REVISION) || !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION)
        || !SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(nullptr, command.data(), &attributes, nullptr, FALSE, 0, nullptr, nullptr, &startup, child);
}

void testProcessState()
{
    PROCESS_INFORMATION closed{};
    check(startClosedChild(&closed), "process: a child nobody may open starts");
    if (closed.hProcess) {
        HANDLE opened = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, closed.dwProcessId);
        const DWORD error = GetLastError();
        if (opened) {
            CloseHandle(opened);
            std::printf("note: this system let a closed process be opened; its access denial is not checked\n");
        } else {
            check(error == ERROR_ACCESS_DENIED, "process: the closed child refuses to be opened", std::to_wstring(error));
            check(isProcessAlive(closed.dwProcessId), "process: a process that refuses access is alive");
        }
    }

    const HANDLE slot = nextHandleSlot();
    for (int i = 0; i < 20; ++i) {
        isProcessAlive(GetCurrentProcessId());
        if (closed.hProcess)
            isProcessAlive(closed.dwProcessId);
    }
    check(nextHandleSlot() == slot, "process: asking whether a process lives leaks no handle");

    if (closed.hProcess) {
        TerminateProcess(closed.hProcess, 0);
        WaitForSingleObject(closed.hProcess, 10000);
        const DWORD pid = closed.dwProcessId;
        CloseHandle(closed.hThread);
        CloseHandle(closed.hProcess);
        check(waitFor([&] { return !isProcessAlive(pid); }), "process: the ended child is not alive");
    }
}

void testLayeredWindow()
{
    HWND window = createWindow(L"toolbar", WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME);
    makeLayeredWindow(window);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    check((style & 0xCF0000) == 0, "layered: caption, menu, frame and boxes removed");
    check((exStyle & 0x20301) == 0, "layered: edges removed");
    check((exStyle & WS_EX_LAYERED) != 0, "layered: the window is layered");
    // The frame change applied: the whole window is client area now.
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    check(client.right == outer.right - outer.left && client.bottom == outer.bottom - outer.top,
          "layered: the frame is gone from the window's area too",
          std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom));

    COLORREF key = 0;
    BYTE alpha = 1;
    DWORD flags = 0;
    check(GetLayeredWindowAttributes(window, &key, &alpha, &flags) && alpha == 0 && flags == LWA_ALPHA,
          "layered: starts fully transparent with alpha only");

    const int cases[][2] = {{128, 128}, {230, 230}, {255, 255}, {300, 255}, {-5, 0}, {0, 0}};
    for (const auto &c : cases) {
        const bool set = setLayeredWindowAlpha(window, c[0]);
        const bool read = GetLayeredWindowAttributes(window, &key, &alpha, &flags);
        check(set && read && alpha == c[1] && flags == LWA_ALPHA && key == kLayeredColourKey,
              "layered: alpha set and clamped", std::to_wstring(c[0]) + L" gave " + std::to_wstring(alpha));
    }

    check(captureAffinity(true) == 0x11 && captureAffinity(false) == 0,
          "capture: excluded from every capture (0x11), not blacked out (WDA_MONITOR), or none");
    // The system may refuse the exclusion (Wine 8 and Windows before 10 2004
    // do): then the window stays as it was and capturable.
    if (setExcludedFromCapture(window, true)) {
        DWORD affinity = 0;
        check(GetWindowDisplayAffinity(window, &affinity) && affinity == 0x11, "capture: excluded");
        check(setExcludedFromCapture(window, false), "capture: included again");
    } else {
        std::printf("note: this system refuses capture exclusion (error %lu); the window stays capturable\n",
                    GetLastError());
        check(IsWindow(window) && IsWindowVisible(window) && GetWindowLongW(window, GWL_STYLE) == style
                  && GetWindowLongW(window, GWL_EXSTYLE) == exStyle,
              "capture: a refused exclusion leaves the window as it was");
    }
    DestroyWindow(window);
}

void testRecordingMessages()
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        bool handled;
    };
    const Case cases[] = {
        {WM_SYSCOMMAND, SC_RESTORE, true},
        {WM_SYSCOMMAND, SC_MAXIMIZE, true},
        {WM_SYSCOMMAND, SC_MAXIMIZE | 0x2, true}, // double click on the caption
        {WM_SYSCOMMAND, 0x1F120, true},          // only the low 16 bits count
        {WM_SYSCOMMAND, SC_MINIMIZE, false},
        {WM_SYSCOMMAND, SC_CLOSE, false},
        {WM_SYSCOMMAND, SC_MOVE, false},
        {WM_SIZE, SC_RESTORE, false},
        {WM_ACTIVATE, WA_ACTIVE, false},
    };
    for (const Case &c : cases) {
        LRESULT result = 7;
        const bool handled = filterRecordingMessage(c.message, c.wParam, 0, &result);
        check(handled == c.handled && (!handled || result == 0), "message filter: decision",
              std::to_wstring(c.message) + L"/" + std::to_wstring(c.wParam));
    }
    WINDOWPOS position{};
    position.flags = SWP_NOSIZE | SWP_NOZORDER;
    LRESULT result = 7;
    check(filterRecordingMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position), &result) && result == 0
              && position.flags == (SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE),
          "message filter: a position change never activates");

    // A frameless (popup) main window keeps the taskbar's minimise and the system menu.
    HWND frameless = createWindow(L"frameless", WS_POPUP);
    addFramelessWindowStyles(frameless);
    const LONG style = GetWindowLongW(frameless, GWL_STYLE);
    check((style & (WS_SYSMENU | WS_MINIMIZEBOX)) == (WS_SYSMENU | WS_MINIMIZEBOX) && (style & WS_CAPTION) != WS_CAPTION,
          "frameless: system menu and minimise box without a caption");
    DestroyWindow(frameless);

    // The same filter in a real window's procedure.
    HWND window = createWindow(L"main window");
    ShowWindow(window, SW_MINIMIZE);
    waitFor([&] { return IsIconic(window) != FALSE; });
    g_recording = true;
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    pump(200);
    check(IsIconic(window) != FALSE, "message filter: a restore is refused while recording");
    g_recording = false;
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    check(waitFor([&] { return !IsIconic(window); }), "message filter: a restore passes afterwards");
    DestroyWindow(window);
}

// Input as a person gives it: through the system's input queue.
void sendMouse(DWORD flags, POINT at = {})
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        // Normalised to 0..65535, aimed at the pixel's centre.
        input.mi.dx = LONG((at.x * 65536LL + 32768) / GetSystemMetrics(SM_CXSCREEN));
        input.mi.dy = LONG((at.y * 65536LL + 32768) / GetSystemMetrics(SM_CYSCREEN));
    }
    SendInput(1, &input, sizeof input);
}

void sendKeys(const std::vector<WORD> &keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.end(); key != keys.begin();) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *--key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

struct PointerReport
{
    PointerEvent event;
    POINT at;
};
std::vector<PointerReport> g_pointer;

void recordPointer(PointerEvent event, POINT at)
{
    g_pointer.push_back({event, at});
}

int reportsOf(PointerEvent event, POINT at)
{
    int count = 0;
    for (const PointerReport &report : g_pointer)
        count += report.event == event && report.at.x == at.x && report.at.y == at.y;
    return count;
}

void testPointerHook()
{
    HWND window = createWindow(L"under the pointer");
    SetForegroundWindow(window);
    check(installPointerHook(recordPointer) == 0 && pointerHookInstalled(), "pointer: the hook is installed");
    check(installPointerHook(recordPointer) == ERROR_ALREADY_EXISTS, "pointer: one hook for the process");

    RECT frame{};
    GetWindowRect(window, &frame);
    const POINT at{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2 + 20};
    g_pointer.clear();
    g_leftDowns = 0;
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
    check(waitFor([&] { return reportsOf(PointerEvent::Moved, at) > 0; }), "pointer: a move is reported at its place",
          std::to_wstring(at.x) + L"," + std::to_wstring(at.y));
    const struct
    {
        DWORD down, up;
        PointerEvent event;
        const wchar_t *name;
    } buttons[] = {
        {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, PointerEvent::LeftPressed, L"left"},
        {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, PointerEvent::RightPressed, L"right"},
        {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, PointerEvent::MiddlePressed, L"middle"},
    };
    for (const auto &button : buttons) {
        sendMouse(button.down);
        check(waitFor([&] { return reportsOf(button.event, at) > 0; }), "pointer: a press is reported while the button is down",
              button.name);
        sendMouse(button.up);
        pump(100);
        check(reportsOf(button.event, at) == 1, "pointer: one report a press, none for the release", button.name);
    }
    check(g_leftDowns == 1, "pointer: the press reaches the window under the pointer as well",
          std::to_wstring(g_leftDowns));

    check(removePointerHook() && !pointerHookInstalled(), "pointer: the hook is removed");
    g_pointer.clear();
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {at.x - 30, at.y - 30});
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    sendMouse(MOUSEEVENTF_LEFTUP);
    pump(300);
    check(g_pointer.empty(), "pointer: nothing is reported once removed");
    check(!removePointerHook(), "pointer: a second removal is refused");
    // A hook left in the system would report each event once more.
    check(installPointerHook(recordPointer) == 0, "pointer: installed again after removal");
    const POINT again{at.x + 17, at.y + 11};
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, again);
    waitFor([&] { return reportsOf(PointerEvent::Moved, again) > 0; });
    pump(200);
    check(reportsOf(PointerEvent::Moved, again) == 1, "pointer: installed again, each move is reported once",
          std::to_wstring(reportsOf(PointerEvent::Moved, again)));
    check(removePointerHook(), "pointer: removed again");
    DestroyWindow(window);
}

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::wstring rectText(const RECT &r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"-" + std::to_wstring(r.right) + L","
        + std::to_wstring(r.bottom);
}

void testWindowAtPoint()
{
    HWND window = createWindow(L"picked window");
    MoveWindow(window, 200, 150, 400, 300, TRUE);
    HWND button = CreateWindowExW(0, L"BUTTON", L"a button", WS_CHILD | WS_VISIBLE, 20, 30, 120, 40, window, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    pump(200);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);

    const WindowAtPoint inside = windowAt({origin.x + 250, origin.y + 150});
    check(inside.window == window && sameRect(inside.frame, {200, 150, 600, 450}) && !inside.desktop,
          "window at a point: the window with its frame", rectText(inside.frame));
    const WindowAtPoint child = windowAt({origin.x + 25, origin.y + 35});
    check(child.window == button && sameRect(child.frame, {origin.x + 20, origin.y + 30, origin.x + 140, origin.y + 70}),
          "window at a point: a control inside a window is itself", rectText(child.frame));
    const WindowAtPoint corner = windowAt({origin.x + 139, origin.y + 69});
    const WindowAtPoint past = windowAt({origin.x + 140, origin.y + 70});
    check(corner.window == button && past.window == window, "window at a point: the control's last pixel and past it");
    const WindowAtPoint bare = windowAt({GetSystemMetrics(SM_CXSCREEN) - 3, GetSystemMetrics(SM_CYSCREEN) - 3});
    check(bare.window && bare.desktop, "window at a point: the bare desktop", rectText(bare.frame));

    RECT frame{};
    check(windowFrame(window, &frame) && sameRect(frame, {200, 150, 600, 450}), "window frame: as it is now");
    DestroyWindow(window);
    pump(50);
    check(!windowFrame(window, &frame) && !windowFrame(nullptr, &frame), "window frame: none once the window is gone");
    check(windowAt({origin.x + 250, origin.y + 150}).window != window, "window at a point: a destroyed window is not found");
}

void testHotkeys()
{
    HWND focused = createWindow(L"focused program");
    SetForegroundWindow(focused);
    SetFocus(focused);
    waitFor([&] { return GetForegroundWindow() == focused; });
    // Wine 8 repeats WM_HOTKEY for a key held down even with MOD_NOREPEAT, so
    // the flag is checked here only.
    const UINT none = hotkeyModifierFlags(false, false, false, false);
    check(none == MOD_NOREPEAT && hotkeyModifierFlags(true, true, true, true) == (MOD_NOREPEAT | MOD_SHIFT | MOD_CONTROL | MOD_ALT | MOD_WIN)
              && hotkeyModifierFlags(false, true, false, false) == (MOD_NOREPEAT | MOD_CONTROL),
          "hot key: the modifiers' flags, never repeating");
    check(registerThreadHotkey(1, none, VK_F9) == 0, "hot key: F9 is registered");
    check(registerThreadHotkey(2, hotkeyModifierFlags(true, true, false, false), 'H') == 0,
          "hot key: Ctrl+Shift+H is registered");
    const DWORD taken = registerThreadHotkey(3, none, VK_F9);
    check(taken == ERROR_HOTKEY_ALREADY_REGISTERED, "hot key: a key already held is refused with 1409",
          std::to_wstring(taken));

    const struct
    {
        std::vector<WORD> keys;
        std::vector<int> delivered;
        const wchar_t *name;
    } presses[] = {
        {{VK_F9}, {1}, L"F9"},
        {{VK_CONTROL, VK_SHIFT, 'H'}, {2}, L"Ctrl+Shift+H"},
        {{'H'}, {}, L"H alone"},
        {{VK_CONTROL, 'H'}, {}, L"Ctrl+H"},
        {{VK_CONTROL, VK_F9}, {}, L"Ctrl+F9"},
    };
    g_f9Downs = 0;
    for (const auto &press : presses) {
        g_hotkeys.clear();
        sendKeys(press.keys);
        if (!press.delivered.empty())
            waitFor([&] { return !g_hotkeys.empty(); });
        pump(150);
        check(g_hotkeys == press.delivered, "hot key: delivered only for its own combination", press.name);
    }
    check(g_f9Downs == 1, "hot key: the focused program gets F9 only with other modifiers",
          std::to_wstring(g_f9Downs));
    check(unregisterThreadHotkey(1), "hot key: F9 is released");
    check(!unregisterThreadHotkey(1), "hot key: a second release is refused");
    g_hotkeys.clear();
    g_f9Downs = 0;
    sendKeys({VK_F9});
    check(waitFor([&] { return g_f9Downs == 1; }), "hot key: a released F9 reaches the focused program again");
    check(g_hotkeys.empty(), "hot key: a released F9 is not delivered");
    check(registerThreadHotkey(3, none, VK_F9) == 0, "hot key: a released key can be taken again");
    check(unregisterThreadHotkey(3) && unregisterThreadHotkey(2), "hot key: all released");
    DestroyWindow(focused);
}

std::wstring temporaryFolder(const wchar_t *name)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::vector<std::wstring> filesIn(const std::wstring &folder, const wchar_t *pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void removeFolder(const std::wstring &folder)
{
    for (const std::wstring &name : filesIn(folder, L"*"))
        DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
}

void testFileNames()
{
    const wchar_t *valid[] = {L"take one", L"Recording_2026_12_18_10-00-00", L"a.b", L".hidden", L"CONSOLE",
                              L"COM10", L"LPT", L"my.nul", L"nul_file", L"\u00e9t\u00e9 (2)", L"a,b"};
    const wchar_t *invalid[] = {L"", L"CON", L"con", L"NUL.mp4", L"nul .mp4", L"Aux.tar.gz", L"PRN", L"COM1",
                                L"lpt9.txt", L"COM0", L"COM\u00b9", L"CONOUT$", L"name.", L"name ", L".", L"..",
                                L"a/b", L"a\\b", L"a:b", L"a*b", L"a?b", L"a\"b", L"a<b", L"a>b", L"a|b", L"tab\t"};
    // Every name accepted really becomes a file of that name in the folder.
    const std::wstring folder = temporaryFolder(L"norvel-names");
    for (const wchar_t *name : valid) {
        check(isValidFileName(name), "file name: accepted", name);
        const std::wstring file = std::wstring(name) + L".mp4";
        HANDLE handle = CreateFileW((folder + L"\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool created = handle != INVALID_HANDLE_VALUE;
        if (created)
            CloseHandle(handle);
        const std::vector<std::wstring> found = filesIn(folder, file.c_str());
        check(created && found.size() == 1 && found[0] == file, "file name: stored under its own name", name);
    }
    removeFolder(folder);
    for (const wchar_t *name : invalid)
        check(!isValidFileName(name), "file name: refused", name);

    const struct
    {
        const wchar_t *path;
        const wchar_t *arguments;
    } explorer[] = {
        {L"C:\\Videos\\a,b.mp4", L"/select,\"C:\\Videos\\a,b.mp4\""},
        {L"C:\\My Videos\\take one.mp4", L"/select,\"C:\\My Videos\\take one.mp4\""},
        {L"\\\\server\\share\\x.gif", L"/select,\"\\\\server\\share\\x.gif\""},
        {L"C:\\a\"b.mp4", L""},
        {L"", L""},
    };
    for (const auto &c : explorer)
        check(explorerSelectArguments(c.path) == c.arguments, "show in folder: explorer's arguments", c.path);
}

void testCrashDumpPath()
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDay = 8;
    time.wHour = 9;
    time.wMinute = 7;
    time.wSecond = 3;
    const std::wstring expected = L"C:\\logs\\crash_2026-12-08_09-07-03.dmp";
    wchar_t out[64];
    check(formatCrashDumpPath(out, 64, L"C:\\logs", time) == expected.size() && out == expected,
          "crash: dump path", out);
    check(formatCrashDumpPath(out, expected.size() + 1, L"C:\\logs", time) == expected.size(),
          "crash: a buffer of exactly the length fits");
    check(formatCrashDumpPath(out, expected.size(), L"C:\\logs", time) == 0 && out[0] == L'\0',
          "crash: a buffer too small gives nothing");
    check(!installCrashFilter(L""), "crash: no folder, no filter");
}

// The child: installs the filter and dies of an access violation.
int crashChild(const wchar_t *folder)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (!installCrashFilter(folder))
        return 2;
    *static_cast<volatile int *>(nullptr) = 1;
    return 3;
}

// Started by the system's crash handling (AeDebug) with the crashed process's
// id and an event to set: tells the test it ran and lets the process end.
std::wstring debuggerEventName(DWORD crashedPid)
{
    return L"NorvelCoreTestDebugger-" + std::to_wstring(crashedPid);
}

int debuggerChild(const wchar_t *crashedPid, const wchar_t *eventHandle)
{
    HANDLE ran = OpenEventW(EVENT_MODIFY_STATE, FALSE, debuggerEventName(std::wcstoul(crashedPid, nullptr, 10)).c_str());
    if (ran) {
        SetEvent(ran);
        CloseHandle(ran);
    }
    SetEvent(reinterpret_cast<HANDLE>(std::wcstoull(eventHandle, nullptr, 10)));
    return 0;
}

const wchar_t kAeDebug[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

// The system's post-mortem debugger set to this program for the crash test,
// and put back afterwards. False where the key may not be written.
class CrashDebugger
{
public:
    CrashDebugger()
    {
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAeDebug, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
            != ERROR_SUCCESS) {
            key = nullptr;
            return;
        }
        hadDebugger = read(L"Debugger", &debugger);
        hadAuto = read(L"Auto", &automatic);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        installed = write(L"Debugger", L"\"" + std::wstring(self) + L"\" --debugger %ld %ld") && write(L"Auto", L"1");
    }
    ~CrashDebugger()
    {
        if (!key)
            return;
        hadDebugger ? write(L"Debugger", debugger) : RegDeleteValueW(key, L"Debugger");
        hadAuto ? write(L"Auto", automatic) : RegDeleteValueW(key, L"Auto");
        RegCloseKey(key);
    }
    bool installed = false;

private:
    bool read(const wchar_t *name, std::wstring *value)
    {
        wchar_t buffer[1024] = {};
        DWORD size = sizeof buffer - sizeof *buffer;
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS)
            return false;
        *value = buffer;
        return true;
    }
    bool write(const wchar_t *name, const std::wstring &value)
    {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                              DWORD((value.size() + 1) * sizeof(wchar_t)))
            == ERROR_SUCCESS;
    }
    HKEY key = nullptr;
    std::wstring debugger, automatic;
    bool hadDebugger = false, hadAuto = false;
};

SYSTEMTIME plusSeconds(const SYSTEMTIME &time, int seconds)
{
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER value{{file.dwLowDateTime, file.dwHighDateTime}};
    value.QuadPart += ULONGLONG(seconds) * 10000000;
    file = {value.LowPart, value.HighPart};
    SYSTEMTIME result;
    FileTimeToSystemTime(&file, &result);
    return result;
}

// The exception stream of a minidump: the thread and the code it names.
bool readExceptionStream(HANDLE file, ULONG32 *threadId, ULONG32 *code)
{
    unsigned char header[32];
    DWORD read = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(file, header, sizeof header, &read, nullptr) || read != sizeof header)
        return false;
    ULONG32 streams = 0, directory = 0;
    std::memcpy(&streams, header + 8, 4);
    std::memcpy(&directory, header + 12, 4);
    for (ULONG32 i = 0; i < streams; ++i) {
        unsigned char entry[12]; // type, size, offset
        SetFilePointer(file, LONG(directory + i * 12), nullptr, FILE_BEGIN);
        if (!ReadFile(file, entry, sizeof entry, &read, nullptr) || read != sizeof entry)
            return false;
        ULONG32 type = 0, offset = 0;
        std::memcpy(&type, entry, 4);
        std::memcpy(&offset, entry + 8, 4);
        if (type != 6) // ExceptionStream
            continue;
        unsigned char stream[12]; // thread id, alignment, exception code
        SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN);
        if (!ReadFile(file, stream, sizeof stream, &read, nullptr) || read != sizeof stream)
            return false;
        std::memcpy(threadId, stream, 4);
        std::memcpy(code, stream + 8, 4);
        return true;
    }
    return false;
}

void testCrashInChild()
{
    const std::wstring folder = temporaryFolder(L"norvel-crash");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --crash \"" + folder + L"\"";
    SYSTEMTIME before;
    GetLocalTime(&before);
    // Another program (a crash reporter, a file manager's preview) holds the
    // dump's name open for reading while the dump is written: every name of
    // the next minute is taken so.
    std::vector<HANDLE> readers;
    for (int second = 0; second < 60; ++second) {
        wchar_t name[MAX_PATH];
        formatCrashDumpPath(name, MAX_PATH, folder.c_str(), plusSeconds(before, second));
        readers.push_back(CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    CrashDebugger debugger;
    if (!debugger.installed)
        std::printf("note: the system's crash debugger cannot be set here; the handling after the filter is not checked\n");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &child);
    check(started, "crash: the child starts");
    HANDLE debuggerRan = started ? CreateEventW(nullptr, TRUE, FALSE, debuggerEventName(child.dwProcessId).c_str()) : nullptr;
    if (started)
        ResumeThread(child.hThread);
    if (!started) {
        for (HANDLE reader : readers)
            CloseHandle(reader);
        removeFolder(folder);
        return;
    }
    const bool ended = WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0;
    SYSTEMTIME after;
    GetLocalTime(&after);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    check(ended && code == EXCEPTION_ACCESS_VIOLATION, "crash: the child dies of its access violation",
          std::to_wstring(code));
    if (debugger.installed)
        check(WaitForSingleObject(debuggerRan, 0) == WAIT_OBJECT_0,
              "crash: the system's own crash handling goes on after the dump (its debugger ran)");
    CloseHandle(debuggerRan);
    check(!isProcessAlive(child.dwProcessId), "crash: the ended child is not alive");
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);

    // The dump is the one name written to, read through the reader's handle.
    int written = 0;
    HANDLE dump = nullptr;
    for (HANDLE reader : readers) {
        LARGE_INTEGER size{};
        if (reader != INVALID_HANDLE_VALUE && GetFileSizeEx(reader, &size) && size.QuadPart > 0) {
            ++written;
            dump = reader;
        }
    }
    check(written == 1, "crash: exactly one dump, written while another program reads its name",
          std::to_wstring(written));
    if (written == 1) {
        unsigned char header[32] = {};
        DWORD read = 0;
        SetFilePointer(dump, 0, nullptr, FILE_BEGIN);
        ReadFile(dump, header, sizeof header, &read, nullptr);
        ULONG64 type = 0;
        std::memcpy(&type, header + 24, sizeof type); // MINIDUMP_HEADER.Flags
        check(read == sizeof header && std::memcmp(header, "MDMP", 4) == 0, "crash: the file is a minidump");
        check(type == 0x1027, "crash: of type 0x1027", std::to_wstring(type));
        ULONG32 thread = 0, exception = 0;
        check(readExceptionStream(dump, &thread, &exception), "crash: the dump holds the exception");
        check(thread == child.dwThreadId, "crash: the exception's thread is the one that crashed",
              std::to_wstring(thread) + L" for " + std::to_wstring(child.dwThreadId));
        check(exception == EXCEPTION_ACCESS_VIOLATION, "crash: with the exception's code", std::to_wstring(exception));
    }
    for (HANDLE reader : readers)
        CloseHandle(reader);

    const std::vector<std::wstring> dumps = filesIn(folder, L"crash_*.dmp");
    std::wstring named;
    for (const std::wstring &name : dumps) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExW((folder + L"\\" + name).c_str(), GetFileExInfoStandard, &data)
            && (data.nFileSizeLow || data.nFileSizeHigh))
            named = name;
    }
    wchar_t first[64], last[64];
    formatCrashDumpPath(first, 64, L"", before);
    formatCrashDumpPath(last, 64, L"", after);
    check(!named.empty() && L"\\" + named >= first && L"\\" + named <= last, "crash: named after the moment of the crash",
          named);
    removeFolder(folder);
}

// The modifiers of a recorded key as RegisterHotKey flags, and a key this
// thread holds refused a second time (as another program's would be).
void testHotkeyModifiers()
{
    struct Case
    {
        bool shift, control, alt, win;
        UINT flags;
    };
    const Case cases[] = {
        {false, false, false, false, MOD_NOREPEAT},
        {true, true, false, false, MOD_NOREPEAT | MOD_SHIFT | MOD_CONTROL},
        {false, false, true, false, MOD_NOREPEAT | MOD_ALT},
        {false, false, false, true, MOD_NOREPEAT | MOD_WIN},
        {true, true, true, true, MOD_NOREPEAT | MOD_SHIFT | MOD_CONTROL | MOD_ALT | MOD_WIN},
    };
    for (const Case &c : cases)
        check(hotkeyModifierFlags(c.shift, c.control, c.alt, c.win) == c.flags, "hotkey: modifier flags");

    const UINT ctrlShift = hotkeyModifierFlags(true, true, false, false);
    check(registerThreadHotkey(1, ctrlShift, 'R') == ERROR_SUCCESS, "hotkey: Ctrl+Shift+R is taken");
    check(registerThreadHotkey(2, ctrlShift, 'R') == ERROR_HOTKEY_ALREADY_REGISTERED,
          "hotkey: a held key is refused as already registered");
    check(registerThreadHotkey(3, hotkeyModifierFlags(false, true, false, false), 'R') == ERROR_SUCCESS,
          "hotkey: other modifiers on the same key are another hot key");
    check(unregisterThreadHotkey(1) && unregisterThreadHotkey(3), "hotkey: released");
    check(registerThreadHotkey(2, ctrlShift, 'R') == ERROR_SUCCESS, "hotkey: a released key can be taken again");
    check(unregisterThreadHotkey(2), "hotkey: released again");
    check(!unregisterThreadHotkey(2), "hotkey: a released id is no longer held");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wcscmp(argv[1], L"--crash") == 0)
        return crashChild(argv[2]);
    if (argc == 4 && std::wcscmp(argv[1], L"--debugger") == 0)
        return debuggerChild(argv[2], argv[3]);
    if (argc == 2 && std::wcscmp(argv[1], L"--wait") == 0) {
        Sleep(60000);
        return 0;
    }
    testInstanceHandOver();
    testProcessState();
    testPointerHook();
    testWindowAtPoint();
    testHotkeys();
    testLayeredWindow();
    testRecordingMessages();
    testFileNames();
    testCrashDumpPath();
    testCrashInChild();
    testHotkeyModifiers();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
