// The Screenshot page: the three capture tiles, format and folder, and what
// follows a saved screenshot.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "platform/screencast.h"
#include "app/settings.h"
#include "screenshot/scscreenshot.h"
#include "recording/scfullscreentoolbar.h"
#include "screenshot/screenshotcountdown.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/monitorchoice.h"
#include "tools/screenarea.h"
#include "tools/windowhighlighter.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

void SCMainWindow::setupScreenshotPage()
{
    screenshot = new SCScreenshot(this);
    // Queued: the box comes once the frame, its toolbar and strokes are back on the screen.
    connect(screenshot, &SCScreenshot::error, this, &SCMainWindow::showScreenshotError, Qt::QueuedConnection);
    connect(ui->screenshotFormatComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings->setValue(settings::key::screenshotFormat, options::screenshotFormatName(index));
    });
    connect(ui->changeScreenshotFileLocationBtn, &QPushButton::clicked, this,
            &SCMainWindow::onChangeScreenshotLocationClicked);
    connect(ui->openScreenshotFileLocationBtn, &QPushButton::clicked, this, [this] {
        const QString folder = ui->screenshotFileLocationLineEdit->text();
        if (!folder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connect(ui->screenshotDelayComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings->setValue(settings::key::screenshotDelay, ScreenshotCountdown::choices().value(index));
    });
    for (QWidget *tile : {ui->fullScreenShotWidget, ui->selectRegionShotWidget, ui->selectWindowShotWidget})
        tile->installEventFilter(this);
    setupStillScreenOption();
}

void SCMainWindow::loadScreenshotSettings()
{
    QSignalBlocker blocker(ui->screenshotFormatComboBox);
    ui->screenshotFormatComboBox->setCurrentIndex(
        options::screenshotFormatIndex(settings->value(settings::key::screenshotFormat)));
    // A value the list does not offer (edited by hand) is no delay.
    QSignalBlocker delayBlocker(ui->screenshotDelayComboBox);
    ui->screenshotDelayComboBox->setCurrentIndex(
        qMax(0, ScreenshotCountdown::choices().indexOf(settings->value(settings::key::screenshotDelay, 0).toInt())));
    ui->screenshotFileLocationLineEdit->setText(settings->value(settings::key::screenshotSaveLocation).toString());
    ui->screenshotFileLocationLineEdit->setReadOnly(true);
    ui->openScreenshotFileLocationBtn->setToolTip(tr("Open Folder"));
}

bool SCMainWindow::screenshotTileEvent(QWidget *tile, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    return activateScreenshotTile(tile);
}

bool SCMainWindow::activateScreenshotTile(QWidget *tile)
{
    if (tile == ui->fullScreenShotWidget)
        startFullScreenShot();
    else if (tile == ui->selectRegionShotWidget)
        startRegionShot();
    else if (tile == ui->selectWindowShotWidget && platform::isPortalSession()
             && !platform::portalWindowSourceAvailable())
        showWarning(windowSourceMissingText());
    else if (tile == ui->selectWindowShotWidget)
        startWindowShot();
    else
        return false;
    return true;
}

QList<QWidget *> SCMainWindow::ownWindows()
{
    QList<QWidget *> windows{this};
    if (fullscreenToolbar)
        windows.append(fullscreenToolbar);
    if (drawWindow)
        windows << drawWindow << drawWindow->buttonBar();
    return windows;
}

SCScreenshotWindow *SCMainWindow::createScreenshotWindow(const QWidget *picked)
{
    if (screenshotWindow) {
        screenshotWindow->hide(); // gives up its keys before the new frame takes them
        screenshotWindow->deleteLater();
    }
    screenshotWindow = new SCScreenshotWindow(screenshot);
    // The program's other windows stay out of the picture too.
    for (QWidget *own : ownWindows()) {
        if (own != picked)
            screenshotWindow->addOwnWindow(own);
    }
    connect(screenshotWindow, &SCScreenshotWindow::screenshotSaved, this, &SCMainWindow::onScreenshotSaved);
    return screenshotWindow;
}

void SCMainWindow::startFullScreenShot()
{
    const int delay = settings->value(settings::key::screenshotDelay, 0).toInt();
    if (delay <= 0) {
        SCScreenshotWindow *frame = createScreenshotWindow();
        frame->setStillScreen(takeStillScreen()); // none when the option is off
        frame->setGeometry(fullScreenTarget()->geometry());
        frame->setFullScreen(true);
        frame->show();
        return;
    }
    if (findChild<ScreenshotCountdown *>())
        return; // one is counting already
    auto *countdown = new ScreenshotCountdown;
    countdown->setParent(this, countdown->windowFlags()); // goes with the window
    connect(countdown, &ScreenshotCountdown::finished, this, [this, countdown] { takeDelayedFullScreenShot(countdown); });
    countdown->start(delay, fullScreenTarget()->geometry());
}

void SCMainWindow::takeDelayedFullScreenShot(QWidget *countdown)
{
    // Taken at once, without a frame: showing one would take the focus and
    // close the menu the delay was for. The count is kept out like our other windows.
    SCScreenshotWindow *frame = createScreenshotWindow();
    frame->addOwnWindow(countdown);
    frame->setGeometry(fullScreenTarget()->geometry());
    frame->setFullScreen(true);
    if (std::unique_ptr<StillScreen> still = takeStillScreen({countdown})) {
        // The moment is in the picture: the frame may take the focus now, to annotate it.
        frame->setStillScreen(std::move(still));
        frame->show();
    } else {
        frame->saveScreenshot(); // a failure is told by the saver's error
    }
    countdown->hide();
    countdown->deleteLater();
}

void SCMainWindow::startRegionShot()
{
    // One pending connection however often the region shot is started.
    connect(areaSelector.get(), &AreaSelector::areaSelected, this, &SCMainWindow::onScreenshotAreaSelected,
            Qt::UniqueConnection);
    showRegionStill(); // none when the option is off
    // On the monitor under the pointer: a region on any monitor is a drag away.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    areaSelector->setGeometry((screen ? screen : QGuiApplication::primaryScreen())->geometry());
    areaSelector->showOverScreen();
    areaSelector->raise();
    areaSelector->activateWindow();
}

void SCMainWindow::onScreenshotAreaSelected(const QRect &area)
{
    SCScreenshotWindow *frame = createScreenshotWindow();
    // The selector reports the area from its own top-left.
    frame->setGeometry(area.translated(areaSelector->geometry().topLeft()));
    frame->setFullScreen(false);
    frame->setStillScreen(std::move(regionStill));
    frame->show();
    QGuiApplication::restoreOverrideCursor();
    areaSelector->hide();
    disconnect(areaSelector.get(), &AreaSelector::areaSelected, this, &SCMainWindow::onScreenshotAreaSelected);
}

void SCMainWindow::startWindowShot()
{
    if (!windowPickerUsable())
        return;
    connect(windowHighlighter, &WindowHighlighter::windowClicked, this,
            &SCMainWindow::onScreenshotWindowSelected, Qt::UniqueConnection);
    windowHighlighter->show();
}

void SCMainWindow::onScreenshotWindowSelected(const QRect &physical)
{
    // In the logical place of the screen that holds the window's top-left corner.
    const QRect logical = monitorchoice::logicalFromPhysical(physical);
    // The picker reports whatever window lies under the pointer, ours too: the
    // one the user picked is what they want to see (within the picker's rounding).
    const QWidget *picked = nullptr;
    for (const QWidget *own : ownWindows()) {
        const QRect frame = own->frameGeometry();
        if (own->isVisible() && (frame.topLeft() - logical.topLeft()).manhattanLength() <= 2
            && qAbs(frame.width() - logical.width()) <= 1 && qAbs(frame.height() - logical.height()) <= 1) {
            picked = own;
            break;
        }
    }
    SCScreenshotWindow *frame = createScreenshotWindow(picked);
    frame->setGeometry(logical);
    frame->setFullScreen(false);
    frame->show();
    disconnect(windowHighlighter, &WindowHighlighter::windowClicked, this,
               &SCMainWindow::onScreenshotWindowSelected);
    windowHighlighter->hide();
}

void SCMainWindow::onScreenshotSaved(const QString &path)
{
    fileManager->addFile(path, QStringLiteral("screenshot"));
    copyScreenshot(path);
    if (outOfSight())
        tellSaved(path, false);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Screenshot Saved"),
                    QStringLiteral("Screenshot saved to: %1").arg(path), QMessageBox::Ok);
    box.setStyleSheet(messageBoxStyleSheet());
    box.exec();
    onImageTabClicked();
    QTimer::singleShot(0, this, [this] {
        showFilesPage();
        fileManager->selectFile(0);
    });
}

void SCMainWindow::showScreenshotError(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Screenshot Error"),
                    QStringLiteral("Screenshot error: %1").arg(message), QMessageBox::Ok);
    box.setStyleSheet(messageBoxStyleSheet());
    // A still picture lies above every ordinary window: the box goes over it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, screenshotWindow && screenshotWindow->stillScreen());
    box.exec();
}

void SCMainWindow::onChangeScreenshotLocationClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Choose Screenshot Save Location"), ui->screenshotFileLocationLineEdit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    ui->screenshotFileLocationLineEdit->setText(folder);
    settings->setValue(settings::key::screenshotSaveLocation, folder);
}

SCScreenshotWindow *SCMainWindow::currentScreenshotWindow() const
{
    return screenshotWindow;
}
