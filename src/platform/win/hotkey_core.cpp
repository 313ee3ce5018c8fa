#include "platform/win/win32core.h"

namespace platform::win32 {

UINT hotkeyModifierFlags(bool shift, bool control, bool alt, bool win)
{
    // Held down, a key would otherwise repeat WM_HOTKEY: one press, one action.
    UINT flags = MOD_NOREPEAT;
    if (shift)
        flags |= MOD_SHIFT;
    if (control)
        flags |= MOD_CONTROL;
    if (alt)
        flags |= MOD_ALT;
    if (win)
        flags |= MOD_WIN;
    return flags;
}

DWORD registerThreadHotkey(int id, UINT modifierFlags, UINT virtualKey)
{
    // No window: WM_HOTKEY is posted to this thread's queue. The lock keys are
    // no modifiers to RegisterHotKey, so Caps Lock or Num Lock never hide it.
    if (RegisterHotKey(nullptr, id, modifierFlags, virtualKey))
        return ERROR_SUCCESS;
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? ERROR_HOTKEY_ALREADY_REGISTERED : error;
}

bool unregisterThreadHotkey(int id)
{
    return UnregisterHotKey(nullptr, id) != FALSE;
}

} // namespace platform::win32
