// The settings, update and about windows as the main window opens them, the
// silent update check and the reload after the settings were saved.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "dialogs/scaboutwindow.h"
#include "dialogs/scsettingswindow.h"
#include "dialogs/scupgradewindow.h"
#include "dialogs/updatecheck.h"
#include "platform/hotkey.h"
#include "platform/platform.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

void SCMainWindow::showDialog(QWidget *dialog)
{
    // Closing only hides a dialog; each opening makes a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Centred before it is mapped as well, so the window manager places it there.
    centerOnWindow(dialog);
    dialog->show();
    centerOnWindow(dialog);
}

void SCMainWindow::onSettingsClicked()
{
    auto *window = new SCSettingsWindow();
    // The window shows which keys could not be taken, at opening and after each Save.
    window->setUnavailableHotkeys(hotkeysNotTaken, hotkeysNoKey, hotkeysUsedHere);
    window->setHotkeysSupported(platform::GlobalHotkey::supported());
    connect(window, &SCSettingsWindow::updateSettings, this, &SCMainWindow::reloadSettings);
    connect(window, &SCSettingsWindow::updateSettings, window,
            [this, window] { window->setUnavailableHotkeys(hotkeysNotTaken, hotkeysNoKey, hotkeysUsedHere); });
    // While a key is recorded our own keys let go, so that pressing one records it.
    connect(window, &SCSettingsWindow::keyRecordingChanged, this, [this, window](bool recording) {
        suspendHotkeys(recording);
        if (!recording)
            window->setUnavailableHotkeys(hotkeysNotTaken, hotkeysNoKey, hotkeysUsedHere);
    });
    // "Change" writes a folder at once, and a Cancel keeps it: the pages follow the store.
    connect(window, &SCSettingsWindow::saveLocationChanged, this, &SCMainWindow::showStoredSaveLocations);
    showDialog(window);
}

void SCMainWindow::onAboutClicked()
{
    showDialog(new SCAboutWindow());
}

void SCMainWindow::onCheckForUpdatesClicked()
{
    auto *window = new SCUpgradeWindow();
    showDialog(window);
    platform::setExcludedFromCapture(window, true);
}

void SCMainWindow::startUpdateCheckTimer()
{
    updateCheckTimer = new QTimer(this);
    updateCheckTimer->setObjectName(QStringLiteral("updateCheckTimer"));
    updateCheckTimer->setSingleShot(true);
    updateCheckTimer->setInterval(5000);
    connect(updateCheckTimer, &QTimer::timeout, this, &SCMainWindow::silentUpdateCheck);
    updateCheckTimer->start();
}

void SCMainWindow::silentUpdateCheck()
{
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = updatecheck::get(manager);
    connect(reply, &QNetworkReply::finished, this, [this, manager, reply] {
        manager->deleteLater();
        reply->deleteLater();
        // The user sees nothing unless there is a newer version; the log says why not.
        const updatecheck::Answer answer = updatecheck::read(reply);
        if (answer.status != updatecheck::Answer::Received) {
            SCLogger::instance()->info(QStringLiteral("Silent update check failed: %1").arg(answer.error));
            return;
        }
        if (!answer.object.value(QLatin1String("win")).isObject()) {
            SCLogger::instance()->info(QStringLiteral("Silent update check failed: no information for this system"));
            return;
        }
        const QString version = updatecheck::readRelease(answer.object).version;
        if (!updatecheck::isNewer(version)) {
            SCLogger::instance()->info(QStringLiteral("No newer version than %1 (offered: %2)")
                                           .arg(updatecheck::programVersion(), version));
            return;
        }
        SCLogger::instance()->info(QStringLiteral("A newer version is available: %1").arg(version));
        auto *window = new SCUpgradeWindow(this, answer.object);
        showDialog(window);
        platform::setExcludedFromCapture(window, true);
    });
}

void SCMainWindow::showStoredSaveLocations()
{
    showSaveLocation(settings->value(settings::key::recordSaveLocation).toString());
    ui->screenshotFileLocationLineEdit->setText(settings->value(settings::key::screenshotSaveLocation).toString());
}

void SCMainWindow::reloadSettings()
{
    loadSettings();
    setupHotkeys();
    applyLanguage(settings->value(settings::key::language).toString());
}
