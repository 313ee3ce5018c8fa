// The recording controller: engine bring-up, the recording area with its crop
// and video size, and a recording from the countdown to the library entry.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/filenames.h"
#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "engine/recovery.h"
#include "engine/remux.h"
#include "library/scfilemanager.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/screencast.h"
#include "platform/screengrab.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/drawwindow.h"
#include "tools/monitorchoice.h"
#include "tools/screenarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryFile>
#include <QTimer>

#include <utility>

namespace {

int physical(double logical, double dpr)
{
    return int(logical * dpr); // truncated toward zero
}

// The area's size in its monitor's pixels. The whole monitor is the monitor's
// own size: its logical size times a fractional scale can fall a pixel short.
QSize areaPixels(const QRect &area, const QScreen *screen)
{
    if (area == screen->geometry())
        return monitorchoice::physicalGeometry(screen).size();
    const qreal dpr = screen->devicePixelRatio();
    return QSize(physical(area.width(), dpr), physical(area.height(), dpr));
}

// A message box is as wide as its longest unbreakable run (a long path is one):
// offer a break after path separators and inside very long runs.
QString breakableText(const QString &text)
{
    constexpr QChar kBreak(0x200B); // zero-width space
    QString result;
    int run = 0;
    for (const QChar c : text) {
        result += c;
        run = c.isSpace() ? 0 : run + 1;
        if (c == u'/' || c == u'\\' || run >= 40) {
            result += kBreak;
            run = 0;
        }
    }
    return result;
}

// Whether a file can be made in folder (made first if need be); else why not.
bool canWriteIn(const QString &folder, QString *why)
{
    QTemporaryFile probe(folder + QStringLiteral("/probe-XXXXXX.tmp"));
    if (QDir().mkpath(folder) && probe.open())
        return true;
    *why = QDir::toNativeSeparators(folder) + QStringLiteral(": ")
        + (probe.errorString().isEmpty() ? QStringLiteral("cannot be made") : probe.errorString());
    return false;
}

} // namespace

int SCMainWindow::currentRecordFormat() const
{
    return ui->recordFormatComboBox->count() > 0 ? ui->recordFormatComboBox->currentIndex() : 0;
}

QRect SCMainWindow::recordingArea() const
{
    return QRect(areaTopLeft, areaBottomRight);
}

void SCMainWindow::initializeObs()
{
    SCLogger *log = SCLogger::instance();
    recordTimer = new QTimer(this);
    recordTimer->setInterval(1000);
    connect(recordTimer, &QTimer::timeout, this, &SCMainWindow::updateRecordingTime);
    recoverUnfinishedRecordings();
    QTimer::singleShot(0, this, &SCMainWindow::tellAboutDamagedFiles);

    QScreen *screen = fullScreenTarget();
    if (!screen) {
        qWarning() << "Failed to get primary screen";
        return;
    }
    const QRect geometry = screen->geometry();
    areaTopLeft = geometry.topLeft();
    areaBottomRight = geometry.bottomRight();

    const QSize pixels = areaPixels(geometry, screen);
    if (!obsWrapper->initialize(uint32_t(pixels.width()), uint32_t(pixels.height()), 30)) {
        log->warning(QStringLiteral("Failed to initialize OBS"));
        return;
    }
    log->info(QStringLiteral("OBS initialized successfully"));
    obsWrapper->createScene();
    obsWrapper->loadMonitorList();
    obsWrapper->loadMicDevices();
    obsWrapper->loadSpeakerDevices();
    obsWrapper->setMicDevice(true, QStringLiteral("default"));
    obsWrapper->setSpeakerDevice(true, QStringLiteral("default"));

    applyRecordingArea();
    connect(obsWrapper.get(), &ObsWrapper::recordStatusChanged, this, &SCMainWindow::onRecordStatusChanged);
    connect(obsWrapper.get(), &ObsWrapper::finishingProgress, this, &SCMainWindow::showFinishing);

    // Each switch's handler runs even when setChecked changes nothing: the
    // screen switch starts off, and a stored "off" would leave screenEnabled
    // true (a later video format then kept the switch off); the audio devices
    // must match their switches.
    const bool screenOn = settings::readBool(*settings, settings::key::screenSwitch, true);
    if (ui->screenSwitch->isChecked() == screenOn)
        onScreenSwitchChanged(screenOn);
    else
        ui->screenSwitch->setChecked(screenOn);
    const bool speaker = settings::readBool(*settings, settings::key::speakerSwitch, true);
    if (ui->speakerSwitch->isChecked() == speaker)
        onSpeakerSwitchChanged(speaker);
    else
        ui->speakerSwitch->setChecked(speaker);
    const bool mic = settings::readBool(*settings, settings::key::micSwitch, false);
    if (ui->micSwitch->isChecked() == mic)
        onMicSwitchChanged(mic);
    else
        ui->micSwitch->setChecked(mic);
    ui->mouseSwitch->setChecked(settings::readBool(*settings, settings::key::mouseSwitch, true));
}

