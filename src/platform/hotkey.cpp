#include "platform/hotkey.h"

#include <QDebug>

// The part of the hot key that is the same everywhere; grab() and ungrab()
// are the platform's (x11/hotkey_x11.cpp, win/hotkey_win.cpp).

namespace platform {

namespace {
bool paused = false;
}

void GlobalHotkey::setActivationsPaused(bool pause)
{
    paused = pause;
}

bool GlobalHotkey::activationsPaused()
{
    return paused;
}

GlobalHotkey::GlobalHotkey(const QKeySequence &shortcut, bool autoRegister, QObject *parent)
    : QObject(parent)
    , key(shortcut)
{
    if (autoRegister)
        setRegistered(true);
}

GlobalHotkey::GlobalHotkey(QObject *parent)
    : QObject(parent)
{
}

GlobalHotkey::~GlobalHotkey()
{
    if (registered)
        ungrab();
}

bool GlobalHotkey::setRegistered(bool wanted)
{
    if (wanted == registered)
        return true;
    if (!wanted) {
        ungrab();
        registered = false;
        emit registeredChanged(false);
        return true;
    }
    if (key.isEmpty() || key.count() != 1) {
        qWarning() << "Hotkey" << key.toString() << "cannot be registered: it must be one key combination";
        lastFailure = Failure::NotOneKey;
        return false;
    }
    if (!grab())
        return false;
    lastFailure = Failure::None;
    registered = true;
    emit registeredChanged(true);
    return true;
}

bool GlobalHotkey::setShortcut(const QKeySequence &shortcut, bool autoRegister)
{
    const bool wasRegistered = registered;
    if (!setRegistered(false))
        return false;
    key = shortcut;
    if ((autoRegister || wasRegistered) && !key.isEmpty())
        return setRegistered(true);
    return true;
}

bool GlobalHotkey::resetShortcut()
{
    const bool released = setRegistered(false);
    key = QKeySequence();
    return released;
}

} // namespace platform
