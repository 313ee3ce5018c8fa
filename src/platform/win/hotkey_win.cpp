#include "platform/hotkey.h"

#include <QAbstractNativeEventFilter>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>

#include "platform/win/win32core.h"

namespace platform {

namespace {

UINT virtualKeyFor(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return UINT(key);
    switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    default: break;
    }
    if (key >= 0x20 && key <= 0x7e) {
        const SHORT scan = VkKeyScanW(WCHAR(key));
        return scan == -1 ? 0 : UINT(LOBYTE(scan));
    }
    return 0;
}

UINT modifiersFor(Qt::KeyboardModifiers modifiers)
{
    return win32::hotkeyModifierFlags(modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                                      modifiers.testFlag(Qt::AltModifier), modifiers.testFlag(Qt::MetaModifier));
}

} // namespace

// WM_HOTKEY arrives as a thread message (RegisterHotKey without a window).
class HotkeyDispatcher : public QAbstractNativeEventFilter
{
public:
    static HotkeyDispatcher &instance()
    {
        static auto *dispatcher = new HotkeyDispatcher;
        return *dispatcher;
    }

    int add(GlobalHotkey *hotkey)
    {
        if (hotkeys.isEmpty())
            qGuiApp->installNativeEventFilter(this);
        const int id = nextId++;
        hotkeys.insert(id, hotkey);
        return id;
    }
    // Said apart from another program's key, which RegisterHotKey reports the same way.
    bool holds(const QKeySequence &key) const
    {
        for (const GlobalHotkey *hotkey : hotkeys)
            if (hotkey->shortcut() == key)
                return true;
        return false;
    }
    void remove(int id)
    {
        hotkeys.remove(id);
        if (hotkeys.isEmpty() && qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != WM_HOTKEY)
            return false;
        GlobalHotkey *hotkey = hotkeys.value(int(msg->wParam));
        if (!hotkey)
            return false;
        if (GlobalHotkey::activationsPaused())
            return true; // ours, and dropped
        emit hotkey->activated();
        if (result)
            *result = 0;
        return true;
    }

private:
    QHash<int, GlobalHotkey *> hotkeys;
    int nextId = 1;
};

bool GlobalHotkey::supported()
{
    return true;
}

bool GlobalHotkey::grab()
{
    const QKeyCombination combination = key[0];
    const UINT vk = virtualKeyFor(combination.key());
    if (!vk) {
        qWarning() << "Hotkey" << key.toString() << "has no key on this keyboard";
        lastFailure = Failure::NoSuchKey;
        return false;
    }
    HotkeyDispatcher &dispatcher = HotkeyDispatcher::instance();
    if (dispatcher.holds(key)) {
        qWarning() << "Hotkey" << key.toString() << "is not available: this program already uses it";
        lastFailure = Failure::UsedHere;
        return false;
    }
    const int id = dispatcher.add(this);
    const DWORD error = win32::registerThreadHotkey(id, modifiersFor(combination.keyboardModifiers()), vk);
    if (error != ERROR_SUCCESS) {
        qWarning().nospace() << "Hotkey " << key.toString() << " is not available: error " << error
                             << (error == ERROR_HOTKEY_ALREADY_REGISTERED ? " (another program holds the key)" : "");
        dispatcher.remove(id);
        lastFailure = error == ERROR_HOTKEY_ALREADY_REGISTERED ? Failure::HeldElsewhere : Failure::NoSuchKey;
        return false;
    }
    nativeKey = quint32(id);
    nativeModifiers = 0;
    return true;
}

void GlobalHotkey::ungrab()
{
    if (!win32::unregisterThreadHotkey(int(nativeKey)))
        qWarning() << "Hotkey" << key.toString() << "could not be released: error" << GetLastError();
    HotkeyDispatcher::instance().remove(int(nativeKey));
    nativeKey = 0;
}

} // namespace platform
