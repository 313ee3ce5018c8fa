// The choice of monitor: which monitor "Full Screen" records and shoots on a
// desktop of several, the monitor an area lies on, and a recorded monitor
// that goes away.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "platform/screengrab.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/drawwindow.h"
#include "tools/monitorchoice.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace {

// A small drop-down arrow in the tile's top-right corner.
QToolButton *monitorButton(QWidget *tile, const char *name)
{
    auto *button = new QToolButton(tile);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QStringLiteral("\u25BE")); // a small down-pointing triangle
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // In the tiles' grey, white under the pointer; the menu's own indicator
    // would be a second arrow.
    button->setStyleSheet(QStringLiteral("QToolButton { color: #99A1B0; background: transparent; border: none; "
                                         "font-size: 11pt; } QToolButton:hover { color: #FFFFFF; } "
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"));
    button->setFixedSize(18, 18);
    // The tile's fixed size: its layout has not sized it yet.
    button->move(tile->minimumWidth() - button->width() - 2, 2);
    button->setCursor(Qt::PointingHandCursor);
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace

void SCMainWindow::setupMonitorChoice()
{
    fullScreenMonitor = settings->value(settings::key::fullScreenMonitor).toString();
    recordMonitorButton = monitorButton(ui->fullScreenWidget, "fullScreenMonitorButton");
    shotMonitorButton = monitorButton(ui->fullScreenShotWidget, "fullScreenShotMonitorButton");
    for (QToolButton *button : {recordMonitorButton, shotMonitorButton}) {
        const bool shot = button == shotMonitorButton;
        connect(button->menu(), &QMenu::aboutToShow, this, [this, button] { fillMonitorMenu(button->menu()); });
        connect(button->menu(), &QMenu::triggered, this,
                [this, shot](QAction *action) { chooseFullScreenMonitor(action->data().toString(), shot); });
    }
    for (QScreen *screen : QGuiApplication::screens())
        watchScreenGeometry(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreenGeometry(screen);
        onScreensChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &SCMainWindow::onScreenRemoved);
    updateMonitorButtons();
}

void SCMainWindow::updateMonitorButtons()
{
    // One monitor: nothing to choose, the tiles stay as they are.
    const bool several = QGuiApplication::screens().size() > 1;
    for (QToolButton *button : {recordMonitorButton, shotMonitorButton}) {
        if (!button)
            continue;
        button->setVisible(several);
        button->setToolTip(tr("Choose the monitor"));
        button->setAccessibleName(button->toolTip());
        button->setEnabled(!recordingActive && !countdownWidget);
    }
}

void SCMainWindow::fillMonitorMenu(QMenu *menu)
{
    menu->clear();
    const QString chosen = monitorchoice::key(fullScreenTarget());
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRect physical = monitorchoice::physicalGeometry(screen);
        QString text = QStringLiteral("%1: %2x%3").arg(screen->name()).arg(physical.width()).arg(physical.height());
        if (screen == QGuiApplication::primaryScreen())
            text += QStringLiteral(" (") + tr("primary monitor") + QLatin1Char(')');
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setData(monitorchoice::key(screen));
        action->setChecked(action->data().toString() == chosen);
    }
}

QScreen *SCMainWindow::fullScreenTarget() const
{
    return monitorchoice::screenFor(fullScreenMonitor);
}

QScreen *SCMainWindow::recordingScreen() const
{
    // While it records, the monitor it started on: the crop stays in its pixels.
    if (recordingActive && !recordedScreen.isEmpty())
        return monitorchoice::screenFor(recordedScreen);
    if (areaTopLeft == QPoint(-1, -1))
        return fullScreenTarget();
    return monitorchoice::screenHolding(recordingArea());
}

void SCMainWindow::chooseFullScreenMonitor(const QString &key, bool forScreenshot)
{
    if (recordingActive || countdownWidget) {
        SCLogger::instance()->info(QStringLiteral("The monitor is not changed while recording"));
        return;
    }
    fullScreenMonitor = key;
    settings->setValue(settings::key::fullScreenMonitor, key);
    SCLogger::instance()->info(QStringLiteral("Full screen on %1").arg(monitorchoice::key(fullScreenTarget())));
    if (forScreenshot) {
        startFullScreenShot();
        return;
    }
    // As a click on the tile: full screen, now on that monitor.
    ui->screenSwitch->setChecked(true);
    settings->setValue(settings::key::screenSwitch, true);
    ensureVideoFormat();
    recordingMode = 0;
    highlightRecordingMode(ui->fullScreenWidget);
    onFullScreenClicked(); // the toolbar too goes to that monitor
}

void SCMainWindow::onScreenRemoved(QScreen *screen)
{
    const QString gone = monitorchoice::key(screen);
    screenKeys.remove(screen);
    SCLogger::instance()->info(QStringLiteral("Monitor removed: %1").arg(gone));
    if (recordingActive && obsWrapper && obsWrapper->isRecording() && gone == recordedScreen) {
        SCLogger::instance()->warning(QStringLiteral("The recorded monitor %1 was removed: the recording stops").arg(gone));
        recordedMonitorLost = true;
        stopRecording();
    } else if (countdownWidget && gone == recordedScreen) {
        // A monitor that changes its mode may go and come back at once: the
        // count runs on, and its end decides.
        SCLogger::instance()->warning(QStringLiteral("The monitor %1 was removed during the countdown").arg(gone));
        recordedMonitorLost = true;
    }
    // After Qt has moved its windows off the monitor that went.
    QTimer::singleShot(0, this, &SCMainWindow::onScreensChanged);
}

void SCMainWindow::onScreensChanged()
{
    updateMonitorButtons();
    if (recordingActive || countdownWidget || !screenEnabled)
        return;
    // A frame whose monitor went lies where no one can reach it: back to full
    // screen, as its close button does.
    if (drawWindow && drawWindow->isVisible() && areaTopLeft != QPoint(-1, -1)
        && monitorchoice::screensUnder(recordingArea()).isEmpty()) {
        SCLogger::instance()->info(QStringLiteral("The recording frame lies on no monitor: back to full screen"));
        drawWindow->hide();
        recordingMode = 0;
        highlightRecordingMode(ui->fullScreenWidget);
        setAreaToScreen();
    }
    if (recordingMode != 0)
        return;
    // Full screen follows the choice, or the primary where it went.
    if (drawWindow && drawWindow->isVisible())
        return;
    setAreaToScreen();
    applyRecordingArea();
    if (fullscreenToolbar && fullscreenToolbar->isShown())
        fullscreenToolbar->placeOn(fullScreenTarget()->geometry());
}

void SCMainWindow::watchScreenGeometry(QScreen *screen)
{
    screenKeys.insert(screen, monitorchoice::key(screen));
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { onScreenGeometryChanged(screen); });
}

