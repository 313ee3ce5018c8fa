// The recording controller: engine bring-up, the recording area with its crop
// and video size, and a recording from the countdown to the library entry.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "platform/platform.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

int physical(double logical, double dpr)
{
    return int(logical * dpr); // truncated toward zero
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

    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning() << "Failed to get primary screen";
        return;
    }
    const QRect geometry = screen->geometry();
    areaTopLeft = geometry.topLeft();
    areaBottomRight = geometry.bottomRight();

    const qreal dpr = devicePixelRatioF();
    if (!obsWrapper->initialize(uint32_t(physical(geometry.width(), dpr)), uint32_t(physical(geometry.height(), dpr)),
                                30)) {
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

    ui->screenSwitch->setChecked(settings::readBool(*settings, settings::key::screenSwitch, true));
    // The audio devices must match their switches even when setChecked changes nothing.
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

void SCMainWindow::applyRecordingArea()
{
    SCLogger *log = SCLogger::instance();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal dpr = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    log->debug(QStringLiteral("Screen geometry: x=%1, y=%2, width=%3, height=%4")
                   .arg(g.x())
                   .arg(g.y())
                   .arg(g.width())
                   .arg(g.height()));

    // The crop is in the monitor's own pixels: on X11 the primary monitor need
    // not sit at the top-left of the screen (Windows always puts it there).
    const double left = (areaTopLeft.x() - g.x()) * dpr;
    const double right = (g.x() + g.width() - areaBottomRight.x()) * dpr;
    const double top = (areaTopLeft.y() - g.y()) * dpr;
    const double bottom = (g.y() + g.height() - areaBottomRight.y()) * dpr;
    log->debug(QStringLiteral("position %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom));

    const QRect area = recordingArea();
    ui->widthLineEdit->setText(QString::number(physical(area.width(), dpr)));
    ui->heightLineEdit->setText(QString::number(physical(area.height(), dpr)));

    const QStringList names = obsWrapper->monitorNames();
    if (names.size() > 1)
        obsWrapper->setCaptureRegion(names.at(1).toUtf8().constData(), int(left), int(right), int(top), int(bottom));
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(area.width()).arg(area.height()));

    if (!recordingActive) {
        const auto w = uint32_t(physical(area.width(), dpr));
        const auto h = uint32_t(physical(area.height(), dpr));
        if (obsWrapper->resetVideo(w, h, w, h, 30) != 0)
            log->warning(QStringLiteral("Failed to reset video"));
    }
}

bool SCMainWindow::prepareRecording()
{
    SCLogger *log = SCLogger::instance();
    QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpr = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    QRect rect = recordingArea();
    if (areaTopLeft.x() - g.x() < 1) {
        areaTopLeft = g.topLeft();
        areaBottomRight = g.bottomRight();
        applyRecordingArea();
        rect = QRect(0, 0, g.width(), g.height());
    }
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(rect.width()).arg(rect.height()));
    const auto w = uint32_t(physical(rect.width(), dpr));
    const auto h = uint32_t(physical(rect.height(), dpr));
    if (obsWrapper->resetVideo(w, h, w, h, 30) != 0) {
        log->warning(QStringLiteral("Failed to reset video"));
        return false;
    }
    return true;
}

void SCMainWindow::ensureFullscreenToolbar()
{
    if (fullscreenToolbar)
        return;
    fullscreenToolbar = new SCFullscreenToolbar;
    connect(fullscreenToolbar, &SCFullscreenToolbar::recordingToggled, this, [this](bool isRecording) {
        if (isRecording)
            startRecordingHandler();
        else
            stopRecording();
    });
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
    // Stopping until the engine reports the file complete (a GIF is written
    // after the stop): a new start now would get the old recording's status.
    if (recordingActive && obsWrapper && !obsWrapper->isRecording()) {
        log->info(QStringLiteral("Still finishing the previous recording"));
        return;
    }
    setWindowState(windowState() | Qt::WindowMinimized);

    auto *countdown = new SCCountdownWidget;
    countdownWidget = countdown;
    countdown->move(areaTopLeft.x() + (areaBottomRight.x() - areaTopLeft.x()) / 2 - countdown->width() / 2,
                    areaTopLeft.y() + (areaBottomRight.y() - areaTopLeft.y()) / 2 - countdown->height() / 2);
    countdown->start(3);
    countdown->waitUntilFinished();
    countdown->deleteLater();
    countdownWidget = nullptr;
    log->debug(QStringLiteral("Countdown finished"));

    if (countdownCancelled) {
        countdownCancelled = false;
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
    const int format = currentRecordFormat();
    const QString path = makeRecordingFilePath(format);
    if (path.isEmpty()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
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
    recordTimer->start();

    log->info(QStringLiteral("Starting recording to file: %1").arg(path));
    beginRecording(path, format);
}

QString SCMainWindow::makeRecordingFilePath(int format)
{
    QString name = QStringLiteral("Recording_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH-mm-ss"));
    const QString custom = ui->filenameEdit->text().trimmed();
    if (!custom.isEmpty()) {
        // The name is a file name, not a path: it must not lead elsewhere.
        const QString refused = platform::invalidFileNameCharacters();
        const bool bad = custom == QLatin1String(".") || custom == QLatin1String("..")
            || std::any_of(custom.cbegin(), custom.cend(), [&](QChar c) { return refused.contains(c) || c < u' '; });
        if (bad) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                            QStringLiteral("The file name \"%1\" cannot be used: a file name must not contain any of "
                                           "these characters: %2")
                                .arg(custom, refused),
                            QMessageBox::Ok);
            box.setStyleSheet(messageBoxStyleSheet());
            box.exec();
            SCLogger::instance()->warning(QStringLiteral("Refused recording file name: %1").arg(custom));
            return QString();
        }
        name = custom;
    }

    const QString folder = ui->saveLocationLineEdit->text();
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);

    // Never overwrite an earlier recording: "name (2)", "name (3)" ...
    const QString extension = QLatin1Char('.') + options::recordFormatName(format).toLower();
    QString base = folder + QLatin1Char('/') + name;
    for (int n = 2; QFileInfo::exists(base + extension); ++n)
        base = folder + QLatin1Char('/') + name + QStringLiteral(" (%1)").arg(n);
    return base;
}

