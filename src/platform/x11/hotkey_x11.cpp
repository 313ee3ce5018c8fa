#include "platform/hotkey.h"
#include "platform/x11/xcb_util.h"

#include <QAbstractNativeEventFilter>
#include <QDebug>
#include <QGuiApplication>
#include <QList>

#include <X11/Xlib.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace platform {

namespace {

Display *display()
{
    auto *x11 = xcb::x11Application();
    return x11 ? x11->display() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

// Qt key to X keysym, for the keys a hot key is made of.
quint32 keysymFor(Qt::Key key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return XK_Tab;
    case Qt::Key_Menu: return XK_Menu;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Page_Up;
    case Qt::Key_PageDown: return XK_Page_Down;
    default: break;
    }
    // Printable Latin-1 keys share their codes with the keysyms (letters in lower case).
    if (key >= 0x20 && key <= 0xff)
        return (key >= Qt::Key_A && key <= Qt::Key_Z) ? quint32(key) + ('a' - 'A') : quint32(key);
    return NoSymbol;
}

quint32 modifiersFor(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The modifier bit that Num Lock sets on this server (Mod2 usually), read from
// the modifier map; 0 when no modifier carries it.
quint32 numLockMask(Display *dpy)
{
    const KeyCode numLock = XKeysymToKeycode(dpy, XK_Num_Lock);
    XModifierKeymap *map = XGetModifierMapping(dpy);
    quint32 mask = 0;
    if (map && numLock) {
        for (int modifier = 0; modifier < 8 && !mask; ++modifier)
            for (int i = 0; i < map->max_keypermod; ++i)
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                    mask = 1u << modifier;
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

// Ctrl+Alt with a key that switches to a text console (F1 to F12 in the
// common keymaps): the server acts on it itself and sends it to nobody, so a
// grab of it succeeds and never fires.
bool switchesConsole(Display *dpy, KeyCode keycode, quint32 modifiers)
{
    if (modifiers != (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1))
        return false;
    int perKeycode = 0;
    KeySym *syms = XGetKeyboardMapping(dpy, keycode, 1, &perKeycode);
    bool found = false;
    for (int i = 0; syms && i < perKeycode && !found; ++i)
        found = syms[i] >= XF86XK_Switch_VT_1 && syms[i] <= XF86XK_Switch_VT_12;
    if (syms)
        XFree(syms);
    return found;
}

} // namespace

// Receives the key events of every grabbed hot key from Qt's connection.
class HotkeyDispatcher : public QAbstractNativeEventFilter
{
public:
    static HotkeyDispatcher &instance()
    {
        static auto *dispatcher = new HotkeyDispatcher; // lives as long as the application's filters
        return *dispatcher;
    }

    void add(GlobalHotkey *hotkey)
    {
        if (hotkeys.isEmpty())
            QCoreApplication::instance()->installNativeEventFilter(this);
        hotkeys.append(hotkey);
    }
    // The server lets a client grab a key it already holds (the grab is simply
    // replaced), and one ungrab then ends both: so one holder per key here.
    GlobalHotkey *holder(quint32 keycode, quint32 modifiers) const
    {
        for (GlobalHotkey *hotkey : hotkeys)
            if (hotkey->nativeKey == keycode && hotkey->nativeModifiers == modifiers)
                return hotkey;
        return nullptr;
    }
    void remove(GlobalHotkey *hotkey)
    {
        hotkeys.removeAll(hotkey);
        if (hotkeys.isEmpty() && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    // Lock states that must not change what a hot key is.
    QList<quint32> lockVariants() const { return {0, XCB_MOD_MASK_LOCK, numLock, XCB_MOD_MASK_LOCK | numLock}; }
    quint32 numLock = 0;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || GlobalHotkey::activationsPaused())
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
        const quint32 relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
        bool ours = false;
        // A receiver may delete hot keys: walk a copy.
        const QList<GlobalHotkey *> current = hotkeys;
        for (GlobalHotkey *hotkey : current) {
            if (!hotkeys.contains(hotkey) || hotkey->nativeKey != key->detail
                || hotkey->nativeModifiers != (key->state & relevant))
                continue;
            ours = true;
            if (kind == XCB_KEY_PRESS)
                emit hotkey->activated();
        }
        return ours;
    }

private:
    QList<GlobalHotkey *> hotkeys;
};

bool GlobalHotkey::supported()
{
    return xcb::connection() != nullptr;
}

bool GlobalHotkey::grab()
{
    xcb_connection_t *c = xcb::connection();
    Display *dpy = display();
    if (!c || !dpy) {
        qWarning() << "Hotkey" << key.toString() << "cannot be registered without an X11 display";
        lastFailure = Failure::NoSession;
        return false;
    }
    const QKeyCombination combination = key[0];
    const quint32 keysym = keysymFor(combination.key());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(dpy, keysym);
    if (!keycode) {
        qWarning() << "Hotkey" << key.toString() << "has no key on this keyboard";
        lastFailure = Failure::NoSuchKey;
        return false;
    }
    HotkeyDispatcher &dispatcher = HotkeyDispatcher::instance();
    dispatcher.numLock = numLockMask(dpy);
    const quint32 modifiers = modifiersFor(combination.keyboardModifiers());
    if (switchesConsole(dpy, keycode, modifiers)) {
        qWarning() << "Hotkey" << key.toString() << "is not available: the X server keeps it to switch consoles";
        lastFailure = Failure::HeldElsewhere;
        return false;
    }
    if (dispatcher.holder(keycode, modifiers)) {
        qWarning() << "Hotkey" << key.toString() << "is not available: this program already uses it";
        lastFailure = Failure::UsedHere;
        return false;
    }
    const xcb_window_t root = rootWindow(c);

    QList<quint32> taken;
    for (quint32 variant : dispatcher.lockVariants()) {
        if (taken.contains(modifiers | variant))
            continue; // no Num Lock modifier on this server: the variants coincide
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, uint16_t(modifiers | variant), keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb::Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie), &std::free);
        if (error) {
            qWarning().nospace() << "Hotkey " << key.toString() << " is not available: X error "
                                 << error->error_code
                                 << (error->error_code == XCB_ACCESS ? " (another program holds the key)" : "");
            // Never leave the key half-registered.
            for (quint32 done : taken)
                xcb_ungrab_key(c, keycode, root, uint16_t(done));
            xcb_flush(c);
            lastFailure = Failure::HeldElsewhere;
            return false;
        }
        taken.append(modifiers | variant);
    }
    nativeKey = keycode;
    nativeModifiers = modifiers;
    dispatcher.add(this);
    return true;
}

void GlobalHotkey::ungrab()
{
    HotkeyDispatcher &dispatcher = HotkeyDispatcher::instance();
    dispatcher.remove(this);
    xcb_connection_t *c = xcb::connection();
    if (!c)
        return;
    const xcb_window_t root = rootWindow(c);
    for (quint32 variant : dispatcher.lockVariants())
        xcb_ungrab_key(c, xcb_keycode_t(nativeKey), root, uint16_t(nativeModifiers | variant));
    xcb_flush(c);
    nativeKey = nativeModifiers = 0;
}

} // namespace platform
