// The Recording page's options: switches, format, mode tiles, ratio, file
// name and save folder, with their persistence.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "platform/screencast.h"
#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/drawwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>

namespace {

struct ModeTile
{
    const char *tile;
    const char *iconLabel;
    const char *normal;
    const char *selected;
    const char *textLabel;
};

constexpr ModeTile kModeTiles[] = {
    {"fullScreenWidget", "fullScreenIcon", ":/res/forms/images/full-screen.svg",
     ":/res/forms/images/full-screen-white.svg", "fullScreenLabel"},
    {"selectRegionWidget", "selectRegionIcon", ":/res/forms/images/select-region.svg",
     ":/res/forms/images/select-region-white.svg", "selectRegionLabel"},
    {"selectWindowWidget", "selectWindowIcon", ":/res/forms/images/lock-window.svg",
     ":/res/forms/images/lock-window-white.svg", "selectWindowLabel"},
};

// The tile's label at the largest size (7.5 pt down to 6 pt) at which its text
// fits on one line in the selected tile's bold weight, so that no language
// wraps it and selecting a tile never changes its size.
QString tileLabelSize(const QWidget *tile, const QLabel *label)
{
    const int room = tile->width() - 14; // margins 6 and border 1, both sides
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    qreal size = 7.5;
    for (; size > 6.0; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
            break;
    }
    return QString::number(size);
}

void setIcon(QLabel *label, const char *path)
{
    if (label)
        label->setPixmap(QIcon(QString::fromLatin1(path)).pixmap(label->size()));
}

} // namespace

void SCMainWindow::loadSettings()
{
    // No signals are blocked: at construction the handlers are not connected
    // yet, and after the settings window saved, a new format must re-sync the
    // screen switch and a new effect option the engine, as a change on the page does.
    ui->recordFormatComboBox->setCurrentIndex(options::recordFormatIndex(settings->value(settings::key::recordFormat)));
    showSaveLocation(settings->value(settings::key::recordSaveLocation).toString());
    ui->saveLocationLineEdit->setReadOnly(true);
    ui->mouseSwitch->setChecked(settings::readBool(*settings, settings::key::showHighlight, true));
    ui->openFolderBtn->setToolTip(tr("Open Folder"));
    loadScreenshotSettings();
}

void SCMainWindow::setupRecordingOptions()
{
    connect(ui->screenSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onScreenSwitchChanged);
    connect(ui->speakerSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onSpeakerSwitchChanged);
    connect(ui->micSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onMicSwitchChanged);
    connect(ui->mouseSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onMouseSwitchChanged);
    connect(ui->recordFormatComboBox, &QComboBox::currentIndexChanged, this, &SCMainWindow::onRecordFormatChanged);
    connect(ui->ratioComboBox, &QComboBox::currentTextChanged, this, &SCMainWindow::onRatioSelectionChanged);
    connect(ui->lockRadioBtn, &QPushButton::toggled, this, &SCMainWindow::onLockToggled);
    connect(ui->changeLocationBtn, &QPushButton::clicked, this, &SCMainWindow::onChangeLocationClicked);
    connect(ui->openFolderBtn, &QPushButton::clicked, this, [this] { openFolder(ui->saveLocationLineEdit->text()); });

    for (QWidget *tile : {static_cast<QWidget *>(ui->fullScreenWidget), static_cast<QWidget *>(ui->selectRegionWidget),
                          static_cast<QWidget *>(ui->selectWindowWidget)})
        tile->installEventFilter(this);
    ui->recordingControlWidget->installEventFilter(this);
}

void SCMainWindow::setAreaToScreen()
{
    const QRect screen = fullScreenTarget()->geometry();
    areaTopLeft = screen.topLeft();
    areaBottomRight = screen.bottomRight();
}

void SCMainWindow::onScreenSwitchChanged(bool checked)
{
    if (checked) {
        screenEnabled = true;
        highlightRecordingMode(ui->fullScreenWidget);
        setAreaToScreen();
        applyRecordingArea();
        if (drawWindow)
            drawWindow->hide();
        ensureFullscreenToolbar();
        fullscreenToolbar->showToolbar();
        if (options::isAudioOnlyFormat(ui->recordFormatComboBox->currentIndex()))
            ui->recordFormatComboBox->setCurrentIndex(options::MP4);
    } else {
        screenEnabled = false;
        highlightRecordingMode(nullptr);
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        if (drawWindow)
            drawWindow->hide();
        if (!options::isAudioOnlyFormat(ui->recordFormatComboBox->currentIndex()))
            ui->recordFormatComboBox->setCurrentIndex(options::MP3);
    }
    settings->setValue(settings::key::screenSwitch, checked);
}

