#pragma once

// A system-wide hot key: a key combination that reaches the program whichever
// window has the keyboard focus.

#include <QKeySequence>
#include <QObject>

namespace platform {

class GlobalHotkey : public QObject
{
    Q_OBJECT
public:
    // Why the key could not be taken.
    enum class Failure {
        None,
        HeldElsewhere, // another program holds it (X11 BadAccess, Win32 ERROR_HOTKEY_ALREADY_REGISTERED)
        UsedHere, // another hot key of this program has it
        NoSuchKey, // the keyboard has no key for it
        NotOneKey, // empty, or more than one combination
        NoSession, // no display to take keys from
    };

    // With autoRegister the key is taken at once (see setRegistered).
    explicit GlobalHotkey(const QKeySequence &shortcut, bool autoRegister = false, QObject *parent = nullptr);
    explicit GlobalHotkey(QObject *parent = nullptr);
    ~GlobalHotkey() override;

    // False where the session lets no program take a key system-wide (a
    // Wayland session: the desktop's own shortcut settings must run a command).
    static bool supported();

    QKeySequence shortcut() const { return key; }
    bool isRegistered() const { return registered; }
    // Why the last registration failed; None after a success.
    Failure failure() const { return lastFailure; }

    // Takes or releases the key system-wide. A key that another program holds
    // is reported (warning) and left unregistered; never half-taken. Returns
    // whether the wanted state was reached.
    bool setRegistered(bool registered);
    // Changes the key; registers the new one when autoRegister is set, or when
    // the old one was registered.
    bool setShortcut(const QKeySequence &shortcut, bool autoRegister = false);
    // Releases the key and forgets it.
    bool resetShortcut();

    // While paused no hot key of this program fires, and its key presses go
    // on to the focused widget (a key being recorded). Process-wide.
    static void setActivationsPaused(bool paused);
    static bool activationsPaused();

signals:
    void activated();
    void registeredChanged(bool registered);

private:
    friend class HotkeyDispatcher;
    bool grab();
    void ungrab();

    QKeySequence key;
    bool registered = false;
    Failure lastFailure = Failure::None;
    // The native key and modifiers, valid while registered.
    quint32 nativeKey = 0;
    quint32 nativeModifiers = 0;
};

} // namespace platform