void SCMainWindow::applyCaptureCrop()
{
    SCLogger *log = SCLogger::instance();
    QScreen *screen = recordingScreen();
    if (!screen)
        return;
    const qreal dpr = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    log->debug(QStringLiteral("Screen geometry: x=%1, y=%2, width=%3, height=%4")
                   .arg(g.x())
                   .arg(g.y())
                   .arg(g.width())
                   .arg(g.height()));

    // The crop is in the monitor's own pixels: on X11 no monitor need sit at
    // the top-left of the screen, the primary neither. The far edges are the
    // area's last pixels, so they stay clear of the frame's border as
    // truncated; the near ones lose a half pixel to it.
    const int left = screenarea::cropFromLogical(areaTopLeft.x() - g.x(), dpr);
    const int right = int((g.x() + g.width() - areaBottomRight.x()) * dpr);
    const int top = screenarea::cropFromLogical(areaTopLeft.y() - g.y(), dpr);
    const int bottom = int((g.y() + g.height() - areaBottomRight.y()) * dpr);
    log->debug(QStringLiteral("position %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom));

    QString monitor = obsWrapper->monitorEntryFor(screen->name(), monitorchoice::physicalGeometry(screen));
    // The portal's one shared monitor is the only entry there.
    if (monitor.isEmpty() && platform::isPortalSession() && !obsWrapper->monitorNames().isEmpty())
        monitor = obsWrapper->monitorNames().first();
    if (!monitor.isEmpty())
        obsWrapper->setCaptureRegion(monitor.toUtf8().constData(), left, right, top, bottom);
    const QRect area = recordingArea();
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(area.width()).arg(area.height()));
}

void SCMainWindow::applyRecordingArea()
{
    QScreen *screen = recordingScreen();
    if (!screen)
        return;
    const QSize pixels = areaPixels(recordingArea(), screen);
    ui->widthLineEdit->setText(QString::number(pixels.width()));
    ui->heightLineEdit->setText(QString::number(pixels.height()));
    applyCaptureCrop();

    if (!recordingActive) {
        const auto w = uint32_t(pixels.width());
        const auto h = uint32_t(pixels.height());
        if (obsWrapper->resetVideo(w, h, w, h, 30) != 0)
            SCLogger::instance()->warning(QStringLiteral("Failed to reset video"));
    }
}

bool SCMainWindow::prepareRecording()
{
    SCLogger *log = SCLogger::instance();
    QScreen *screen = recordingScreen();
    const QRect g = screen->geometry();
    QRect rect = recordingArea();
    // Only the unset area (-1, -1) means the full screen: a region or a frame
    // at the screen's left edge starts at 0 and is recorded as it is.
    if (areaTopLeft == QPoint(-1, -1)) {
        areaTopLeft = g.topLeft();
        areaBottomRight = g.bottomRight();
        applyRecordingArea();
        rect = g;
    }
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(rect.width()).arg(rect.height()));
    const QSize pixels = areaPixels(rect, screen);
    const auto w = uint32_t(pixels.width());
    const auto h = uint32_t(pixels.height());
    if (obsWrapper->resetVideo(w, h, w, h, 30) != 0) {
        log->warning(QStringLiteral("Failed to reset video"));
        return false;
    }
    return true;
}

