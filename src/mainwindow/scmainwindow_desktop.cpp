// What the desktop shows of the program: the tray icon and its menu, the
// notification of a file saved out of sight, and a screenshot on the clipboard.
#include "scmainwindow.h"

#include "app/sclogger.h"
#include "desktop/savednotices.h"
#include "desktop/screenshotclipboard.h"
#include "desktop/trayicon.h"
#include "engine/obswrapper.h"

#include <QCoreApplication>

void SCMainWindow::setupDesktopIntegration()
{
    trayIcon = new TrayIcon(this);
    savedNotices = new SavedNotices(trayIcon->systemTrayIcon(), this);
    // Queued, as the hot keys: a countdown runs its own event loop, not inside the menu's.
    connect(trayIcon, &TrayIcon::toggleRecordingRequested, this, &SCMainWindow::onRecordingHotkey,
            Qt::QueuedConnection);
    connect(trayIcon, &TrayIcon::screenshotRequested, this, &SCMainWindow::onScreenshotHotkey, Qt::QueuedConnection);
    connect(trayIcon, &TrayIcon::showWindowRequested, this, &SCMainWindow::showFromTray);
    // As a termination request: a close the window accepts ends the program,
    // one it refuses (a recording being finished) comes again by itself.
    connect(
        trayIcon, &TrayIcon::quitRequested, this,
        [this] {
            if (close())
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    connect(obsWrapper.get(), &ObsWrapper::recordStatusChanged, trayIcon, [this](int status) {
        // Once the display has gone, nothing may touch a window or the tray.
        if (!displayGone && (status == 0 || status == 2))
            trayIcon->setRecording(status == 0);
    });
}

void SCMainWindow::showFromTray()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

bool SCMainWindow::outOfSight() const
{
    return isMinimized() || !isVisible();
}

void SCMainWindow::tellSaved(const QString &path, bool recording)
{
    if (savedNotices)
        savedNotices->tellSaved(path, recording ? SavedNotices::Kind::Recording : SavedNotices::Kind::Screenshot);
}

void SCMainWindow::copyScreenshot(const QString &path)
{
    QString why;
    if (desktop::copyScreenshotToClipboard(path, &why))
        SCLogger::instance()->info(QStringLiteral("Screenshot on the clipboard: %1").arg(path));
    else
        SCLogger::instance()->warning(QStringLiteral("Screenshot not put on the clipboard (%1): %2").arg(why, path));
}