void SCMainWindow::onScreenGeometryChanged(QScreen *screen)
{
    const QString was = screenKeys.value(screen);
    const QString now = monitorchoice::key(screen);
    if (was == now)
        return;
    screenKeys.insert(screen, now);
    SCLogger::instance()->info(QStringLiteral("Monitor %1 is now %2").arg(was, now));
    // The choice follows the monitor: by its old key it would fall back to the primary.
    if (!fullScreenMonitor.isEmpty() && fullScreenMonitor == was) {
        fullScreenMonitor = now;
        settings->setValue(settings::key::fullScreenMonitor, now);
    }
    if (!recordedScreen.isEmpty() && recordedScreen == was) {
        recordedScreen = now;
        if (countdownWidget)
            recordedMonitorChanged = true;
    }
    QTimer::singleShot(0, this, &SCMainWindow::onScreensChanged);
}

void SCMainWindow::findReturnedMonitor()
{
    QScreen *again = monitorchoice::screenNamed(recordedScreenName);
    if (!again)
        return;
    const QString now = monitorchoice::key(again);
    SCLogger::instance()->info(QStringLiteral("The monitor %1 is back as %2").arg(recordedScreen, now));
    if (fullScreenMonitor == recordedScreen) {
        fullScreenMonitor = now;
        settings->setValue(settings::key::fullScreenMonitor, now);
    }
    recordedScreen = now;
    recordedMonitorLost = false;
    recordedMonitorChanged = true;
}

bool SCMainWindow::monitorPixelsChanged() const
{
    const QRect now = platform::monitorPixels(recordedScreenName);
    return !recordedMonitorPixels.isEmpty() && !now.isEmpty() && now != recordedMonitorPixels;
}

bool SCMainWindow::followChangedMonitor()
{
    SCLogger *log = SCLogger::instance();
    QScreen *screen = monitorchoice::screenFor(recordedScreen);
    // Qt 6.4's xcb plugin takes a RandR monitor's new geometry without telling
    // its screen: what it reports is then the old one, and so would the crop be.
    const QRect pixels = platform::monitorPixels(screen->name());
    const QRect g = screen->geometry();
    const QSize scaled = (QSizeF(g.size()) * screen->devicePixelRatio()).toSize();
    if (!pixels.isEmpty()
        && (pixels.topLeft() - g.topLeft() != recordedMonitorOffset || qAbs(pixels.width() - scaled.width()) > 1
            || qAbs(pixels.height() - scaled.height()) > 1)) {
        log->warning(QStringLiteral("The monitor %1 is %2x%3+%4+%5 now; the toolkit still has %6")
                         .arg(screen->name())
                         .arg(pixels.width())
                         .arg(pixels.height())
                         .arg(pixels.x())
                         .arg(pixels.y())
                         .arg(monitorchoice::key(screen)));
        return false;
    }
    const bool fullScreen = recordingMode == 0 && !(drawWindow && drawWindow->isVisible());
    if (fullScreen || areaTopLeft == QPoint(-1, -1)) {
        setAreaToScreen();
        applyRecordingArea();
        if (fullscreenToolbar && fullscreenToolbar->isShown())
            fullscreenToolbar->placeOn(fullScreenTarget()->geometry());
        log->info(QStringLiteral("The monitor changed during the countdown: full screen on %1").arg(recordedScreen));
        return true;
    }
    const QRect area = recordingArea();
    if (screen->geometry().contains(area)) {
        applyRecordingArea(); // the crop counts from the monitor's new corner
        log->info(QStringLiteral("The monitor changed during the countdown: the area still lies on %1").arg(recordedScreen));
        return true;
    }
    log->warning(QStringLiteral("The monitor changed during the countdown: the area %1,%2 %3x%4 no longer lies on %5")
                     .arg(area.x())
                     .arg(area.y())
                     .arg(area.width())
                     .arg(area.height())
                     .arg(recordedScreen));
    return false;
}