void SCMainWindow::ensureFullscreenToolbar()
{
    if (fullscreenToolbar) {
        fullscreenToolbar->placeOn(recordingScreen()->geometry());
        return;
    }
    fullscreenToolbar = new SCFullscreenToolbar;
    fullscreenToolbar->placeOn(recordingScreen()->geometry());
    connect(fullscreenToolbar, &SCFullscreenToolbar::recordingToggled, this, [this](bool isRecording) {
        if (isRecording)
            startRecordingHandler();
        else
            stopRecording();
    });
    connect(fullscreenToolbar, &SCFullscreenToolbar::pauseToggled, this, &SCMainWindow::onPauseRecordingToggled);
}

void SCMainWindow::onStartRecordingClicked()
{
    startRecordingHandler();
}

void SCMainWindow::onStopRecordingClicked()
{
    stopRecording();
}

void SCMainWindow::startRecordingHandler()
{
    SCLogger *log = SCLogger::instance();
    if (closeRequested)
        return;
    // A second start while the count runs (the toolbar's button, the start
    // control) would run a second countdown and record twice.
    if (countdownWidget) {
        log->info(QStringLiteral("A countdown is already running"));
        syncToolbarState();
        return;
    }
    // Stopping until the engine reports the file complete (a GIF is written
    // after the stop): a new start now would get the old recording's status.
    if (recordingActive && obsWrapper && !obsWrapper->isRecording()) {
        log->info(QStringLiteral("Still finishing the previous recording"));
        syncToolbarState();
        return;
    }
    // What can be refused (the name, the folder) is refused now, not after the count.
    const int format = currentRecordFormat();
    if (recordingTarget(format).isEmpty()) {
        syncToolbarState();
        return;
    }
    // The engine captures one monitor at a time: an area across two (a frame
    // dragged over the edge, a window between them), or in the part of the
    // screen no monitor shows, would be recorded wrong after the count.
    if (areaTopLeft != QPoint(-1, -1)) {
        const QRect area = recordingArea();
        const qsizetype under = monitorchoice::screensUnder(area).size();
        if (under != 1) {
            log->warning(QStringLiteral("Refused recording area %1,%2 %3x%4: on %5 monitors")
                             .arg(area.x())
                             .arg(area.y())
                             .arg(area.width())
                             .arg(area.height())
                             .arg(under));
            showWarning(under > 1 ? tr("The recording area spans more than one monitor. Move it onto one monitor to "
                                       "record it.")
                                  : tr("The recording area lies on no monitor. Move it onto a monitor to record it."));
            syncToolbarState();
            return;
        }
    }
    tellAboutUnsafeRecording();
    // On Wayland the program cannot place its toolbar or frame: the main
    // window stays where the desktop put it, its start control the stop.
    if (!platform::isPortalSession())
        setWindowState(windowState() | Qt::WindowMinimized);

    // The monitor it will record: one unplugged during the count ends it.
    recordedScreen = monitorchoice::key(recordingScreen());
    recordedScreenName = recordingScreen()->name();
    recordedMonitorPixels = platform::monitorPixels(recordedScreenName);
    recordedMonitorOffset = recordedMonitorPixels.topLeft() - recordingScreen()->geometry().topLeft();
    recordedMonitorLost = false;
    recordedMonitorChanged = false;
    auto *countdown = new SCCountdownWidget;
    countdownWidget = countdown;
    countdown->move(areaTopLeft.x() + (areaBottomRight.x() - areaTopLeft.x()) / 2 - countdown->width() / 2,
                    areaTopLeft.y() + (areaBottomRight.y() - areaTopLeft.y()) / 2 - countdown->height() / 2);
    countdown->start(3);
    countdown->waitUntilFinished();
    countdown->hide();
    countdown->deleteLater();
    countdownWidget = nullptr;
    log->debug(QStringLiteral("Countdown finished"));

    if (recordedMonitorLost && !countdownCancelled && !closeRequested)
        findReturnedMonitor();
    else if (monitorPixelsChanged())
        recordedMonitorChanged = true;
    if (std::exchange(recordedMonitorLost, false)) {
        countdownCancelled = false;
        log->warning(QStringLiteral("The monitor %1 was removed during the countdown: nothing is recorded")
                         .arg(std::exchange(recordedScreen, QString())));
        if (!closeRequested) {
            showWarning(tr("The recording did not start because its monitor was disconnected."));
            onScreensChanged();
        }
        syncToolbarState();
        return;
    }
    if (std::exchange(recordedMonitorChanged, false) && !countdownCancelled && !closeRequested
        && !followChangedMonitor()) {
        recordedScreen.clear();
        showWarning(tr("The recording did not start because its monitor changed its size or place during the "
                       "countdown. Check the recording area and start again."));
        onScreensChanged();
        syncToolbarState();
        return;
    }
    // A close ends every event loop, the countdown's too: that is no start.
    if (countdownCancelled || closeRequested) {
        countdownCancelled = false;
        recordedScreen.clear();
        syncToolbarState();
        return;
    }
    if (!obsWrapper) {
        log->warning(QStringLiteral("OBS wrapper not initialized"));
        return;
    }
    if (obsWrapper->isRecording()) {
        log->info(QStringLiteral("Stopping existing recording"));
        stopRecording();
        return;
    }
    const QString path = recordingTarget(currentRecordFormat());
    if (path.isEmpty()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        syncToolbarState();
        return;
    }
    if (!prepareRecording()) {
        log->error(QStringLiteral("Failed to prepare recording"));
        return;
    }
    obsWrapper->setCaptureCursor(settings::readBool(*settings, settings::key::showCursor, true));
    obsWrapper->setMouseEffects(settings::readBool(*settings, settings::key::mouseSwitch, true));

    platform::setExcludedFromCapture(this, true);
    if (fullscreenToolbar)
        platform::setExcludedFromCapture(fullscreenToolbar, true);

    recordTime = QTime(0, 0, 0, 0);
    if (fullscreenToolbar)
        fullscreenToolbar->setTimerText(QStringLiteral("00:00:00"));
    if (drawWindow)
        drawWindow->setTimerText(QStringLiteral("00:00:00"));
    recordTimer->start(1000); // a second of its own, whatever a pause left of the last one

    recordedScreen = monitorchoice::key(recordingScreen());
    recordedMonitorLost = false;
    log->info(QStringLiteral("Starting recording to file: %1 on %2").arg(path, recordedScreen));
    beginRecording(path, currentRecordFormat());
}

