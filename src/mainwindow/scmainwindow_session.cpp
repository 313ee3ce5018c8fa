// What this desktop session cannot do, said where the user meets it: the
// window picker's tiles and the click-effect switch (a Wayland session gives
// no program the pointer over other windows).
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "platform/screencast.h"
#include "tools/windowhighlighter.h"

#include <QMessageBox>

void SCMainWindow::noteSessionLimits()
{
    if (windowHighlighter->isAvailable())
        return;
    // Through the portal the reasons are the desktop's, not a missing display.
    const bool portal = platform::isPortalSession();
    const QString picker =
        portal && !platform::portalWindowSourceAvailable() ? windowSourceMissingText() : windowPickerNote();
    for (QWidget *tile : {ui->selectWindowWidget, ui->selectWindowShotWidget})
        tile->setToolTip(picker);
    const QString effects = portal
        ? tr("Mouse effects need the position of the pointer, which this Wayland desktop does not give to programs. "
             "The cursor itself is recorded.")
        : tr("Click effects are not available in this session: %1.").arg(windowHighlighter->unavailableReason());
    ui->mouseSwitch->setToolTip(effects);
    ui->mouseBtn->setToolTip(effects);
}

QString SCMainWindow::windowPickerNote() const
{
    return tr("Picking a window is not available in this session: %1.").arg(windowHighlighter->unavailableReason());
}

bool SCMainWindow::windowPickerUsable()
{
    if (windowHighlighter->isAvailable())
        return true;
    QMessageBox::information(this, tr("Select Window"), windowPickerNote());
    return false;
}