void SCMainWindow::beginRecording(const QString &basePath, int format)
{
    SCLogger *log = SCLogger::instance();
    const QRect area = recordingArea();
    log->debug(QStringLiteral("Recording area set to: %1x%2").arg(area.width()).arg(area.height()));
    const auto w = uint32_t(ui->widthLineEdit->text().toInt());
    const auto h = uint32_t(ui->heightLineEdit->text().toInt());
    obsWrapper->setupFFmpeg(basePath, w, h, 30, 4, format);
    obsWrapper->startRecording();
    log->info(QStringLiteral("Recording started..."));
    if (fileManager) {
        fileManager->addFile(basePath + QLatin1Char('.') + options::recordFormatName(format).toLower(),
                             options::isAudioOnlyFormat(format) ? QStringLiteral("audio") : QStringLiteral("video"));
    }
}

void SCMainWindow::onRecordStatusChanged(int status)
{
    SCLogger::instance()->info(QStringLiteral("Recording status: %1").arg(status));
    if (status == 0) {
        recordingActive = true;
        ui->recordingIcon->setPixmap(
            QIcon(QStringLiteral(":/res/forms/images/stop-recording.svg")).pixmap(ui->recordingIcon->size()));
        ui->recordingLabel->setText(tr("Stop Recording"));
        if (fullscreenToolbar)
            fullscreenToolbar->setRecordingState(true);
        if (options::isAudioOnlyFormat(currentRecordFormat())) {
            ensureFullscreenToolbar();
            fullscreenToolbar->showToolbar();
            fullscreenToolbar->setRecordingState(true);
        }
        return;
    }
    if (status != 2)
        return;

    recordingActive = false;
    ui->recordingIcon->setPixmap(
        QIcon(QStringLiteral(":/res/forms/images/start-recording.svg")).pixmap(ui->recordingIcon->size()));
    ui->recordingLabel->setText(tr("Start Recording"));
    if (recordTimer)
        recordTimer->stop();
    platform::setExcludedFromCapture(this, false);
    if (fullscreenToolbar) {
        platform::setExcludedFromCapture(fullscreenToolbar, false);
        fullscreenToolbar->setRecordingState(false);
        fullscreenToolbar->setTimerText(QStringLiteral("00:00:00"));
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);

    // A recording the engine ended with an error must not look like a success.
    const int code = obsWrapper->lastStopCode();
    if (code != 0) {
        const QString detail = obsWrapper->lastError();
        SCLogger::instance()->error(
            QStringLiteral("Recording failed with code %1: %2").arg(code).arg(detail.isEmpty() ? QStringLiteral("-") : detail));
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                        code == OBS_OUTPUT_NO_SPACE ? QStringLiteral("The recording stopped because the disk is full.")
                                   : QStringLiteral("The recording failed."),
                        QMessageBox::Ok, this);
        if (!detail.isEmpty())
            box.setInformativeText(detail);
        box.setStyleSheet(messageBoxStyleSheet());
        box.exec();
    }
    QTimer::singleShot(0, this, &SCMainWindow::showLibraryAfterRecording);
}

void SCMainWindow::updateRecordingTime()
{
    recordTime = recordTime.addSecs(1);
    const QString text = recordTime.toString(QStringLiteral("hh:mm:ss"));
    if (fullscreenToolbar)
        fullscreenToolbar->setTimerText(text);
}

void SCMainWindow::stopRecording()
{
    if (!obsWrapper || !obsWrapper->isRecording())
        return;
    const int result = obsWrapper->stopRecording(false);
    SCLogger::instance()->info(QStringLiteral("Recording stopped... %1").arg(result));
}