void SCMainWindow::cancelCountdown()
{
    if (!countdownWidget)
        return;
    countdownCancelled = true;
    countdownWidget->stop();
    countdownWidget->hide();
    SCLogger::instance()->info(QStringLiteral("Countdown cancelled"));
}

bool SCMainWindow::readyToClose()
{
    closeRequested = true;
    if (countdownWidget) {
        cancelCountdown();
        return true;
    }
    if (!recordingActive)
        return true;
    // The window goes once the file is complete (status 2 closes it again):
    // releasing the engine while its encoder still runs crashed.
    SCLogger::instance()->info(QStringLiteral("Closing once the recording is complete"));
    stopRecording();
    return false;
}

bool SCMainWindow::finishWithoutDisplay()
{
    // A window touched now would be created or changed through a connection
    // that is gone (Xlib crashed in XChangeProperty making the toolbar's
    // native window): only the file and the library are looked after.
    displayGone = true;
    return finishRecordingNow();
}

bool SCMainWindow::finishRecordingNow()
{
    if (!obsWrapper || (!recordingActive && !obsWrapper->isRecording()))
        return true;
    closeRequested = true;
    if (obsWrapper->finishRecording(60000))
        return true;
    SCLogger::instance()->error(QStringLiteral("The recording was not complete when the program ended"));
    return false;
}

bool SCMainWindow::stopControlVisible() const
{
    // The toolbar, or the frame of a region or window recording with its stop.
    return (fullscreenToolbar && fullscreenToolbar->isVisible() && fullscreenToolbar->isShown())
        || (drawWindow && drawWindow->isVisible());
}