void SCMainWindow::onSpeakerSwitchChanged(bool checked)
{
    if (obsWrapper) {
        if (checked) {
            obsWrapper->setSpeakerDevice(true, QStringLiteral("default"));
            if (!speakerMeterConnection)
                speakerMeterConnection = connect(obsWrapper.get(), &ObsWrapper::playerVolumeDataChange,
                                                 ui->speakerMeter, &VolumeControl::setLevels, Qt::QueuedConnection);
        } else {
            obsWrapper->setSpeakerDevice(false, QStringLiteral("default"));
            disconnect(speakerMeterConnection);
            speakerMeterConnection = {};
            ui->speakerMeter->resetLevels();
        }
    }
    ui->speakerMeter->setActive(checked);
    settings->setValue(settings::key::speakerSwitch, checked);
}

void SCMainWindow::onMicSwitchChanged(bool checked)
{
    if (obsWrapper) {
        if (checked && obsWrapper->micDeviceNames().size() < 2) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), QStringLiteral("No microphone device found!"),
                            QMessageBox::Ok);
            box.setStyleSheet(messageBoxStyleSheet());
            box.exec();
            // Its own change back to off runs this handler again and stores false.
            ui->micSwitch->setChecked(false);
            return;
        }
        if (checked) {
            obsWrapper->setMicDevice(true, QStringLiteral("default"));
            if (!micMeterConnection)
                micMeterConnection = connect(obsWrapper.get(), &ObsWrapper::micVolumeDataChange, ui->micMeter,
                                             &VolumeControl::setLevels, Qt::QueuedConnection);
        } else {
            obsWrapper->setMicDevice(false, QStringLiteral("default"));
            disconnect(micMeterConnection);
            micMeterConnection = {};
            ui->micMeter->resetLevels();
        }
    }
    ui->micMeter->setActive(checked);
    settings->setValue(settings::key::micSwitch, checked);
}

void SCMainWindow::onMouseSwitchChanged(bool checked)
{
    if (obsWrapper)
        obsWrapper->setMouseEffects(checked);
    if (checked) {
        settings->setValue(settings::key::showCursor, true);
        settings->setValue(settings::key::showHighlight, true);
    } else {
        settings->setValue(settings::key::showHighlight, false);
    }
    settings->setValue(settings::key::mouseSwitch, checked);
}

void SCMainWindow::onRecordFormatChanged(int index)
{
    if (options::isAudioOnlyFormat(index)) {
        if (screenEnabled) {
            screenEnabled = false;
            highlightRecordingMode(nullptr);
            ensureFullscreenToolbar();
            fullscreenToolbar->showToolbar();
            ui->screenSwitch->setChecked(false);
        }
    } else if (!screenEnabled) {
        screenEnabled = true;
        highlightRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
        fullscreenToolbar->showToolbar();
        ui->screenSwitch->setChecked(true);
    }
    settings->setValue(settings::key::recordFormat, options::recordFormatName(index));
}

void SCMainWindow::ensureVideoFormat()
{
    if (!options::isAudioOnlyFormat(ui->recordFormatComboBox->currentIndex()))
        return;
    ui->recordFormatComboBox->setCurrentIndex(options::MP4);
    settings->setValue(settings::key::recordFormat, options::recordFormatName(options::MP4));
}

void SCMainWindow::highlightRecordingMode(QWidget *tile)
{
    for (const ModeTile &mode : kModeTiles) {
        auto *widget = findChild<QWidget *>(QString::fromLatin1(mode.tile));
        auto *label = findChild<QLabel *>(QString::fromLatin1(mode.textLabel));
        if (!widget || !label)
            continue;
        const QString size = tileLabelSize(widget, label);
        if (widget == tile) {
            widget->setStyleSheet(QStringLiteral("QWidget#%1 { background: #37373D; border-radius: 4px; } "
                                                 "QWidget#%1 QLabel { color: #FFFFFF; font-weight: 600; font-size: %2pt; }")
                                      .arg(widget->objectName(), size));
            setIcon(findChild<QLabel *>(QString::fromLatin1(mode.iconLabel)), mode.selected);
        } else {
            widget->setStyleSheet(QStringLiteral("QWidget#%1 QLabel { color: #99A1B0; font-weight: 500; font-size: %2pt; }")
                                      .arg(widget->objectName(), size));
            setIcon(findChild<QLabel *>(QString::fromLatin1(mode.iconLabel)), mode.normal);
        }
    }
    if (!tile)
        return;
    if (!screenEnabled) {
        screenEnabled = true;
        ui->screenSwitch->setChecked(true);
        if (options::isAudioOnlyFormat(ui->recordFormatComboBox->currentIndex()))
            ui->recordFormatComboBox->setCurrentIndex(options::MP4);
    }
}

