// The global hot keys: start/stop recording, the region and the full-screen
// screenshot, showing or hiding the camera, pause/resume.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "platform/hotkey.h"
#include "platform/instancecommand.h"
#include "recording/sccountdownwidget.h"
#include "tools/sccamerawindow.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>

namespace {

// The key of one setting; empty for "None" or a text that names no key.
QKeySequence hotkeySequence(const QString &text)
{
    const QKeySequence key = options::hotkeySequence(text);
    if (key.isEmpty() && !text.isEmpty() && text != QLatin1String("None"))
        SCLogger::instance()->warning(QStringLiteral("Hotkey \"%1\" is not a key").arg(text));
    return key;
}

// A box the user has not answered yet (a refused folder, a failed save) stays
// the only one: a key that would start something brings it forward instead.
bool raiseOpenDialog()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog)
        return false;
    SCLogger::instance()->info(QStringLiteral("Hotkey ignored while a dialog waits for an answer"));
    dialog->raise();
    dialog->activateWindow();
    return true;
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
        {fullScreenshotHotkey, settings::key::fullScreenshotHotkey, &SCMainWindow::onFullScreenshotHotkey},
        {cameraHotkey, settings::key::cameraHotkey, &SCMainWindow::onCameraHotkey},
        {pauseHotkey, settings::key::pauseHotkey, &SCMainWindow::onPauseRecordingToggled},
    };
    settings->sync(); // the settings window writes through a handle of its own
    // Every old key goes before any new one is taken: a swap would otherwise
    // take a key that the other old hot key then releases.
    for (const Binding &binding : bindings) {
        if (!binding.hotkey)
            continue;
        disconnect(binding.hotkey, nullptr, this, nullptr);
        binding.hotkey->resetShortcut();
        delete binding.hotkey;
        binding.hotkey = nullptr;
    }
    hotkeysNotTaken.clear();
    hotkeysNoKey.clear();
    hotkeysUsedHere.clear();
    if (!platform::GlobalHotkey::supported()) {
        SCLogger::instance()->warning(
            QStringLiteral("Global hotkeys are unavailable in this session; desktop shortcuts can run the "
                           "--toggle-recording and --screenshot commands"));
        return;
    }
    QList<QKeySequence> bound;
    for (const Binding &binding : bindings) {
        const QString text = settings->value(binding.key, QStringLiteral("None")).toString();
        const QKeySequence key = hotkeySequence(text);
        if (key.isEmpty())
            continue;
        // One key, one action: the first keeps it, and the file says so, so that
        // the settings window shows what is in effect.
        if (bound.contains(key)) {
            SCLogger::instance()->warning(
                QStringLiteral("Hotkey %1 is set for two actions; %2 is set to None").arg(text, binding.key));
            settings->setValue(binding.key, QStringLiteral("None"));
            continue;
        }
        bound.append(key);
        binding.hotkey = new platform::GlobalHotkey(key, true, this);
        // A key another program holds is left unregistered: the settings window
        // says so, and the next save or start tries again.
        if (!binding.hotkey->isRegistered()) {
            if (binding.hotkey->failure() == platform::GlobalHotkey::Failure::NoSuchKey) {
                SCLogger::instance()->warning(
                    QStringLiteral("Hotkey %1 could not be registered: this keyboard has no such key").arg(text));
                hotkeysNoKey.append(text);
            } else if (binding.hotkey->failure() == platform::GlobalHotkey::Failure::UsedHere) {
                SCLogger::instance()->warning(
                    QStringLiteral("Hotkey %1 could not be registered: the program uses it already").arg(text));
                hotkeysUsedHere.append(text);
            } else {
                SCLogger::instance()->warning(
                    QStringLiteral("Hotkey %1 could not be registered; another program may hold it").arg(text));
                hotkeysNotTaken.append(text);
            }
        }
        // Queued: the action (a countdown has its own event loop) runs from the
        // event loop, not inside the window system's event delivery.
        connect(binding.hotkey, &platform::GlobalHotkey::activated, this, binding.action, Qt::QueuedConnection);
    }
    settings->sync();
}

void SCMainWindow::suspendHotkeys(bool suspended)
{
    if (!suspended) {
        setupHotkeys();
        return;
    }
    SCLogger::instance()->info(QStringLiteral("Hotkeys released while a key is recorded"));
    for (platform::GlobalHotkey *hotkey : {recordingHotkey, screenshotHotkey, fullScreenshotHotkey, cameraHotkey})
        if (hotkey)
            hotkey->setRegistered(false);
}

void SCMainWindow::onRecordingHotkey()
{
    if (countdownWidget) {
        countdownCancelled = true;
        countdownWidget->stop();
        countdownWidget->hide();
        recordingActive = false;
    } else if (!recordingActive) {
        if (raiseOpenDialog())
            return;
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

void SCMainWindow::runInstanceCommand(platform::InstanceCommand command)
{
    switch (command) {
    case platform::InstanceCommand::Activate:
        SCLogger::instance()->info(QStringLiteral("Another start asked for the window"));
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        return;
    case platform::InstanceCommand::ToggleRecording:
        SCLogger::instance()->info(QStringLiteral("Command: toggle recording"));
        onRecordingHotkey();
        return;
    case platform::InstanceCommand::Screenshot:
        SCLogger::instance()->info(QStringLiteral("Command: screenshot"));
        onScreenshotHotkey();
        return;
    }
}

void SCMainWindow::onScreenshotHotkey()
{
    if (raiseOpenDialog())
        return;
    startRegionShot();
}

void SCMainWindow::onFullScreenshotHotkey()
{
    if (raiseOpenDialog())
        return;
    startFullScreenShot();
}

void SCMainWindow::onCameraHotkey()
{
    if (raiseOpenDialog())
        return;
    // The switch follows the window where they agree; where the window's own
    // controls hid it while the switch stayed on, only the window changes.
    const bool shown = cameraWindow && cameraWindow->isVisible();
    if (ui->webcamSwitch->isChecked() == shown)
        ui->webcamSwitch->setChecked(!shown);
    else
        onShowCameraClicked();
}
