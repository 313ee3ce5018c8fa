// The two global hot keys: start/stop recording and the region screenshot.
#include "scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "platform/hotkey.h"
#include "recording/sccountdownwidget.h"

namespace {

// The hot key of one setting, or none for "None" (or a text that names no key).
platform::GlobalHotkey *makeHotkey(const QString &text, QObject *parent)
{
    if (text == QLatin1String("None"))
        return nullptr;
    const QKeySequence key(text, QKeySequence::NativeText);
    if (key.isEmpty()) {
        SCLogger::instance()->warning(QStringLiteral("Hotkey \"%1\" is not a key").arg(text));
        return nullptr;
    }
    auto *hotkey = new platform::GlobalHotkey(key, true, parent);
    // A key another program holds is left unregistered: the action then simply
    // never fires, and the log says why.
    if (!hotkey->isRegistered())
        SCLogger::instance()->warning(
            QStringLiteral("Hotkey %1 could not be registered; another program may hold it").arg(text));
    return hotkey;
}

} // namespace

void SCMainWindow::setupHotkeys()
{
    struct Binding
    {
        platform::GlobalHotkey *&hotkey;
        const QString &key;
        void (SCMainWindow::*action)();
    };
    const Binding bindings[] = {
        {recordingHotkey, settings::key::recordingHotkey, &SCMainWindow::onRecordingHotkey},
        {screenshotHotkey, settings::key::screenshotHotkey, &SCMainWindow::onScreenshotHotkey},
    };
    settings->sync(); // the settings window writes through a handle of its own
    for (const Binding &binding : bindings) {
        if (binding.hotkey) {
            disconnect(binding.hotkey, nullptr, this, nullptr);
            binding.hotkey->resetShortcut();
            delete binding.hotkey;
            binding.hotkey = nullptr;
        }
        binding.hotkey = makeHotkey(settings->value(binding.key).toString(), this);
        if (binding.hotkey)
            // Queued: the action (a countdown has its own event loop) runs from the
            // event loop, not inside the window system's event delivery.
            connect(binding.hotkey, &platform::GlobalHotkey::activated, this, binding.action, Qt::QueuedConnection);
    }
}

void SCMainWindow::onRecordingHotkey()
{
    if (countdownWidget) {
        countdownCancelled = true;
        countdownWidget->stop();
        countdownWidget->hide();
        recordingActive = false;
    } else if (!recordingActive) {
        // From anywhere: the main window is not brought forward.
        startRecordingHandler();
        return;
    } else {
        stopRecording();
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWindow();
    raise();
}

void SCMainWindow::onScreenshotHotkey()
{
    startRegionShot();
}