void SCMainWindow::syncToolbarState()
{
    if (fullscreenToolbar) {
        fullscreenToolbar->setRecordingState(recordingActive);
        fullscreenToolbar->setPausedState(recordingActive && recordingPaused);
    }
}

void SCMainWindow::showWarning(const QString &text, const QString &detail)
{
    // A box over a minimised window is not shown by every window manager.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    QMessageBox box(QMessageBox::Warning, tr("Warning"), breakableText(text), QMessageBox::Ok, isVisible() ? this : nullptr);
    if (!detail.isEmpty())
        box.setInformativeText(breakableText(detail));
    box.setStyleSheet(messageBoxStyleSheet());
    box.exec();
}

QString SCMainWindow::recordingTarget(int format)
{
    QString name = QStringLiteral("Recording_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH-mm-ss"));
    const QString custom = ui->filenameEdit->text().trimmed();
    if (!custom.isEmpty()) {
        // The name is a file name, not a path: it must not lead elsewhere.
        if (!platform::isValidFileName(custom)) {
            SCLogger::instance()->warning(QStringLiteral("Refused recording file name: %1").arg(custom));
            showWarning(tr("The file name cannot be used:") + QLatin1Char(' ') + platform::fileNameRule(), custom);
            return QString();
        }
        name = custom;
    }

    // The whole path, as a user on a fresh machine has no ~/Videos yet. Only a
    // local folder: anything else would be taken as a network address.
    QString folder = ui->saveLocationLineEdit->text();
    if (!settings::isLocalFolderPath(folder)) {
        folder = offerDefaultSaveFolder(folder);
        if (folder.isEmpty())
            return QString();
    }
    if (!QDir().mkpath(folder)) {
        SCLogger::instance()->warning(QStringLiteral("Cannot create the save folder: %1").arg(folder));
        showWarning(tr("The folder cannot be created. Choose another save location."), QDir::toNativeSeparators(folder));
        return QString();
    }

    // Never overwrite an earlier recording: "name (2)", "name (3)" ...
    const QString extension = QLatin1Char('.') + options::recordFormatName(format).toLower();
    const QString base = filenames::firstFreeBase(folder, name, extension);

    // The file system has the last word (a name too long, a folder that cannot
    // be written): ask it with the real file, and leave nothing behind.
    QFile probe(base + extension);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        SCLogger::instance()->warning(
            QStringLiteral("Cannot write the recording %1: %2").arg(probe.fileName(), probe.errorString()));
        showWarning(tr("The recording cannot be saved under this name."),
                    QDir::toNativeSeparators(probe.fileName()) + QStringLiteral("\n") + probe.errorString());
        return QString();
    }
    probe.close();
    probe.remove();
    return base;
}

void SCMainWindow::tellAboutUnsafeRecording()
{
    // Without its note a recording cannot be recovered after a crash, and
    // without the library file it is gone from the library after a restart.
    // The recording still runs; the user hears of it once, not at every start.
    QStringList texts;
    QStringList reasons;
    QString why;
    if (!canWriteIn(recovery::journalFolder(), &why)) {
        texts << tr("This recording is not protected against a crash: if the program ends before it is saved, it "
                    "cannot be recovered.");
        reasons << why;
    }
    if (fileManager && !fileManager->canSave(&why)) {
        texts << tr("After a restart, this recording will not be listed under Files.");
        reasons << why;
    }
    const QString state = reasons.join(QLatin1Char('\n'));
    if (state == toldUnsafeRecording)
        return;
    toldUnsafeRecording = state;
    if (state.isEmpty()) {
        SCLogger::instance()->info(QStringLiteral("Recordings are noted and kept in the library again"));
        return;
    }
    SCLogger::instance()->warning(QStringLiteral("Recording without crash safety or library entry: %1").arg(state));
    showWarning(texts.join(QLatin1Char(' ')), tr("This folder cannot be written:") + QLatin1Char('\n') + state);
}