bool SCMainWindow::recordingModeTileEvent(QWidget *tile, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    return activateRecordingModeTile(tile, static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton);
}

bool SCMainWindow::activateRecordingModeTile(QWidget *tile, bool left)
{
    if (left) {
        ui->screenSwitch->setChecked(true);
        settings->setValue(settings::key::screenSwitch, true);
        ensureVideoFormat();
    }
    if (tile == ui->fullScreenWidget) {
        if (left)
            recordingMode = 0;
        highlightRecordingMode(tile);
        onFullScreenClicked();
    } else if (tile == ui->selectRegionWidget) {
        if (left)
            recordingMode = 2;
        else
            SCLogger::instance()->info(QStringLiteral("Select region clicked"));
        highlightRecordingMode(tile);
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        if (left)
            selectAreaWithSelector();
    } else if (tile == ui->selectWindowWidget) {
        // The portal of a wlroots desktop shares whole monitors only.
        if (platform::isPortalSession() && !platform::portalWindowSourceAvailable()) {
            showWarning(windowSourceMissingText());
            return true;
        }
        // The mode stays as it was where windows cannot be picked.
        if (!windowPickerUsable())
            return true;
        if (left)
            recordingMode = 1;
        highlightRecordingMode(tile);
        selectWindowWithHighlighter();
    }
    return true;
}

void SCMainWindow::onFullScreenClicked()
{
    setAreaToScreen();
    applyRecordingArea();
    if (drawWindow)
        drawWindow->hide();
    ensureFullscreenToolbar();
    fullscreenToolbar->showToolbar();
}

void SCMainWindow::onRatioSelectionChanged(const QString &ratio)
{
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    highlightRecordingMode(ui->selectRegionWidget);
    // The item texts are the same in every language; "Custom" is translated and matches none.
    static const struct
    {
        const char *text;
        int width, height;
    } presets[] = {{"16:9", 1920, 1080}, {"9:16", 608, 1080}, {"4:3", 1440, 1080}, {"1:1", 1080, 1080}};
    for (const auto &preset : presets)
        if (ratio == QLatin1String(preset.text))
            setPresetArea(preset.width, preset.height);
    if (drawWindow && ui->ratioComboBox->currentIndex() != 0)
        ui->lockRadioBtn->setChecked(true);
}

void SCMainWindow::onLockToggled(bool checked)
{
    ui->lockRadioBtn->setIcon(QIcon(checked ? QStringLiteral(":/res/forms/images/lock.svg")
                                            : QStringLiteral(":/res/forms/images/unlock.svg")));
    if (drawWindow)
        drawWindow->setLockRatio(checked);
}

void SCMainWindow::showSaveLocation(const QString &folder)
{
    // The start of the path says where; the whole of it is in the tool tip.
    ui->saveLocationLineEdit->setText(folder);
    ui->saveLocationLineEdit->setCursorPosition(0);
    ui->saveLocationLineEdit->setToolTip(QDir::toNativeSeparators(folder));
}

QString SCMainWindow::chooseFolder(const QString &title, const QString &start)
{
    // Without a parent: the main window's dark style sheet would reach some of
    // Qt's own dialog and not the rest; the platform's look stays whole.
    QFileDialog dialog(nullptr, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.adjustSize();
    centerOnWindow(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void SCMainWindow::onChangeLocationClicked()
{
    const QString folder = chooseFolder(tr("Choose Save Location"), ui->saveLocationLineEdit->text());
    if (folder.isEmpty())
        return;
    showSaveLocation(folder);
    settings->setValue(settings::key::recordSaveLocation, folder);
}

void SCMainWindow::onSaveLocationClicked()
{
    SCLogger::instance()->info(QStringLiteral("Save location clicked"));
    const QString folder = chooseFolder(tr("Select Save Location"), saveLocation);
    if (folder.isEmpty())
        return;
    saveLocation = folder;
    showSaveLocation(folder);
}

QString SCMainWindow::windowSourceMissingText()
{
    // wlroots desktops (sway) offer whole monitors only through the portal.
    return tr("This desktop lets programs record whole screens only, not a single window. Use Full Screen or Select "
              "Region instead.");
}
