#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "engine/obswrapper.h"
#include "widgets/accessiblerole.h"

#include <QKeyEvent>
#include <QToolButton>

// The names, the focus policies and the tab order are in the form; what a
// screen reader is told the custom controls are, and their keys, are here.
void SCMainWindow::setupKeyboardAccess()
{
    accessibility::trackKeyboardFocus();

    for (QWidget *tile : {ui->fullScreenWidget, ui->selectRegionWidget, ui->selectWindowWidget,
                          ui->fullScreenShotWidget, ui->selectRegionShotWidget, ui->selectWindowShotWidget,
                          ui->recordingControlWidget})
        accessibility::setRole(tile, QAccessible::Button);

    accessibility::setRole(ui->sidebarFrame, QAccessible::PageTabList);
    accessibility::setRole(ui->typeTabsWidget, QAccessible::PageTabList);
    for (QWidget *tab : {ui->recordingTab, ui->screenshotTab, ui->fileTab, ui->videoTab, ui->audioTab, ui->imageTab})
        accessibility::setRole(tab, QAccessible::PageTab);
    // The lock is an on/off button, not a box to tick.
    accessibility::setRole(ui->lockRadioBtn, QAccessible::Button);

    // The monitor arrow of a Full Screen tile comes right after its tile.
    if (recordMonitorButton)
        QWidget::setTabOrder(ui->fullScreenWidget, recordMonitorButton);
    if (shotMonitorButton)
        QWidget::setTabOrder(ui->fullScreenShotWidget, shotMonitorButton);

    // Only pictures beside the switches: nothing is connected to them.
    for (QWidget *icon : {ui->screenBtn, ui->soundBtn, ui->micBtn, ui->webcamBtn, ui->mouseBtn})
        accessibility::setRole(icon, QAccessible::Graphic);
}

// Space, Return and Enter press the capture tiles and the start control, as
// they press a button.
bool SCMainWindow::accessKeyEvent(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key->isAutoRepeat())
        return true;
    if (watched == ui->recordingControlWidget) {
        activateStartControl();
        return true;
    }
    if (watched == ui->fullScreenWidget || watched == ui->selectRegionWidget || watched == ui->selectWindowWidget) {
        activateRecordingModeTile(static_cast<QWidget *>(watched), true);
        return true;
    }
    if (watched == ui->fullScreenShotWidget || watched == ui->selectRegionShotWidget
        || watched == ui->selectWindowShotWidget) {
        activateScreenshotTile(static_cast<QWidget *>(watched));
        return true;
    }
    return false;
}

void SCMainWindow::activateStartControl()
{
    if (obsWrapper && obsWrapper->isRecording())
        stopRecording();
    else
        startRecordingHandler();
}