QString SCMainWindow::offerDefaultSaveFolder(const QString &refused)
{
    const QString fallback = settings::defaultRecordSaveLocation();
    SCLogger::instance()->warning(QStringLiteral("Refused save folder: %1").arg(refused));
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("The save folder \"%1\" cannot be used: recordings are saved in a folder on this "
                                   "computer, given by its full path.\n\nSave in %2 instead?")
                        .arg(refused, fallback),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setStyleSheet(messageBoxStyleSheet());
    if (box.exec() != QMessageBox::Yes)
        return QString();
    ui->saveLocationLineEdit->setText(fallback);
    saveLocation = fallback;
    settings->setValue(settings::key::recordSaveLocation, fallback);
    return fallback;
}

void SCMainWindow::beginRecording(const QString &basePath, int format)
{
    SCLogger *log = SCLogger::instance();
    const QRect area = recordingArea();
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(area.width()).arg(area.height()));
    const auto w = uint32_t(ui->widthLineEdit->text().toInt());
    const auto h = uint32_t(ui->heightLineEdit->text().toInt());
    obsWrapper->setupFFmpeg(basePath, w, h, 30, 4, format);
    // The library gets the file once it is complete (status 2 without an error).
    recordingFile = basePath + QLatin1Char('.') + options::recordFormatName(format).toLower();
    recordingFileType = options::isAudioOnlyFormat(format) ? QStringLiteral("audio") : QStringLiteral("video");
    obsWrapper->startRecording();
    log->info(QStringLiteral("Recording started..."));
}

