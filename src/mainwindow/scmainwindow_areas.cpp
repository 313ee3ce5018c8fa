// Region, window and preset areas: the recording area chosen with the area
// selector, the window picker or a ratio preset, and kept in step with the
// frame drawn around it.

#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "engine/obswrapper.h"
#include "platform/screencast.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/monitorchoice.h"
#include "tools/screenarea.h"
#include "tools/windowhighlighter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

// One selector for the region to record, alive only while the user chooses.
AreaSelector *regionSelector = nullptr;

} // namespace

void SCMainWindow::selectAreaWithSelector()
{
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    if (!regionSelector) {
        regionSelector = new AreaSelector;
        // It reports the area from its own top-left.
        connect(regionSelector, &AreaSelector::areaSelected, this, [this](const QRect &area) {
            onAreaSelected(area.translated(regionSelector->geometry().topLeft()));
        });
    }
    // On the monitor under the pointer: a region on any monitor is a drag away.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    regionSelector->setGeometry((screen ? screen : QGuiApplication::primaryScreen())->geometry());
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    regionSelector->showOverScreen();
    regionSelector->raise();
    regionSelector->activateWindow(); // Escape must reach it
}

void SCMainWindow::onSelectRegionClicked()
{
    SCLogger::instance()->info(QStringLiteral("Select region clicked"));
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
}

void SCMainWindow::onSelectScreenClicked()
{
    SCLogger::instance()->info(QStringLiteral("Select screen clicked"));
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
}

void SCMainWindow::onAreaSelected(const QRect &rect)
{
    SCLogger::instance()->debug(QStringLiteral("Selected Area - x=%1, y=%2, width=%3, height=%4")
                                    .arg(rect.x())
                                    .arg(rect.y())
                                    .arg(rect.width())
                                    .arg(rect.height()));
    areaTopLeft = rect.topLeft();
    areaBottomRight = rect.bottomRight();
    // On Wayland a frame cannot be put around the area (the desktop places
    // windows): the main window's start control records it.
    if (!platform::isPortalSession()) {
        DrawWindow *frame = ensureDrawWindow();
        const int b = frame->areaInset();
        frame->setGeometry(rect.adjusted(-b, -b, b, b));
        frame->show();
        frame->raise();
        frame->activateWindow();
    }
    applyRecordingArea();
    QGuiApplication::restoreOverrideCursor();
    if (regionSelector) {
        regionSelector->hide();
        disconnect(regionSelector, &AreaSelector::areaSelected, this, nullptr);
        // Deleted later: this runs inside the selector's own signal.
        regionSelector->deleteLater();
        regionSelector = nullptr;
    }
}

void SCMainWindow::selectWindowWithHighlighter()
{
    if (!windowHighlighter)
        windowHighlighter = new WindowHighlighter;
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    windowHighlighter->show();
    connect(windowHighlighter, &WindowHighlighter::windowClicked, this, &SCMainWindow::onWindowSelected);
}

void SCMainWindow::onWindowSelected(const QRect &rect)
{
    const QRect logical = monitorchoice::logicalFromPhysical(rect);

    DrawWindow *frame = ensureDrawWindow();
    const int b = frame->areaInset();
    areaTopLeft = logical.topLeft();
    areaBottomRight = logical.bottomRight();
    frame->setGeometry(logical.adjusted(-b, -b, b, b));
    frame->show();
    frame->raise();
    frame->activateWindow();
    applyRecordingArea();

    disconnect(windowHighlighter, &WindowHighlighter::windowClicked, this, nullptr);
    windowHighlighter->hide();
    ui->ratioComboBox->setCurrentIndex(0);
    ui->lockRadioBtn->setChecked(false);
}

void SCMainWindow::setPresetArea(int width, int height)
{
    // On the monitor Full Screen records (the primary unless the user chose
    // another), shrunk to its ratio where that monitor is smaller.
    QScreen *screen = fullScreenTarget();
    if (!screen)
        return;
    const QSize size = screenarea::fittedSize(QSize(width, height), monitorchoice::physicalGeometry(screen).size());
    DrawWindow *frame = ensureDrawWindow();
    const QPoint origin = screen->geometry().topLeft();
    const screenarea::CentredFrame placed =
        screenarea::centredFrame(size, screen->geometry().size(), screen->devicePixelRatio(), frame->areaInset());
    frame->setGeometry(placed.frame.translated(origin));
    frame->show();
    frame->raise();
    frame->activateWindow();
    // The area's last pixel, as the frame reports it once moved: one past it
    // made the recording a pixel wider and taller than the preset.
    areaTopLeft = placed.areaTopLeft + origin;
    areaBottomRight = placed.areaPastEnd + origin - QPoint(1, 1);
    if (size != QSize(width, height))
        SCLogger::instance()->info(QStringLiteral("Preset %1x%2 fitted to %3x%4 on %5")
                                       .arg(width)
                                       .arg(height)
                                       .arg(size.width())
                                       .arg(size.height())
                                       .arg(monitorchoice::key(screen)));
    ui->widthLineEdit->setText(QString::number(size.width()));
    ui->heightLineEdit->setText(QString::number(size.height()));
    applyPresetArea();
}

void SCMainWindow::applyPresetArea()
{
    if (!QGuiApplication::primaryScreen() || !obsWrapper)
        return;
    applyCaptureCrop();
    // The size is the preset's, even while recording (the fields hold it).
    const auto w = uint32_t(ui->widthLineEdit->text().toInt());
    const auto h = uint32_t(ui->heightLineEdit->text().toInt());
    if (obsWrapper->resetVideo(w, h, w, h, 30) != 0)
        SCLogger::instance()->warning(QStringLiteral("Failed to reset video"));
}

void SCMainWindow::onDrawWindowGeometryChanged(bool isMoving, QPoint topLeft, QPoint bottomRight)
{
    SCLogger::instance()->debug(QStringLiteral("Window coords: (%1,%2) (%3,%4)")
                                    .arg(topLeft.x())
                                    .arg(topLeft.y())
                                    .arg(bottomRight.x())
                                    .arg(bottomRight.y()));
    areaTopLeft = topLeft;
    areaBottomRight = bottomRight;
    // While recording the crop follows the bar drag; idle, the area takes
    // effect when the move or resize ends.
    if (recordingActive == isMoving)
        applyRecordingArea();
    if (!ui->lockRadioBtn->isChecked())
        ui->ratioComboBox->setCurrentIndex(0);
}

DrawWindow *SCMainWindow::ensureDrawWindow()
{
    if (drawWindow)
        return drawWindow;
    drawWindow = new DrawWindow;
    connect(drawWindow, &DrawWindow::windowGeometryChanged, this, &SCMainWindow::onDrawWindowGeometryChanged);
    connect(drawWindow, &DrawWindow::hideDrawWindow, this, [this] {
        recordingMode = 0;
        highlightRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    });
    connect(drawWindow, &DrawWindow::startRecording, this, &SCMainWindow::startRecordingHandler);
    connect(drawWindow, &DrawWindow::stopRecording, this, &SCMainWindow::stopRecording);
    connect(drawWindow, &DrawWindow::pauseToggled, this, &SCMainWindow::onPauseRecordingToggled);
    return drawWindow;
}