void SCMainWindow::onRecordStatusChanged(int status)
{
    SCLogger::instance()->info(QStringLiteral("Recording status: %1").arg(status));
    if (status == 0) {
        recordingActive = true;
        if (displayGone)
            return;
        updateMonitorButtons();
        ui->recordingIcon->setPixmap(
            QIcon(QStringLiteral(":/res/forms/images/stop-recording.svg")).pixmap(ui->recordingIcon->size()));
        ui->recordingLabel->setText(tr("Stop Recording"));
        styleRecordingLabel();
        if (fullscreenToolbar)
            fullscreenToolbar->setRecordingState(true);
        if (drawWindow)
            drawWindow->setRecordingState(true);
        startHealthWatch();
        // The main window stays minimised while recording: without a visible
        // stop the only way out would be to kill the program.
        if (options::isAudioOnlyFormat(currentRecordFormat()) || !stopControlVisible()) {
            ensureFullscreenToolbar();
            fullscreenToolbar->showToolbar();
            fullscreenToolbar->setRecordingState(true);
        }
        return;
    }
    if (status != 2)
        return;

    recordingActive = false;
    stopHealthWatch();
    recordingPaused = false; // the controls show it with their idle state
    const bool unseen = std::exchange(stoppedOutOfSight, false);
    recordedScreen.clear();
    const bool monitorLost = std::exchange(recordedMonitorLost, false);
    if (!displayGone) {
        restoreRecordingControls();
        updateMonitorButtons();
    }

    const QString file = std::exchange(recordingFile, QString());
    const QString type = std::exchange(recordingFileType, QString());
    // A recording the engine ended with an error must not look like a success,
    // nor leave a row in the library for a file that is not there.
    const int code = obsWrapper->lastStopCode();
    if (code != 0) {
        const QString detail = obsWrapper->lastError();
        SCLogger::instance()->error(
            QStringLiteral("Recording failed with code %1: %2").arg(code).arg(detail.isEmpty() ? QStringLiteral("-") : detail));
        const QString message = code == OBS_OUTPUT_NO_SPACE   ? diskFullMessage(file, type)
                                : obsWrapper->lastRecordingLost() ? lostRecordingMessage()
                                                                  : tr("The recording failed.");
        if (!closeRequested)
            showWarning(message, detail);
    } else if (!file.isEmpty() && !QFileInfo::exists(file)) {
        SCLogger::instance()->error(QStringLiteral("The finished recording is not there: %1").arg(file));
        if (!closeRequested)
            showWarning(lostRecordingMessage(), QDir::toNativeSeparators(file));
    } else if (fileManager && !file.isEmpty()) {
        fileManager->addFile(file, type);
        if (unseen && !closeRequested && !displayGone)
            tellSaved(file, true);
        if (monitorLost && !closeRequested) {
            showWarning(tr("The recording stopped because its monitor was disconnected. What was recorded until then "
                           "is saved."),
                        QDir::toNativeSeparators(file));
            onScreensChanged();
        }
    }
    if (closeRequested) {
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (code == 0 && !file.isEmpty() && QFileInfo::exists(file))
        QTimer::singleShot(0, this, &SCMainWindow::showLibraryAfterRecording);
}

void SCMainWindow::restoreRecordingControls()
{
    if (fullscreenToolbar)
        fullscreenToolbar->setFinishing(false);
    ui->recordingIcon->setPixmap(
        QIcon(QStringLiteral(":/res/forms/images/start-recording.svg")).pixmap(ui->recordingIcon->size()));
    ui->recordingLabel->setText(tr("Start Recording"));
    styleRecordingLabel();
    if (recordTimer)
        recordTimer->stop();
    platform::setExcludedFromCapture(this, false);
    if (fullscreenToolbar) {
        platform::setExcludedFromCapture(fullscreenToolbar, false);
        fullscreenToolbar->setRecordingState(false);
        fullscreenToolbar->setTimerText(QStringLiteral("00:00:00"));
    }
    if (drawWindow) {
        drawWindow->setRecordingState(false);
        drawWindow->setTimerText(QStringLiteral("00:00:00"));
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

QString SCMainWindow::diskFullMessage(const QString &file, const QString &type)
{
    // What reached the disk before it filled up plays on its own (the MP4 is
    // written in fragments); only a file with something playable goes into the library.
    const double seconds = file.isEmpty() ? 0 : remux::playableSeconds(file);
    SCLogger::instance()->warning(QStringLiteral("Disk full: %1 s kept in %2").arg(seconds).arg(file));
    if (seconds <= 0)
        return tr("The recording stopped because the disk is full.") + QLatin1Char(' ')
            + QStringLiteral("Nothing of it could be kept.");
    if (fileManager && !fileManager->contains(file))
        fileManager->addFile(file, type);
    return tr("The recording stopped because the disk is full.") + QLatin1Char(' ')
        + QStringLiteral("The first %1 seconds were kept in %2.").arg(qRound(seconds)).arg(QDir::toNativeSeparators(file));
}

QString SCMainWindow::lostRecordingMessage()
{
    return tr("The recording could not be saved: its file was removed or moved while it was being recorded.");
}

void SCMainWindow::updateRecordingTime()
{
    if (recordTimer->interval() != 1000)
        recordTimer->setInterval(1000); // the rest of a second begun before a pause is over
    recordTime = recordTime.addSecs(1);
    const QString text = recordTime.toString(QStringLiteral("hh:mm:ss"));
    if (fullscreenToolbar)
        fullscreenToolbar->setTimerText(text);
    if (drawWindow)
        drawWindow->setTimerText(text);
}

void SCMainWindow::stopRecording()
{
    if (!obsWrapper || !obsWrapper->isRecording())
        return;
    // A hot key brings the window back at once: what counts is where it was at the stop.
    stoppedOutOfSight = outOfSight();
    const int result = obsWrapper->stopRecording(false);
    SCLogger::instance()->info(QStringLiteral("Recording stopped... %1").arg(result));
    // The time ends with the stop, not when the file is done (a GIF takes a while).
    if (recordTimer)
        recordTimer->stop();
    showFinishing(-1);
}

void SCMainWindow::showFinishing(int percent)
{
    if (displayGone || !recordingActive || obsWrapper->isRecording())
        return;
    const QString text = percent < 0 ? tr("Saving...") : tr("Saving...") + QStringLiteral(" %1%").arg(percent);
    ui->recordingLabel->setText(text);
    styleRecordingLabel();
    if (fullscreenToolbar)
        fullscreenToolbar->setFinishing(true, text);
}
