#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/buildconfig.h"
#include "app/sclogger.h"
#include "app/sctranslator.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"
#include "tools/areaselector.h"
#include "tools/sccamerawindow.h"
#include "platform/platform.h"
#include "tools/drawwindow.h"
#include "tools/windowhighlighter.h"
#include "widgets/framelesswindowagent.h"
#include "widgets/stylesheet.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

namespace {

const QString kMainStyleSheet = QStringLiteral(":/res/style/main-window.qss");

QString iconPath(const QString &name)
{
    return QStringLiteral(":/res/forms/images/%1.svg").arg(name);
}

} // namespace

SCMainWindow::SCMainWindow(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::SCMainWindow>()), obsWrapper(std::make_unique<ObsWrapper>()),
      settings(settings::openSettings())
{
    ui->setupUi(this);
    ui->mainFunctionPages->setCurrentIndex(0);
    ui->deleteFilesBtn->hide();

    windowAgent = new FramelessWindowAgent(this);
    windowAgent->setup(this);

    SCLogger::instance()->init(QString());
    loadStyleSheet();
    initDefaultSettings();
    loadSettings();
    startUpdateCheckTimer();
    setupConnections();
    setupRecordingOptions();
    setupFilesPage();
    windowHighlighter = new WindowHighlighter;
    noteSessionLimits();
    areaSelector = std::make_unique<AreaSelector>();
    setupScreenshotPage();
    setupMonitorChoice();
    setupHotkeys();
    setupCameraToggle();
    setupDesktopIntegration();
    setupKeyboardAccess();
    styleRecordingLabel();

    ui->recordingTab->setChecked(true);
    ui->mainFunctionPages->setCurrentWidget(ui->recordingPage);

    openWelcomePageOnFirstRun();
}

SCMainWindow::~SCMainWindow()
{
    // Ended without a close (the application was told to quit): the file is
    // still finished and entered before anything goes.
    finishRecordingNow();
    if (obsWrapper)
        disconnect(obsWrapper.get(), nullptr, this, nullptr);
    settings.reset();
    delete fullscreenToolbar;
    delete screenshotWindow;
    areaSelector.reset();
    delete drawWindow;
    delete windowHighlighter;
    delete cameraWindow;
    fileManager.reset();
    // Engine objects go before the application object (and its X display).
    obsWrapper.reset();
    translator.reset();
}

void SCMainWindow::setTranslator(std::shared_ptr<SCTranslator> newTranslator)
{
    translator = std::move(newTranslator);
}

void SCMainWindow::loadStyleSheet()
{
    ::loadStyleSheet(this, kMainStyleSheet);
}

QString SCMainWindow::messageBoxStyleSheet()
{
    return ::messageBoxStyleSheet();
}

void SCMainWindow::initDefaultSettings()
{
    settings::initDefaultSettings(*settings);
}

void SCMainWindow::setupConnections()
{
    connect(ui->minimizeBtn, &QPushButton::clicked, this,
            [this] { setWindowState(windowState() | Qt::WindowMinimized); });
    connect(ui->settingsBtn, &QPushButton::clicked, this, &SCMainWindow::onSettingsClicked);
    connect(ui->menuBtn, &QPushButton::clicked, this, &SCMainWindow::onMenuClicked);
    connect(ui->closeBtn, &QPushButton::clicked, this, &SCMainWindow::close);
    for (QPushButton *tab : {ui->recordingTab, ui->screenshotTab, ui->fileTab})
        connect(tab, &QPushButton::clicked, this, &SCMainWindow::onSidebarTabClicked);

    ui->titleFrame->installEventFilter(this);
    for (QPushButton *button : {ui->closeBtn, ui->minimizeBtn, ui->settingsBtn, ui->menuBtn})
        button->installEventFilter(this);
}

void SCMainWindow::openWelcomePageOnFirstRun()
{
    if (!settings::readBool(*settings, settings::key::firstRun, true))
        return;
    settings->setValue(settings::key::firstRun, false);
    settings->sync();
    QDesktopServices::openUrl(QUrl(QStringLiteral(NORVEL_WELCOME_URL)));
}

void SCMainWindow::centerOnWindow(QWidget *other) const
{
    if (!other)
        return;
    const QPoint centre = geometry().center();
    other->move(centre.x() - other->width() / 2, centre.y() - other->height() / 2);
}

bool SCMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (accessKeyEvent(watched, event))
        return true;
    if (watched == ui->titleFrame)
        return titleDragEvent(event);
    if (watched == ui->recordingControlWidget) {
        if (event->type() == QEvent::Enter)
            styleRecordingLabel(QStringLiteral("#FFFFFF"));
        else if (event->type() == QEvent::Leave)
            styleRecordingLabel(QStringLiteral("#f2f2f2"));
        else if (event->type() == QEvent::MouseButtonRelease)
            activateStartControl();
        return false;
    }
    if (watched == ui->fullScreenWidget || watched == ui->selectRegionWidget || watched == ui->selectWindowWidget)
        return recordingModeTileEvent(static_cast<QWidget *>(watched), event);
    if (watched == ui->fullScreenShotWidget || watched == ui->selectRegionShotWidget
        || watched == ui->selectWindowShotWidget)
        return screenshotTileEvent(static_cast<QWidget *>(watched), event);
    for (QPushButton *button : {ui->closeBtn, ui->minimizeBtn, ui->settingsBtn, ui->menuBtn}) {
        if (watched == button)
            return titleButtonEvent(button, event);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool SCMainWindow::titleButtonEvent(QPushButton *button, QEvent *event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    QString name;
    if (button == ui->closeBtn)
        name = QStringLiteral("close");
    else if (button == ui->minimizeBtn)
        name = QStringLiteral("minimize");
    else if (button == ui->settingsBtn)
        name = QStringLiteral("settings");
    else
        name = QStringLiteral("menu");
    if (event->type() == QEvent::Enter)
        name += QStringLiteral("-white");
    button->setIcon(QIcon(iconPath(name)));
    return false;
}

bool SCMainWindow::titleDragEvent(QEvent *event)
{
    return titleDrag.handle(this, event);
}

void SCMainWindow::styleRecordingLabel(const QString &color)
{
    if (!color.isEmpty())
        recordingLabelColor = color;
    // The largest size from 8 pt down to 6.5 pt at which the text fits on one
    // line: "Aufnahme starten" and its kind wrapped at 8 pt.
    const int room = ui->recordingControlWidget->width() - 16;
    QFont font = ui->recordingLabel->font();
    font.setWeight(QFont::DemiBold);
    qreal size = 8.0;
    for (; size > 6.5; size -= 0.5) {
        font.setPointSizeF(size);
        if (QFontMetrics(font).horizontalAdvance(ui->recordingLabel->text()) <= room)
            break;
    }
    ui->recordingLabel->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt;").arg(recordingLabelColor).arg(size));
}

void SCMainWindow::onSidebarTabClicked()
{
    auto *tab = qobject_cast<QPushButton *>(sender());
    if (!tab)
        return;
    for (QPushButton *each : {ui->recordingTab, ui->screenshotTab, ui->fileTab})
        each->setChecked(false);
    tab->setChecked(true);
    if (tab == ui->recordingTab) {
        ui->mainFunctionPages->setCurrentWidget(ui->recordingPage);
        // Back to the recording's own page: its toolbar and area again.
        if (fullscreenToolbar && recordingMode == 0 && screenEnabled)
            onFullScreenClicked();
    } else if (tab == ui->screenshotTab) {
        ui->mainFunctionPages->setCurrentWidget(ui->screenshotPage);
        // Its record button would start a recording from the screenshot page.
        if (fullscreenToolbar && !recordingActive)
            fullscreenToolbar->hideToolbar();
    } else if (tab == ui->fileTab)
        ui->mainFunctionPages->setCurrentWidget(ui->filesPage);
}

void SCMainWindow::onRecordingTabClicked()
{
    if (auto *tab = qobject_cast<QPushButton *>(sender()))
        tab->setChecked(true);
}

void SCMainWindow::closeEvent(QCloseEvent *event)
{
    if (!readyToClose()) {
        event->ignore();
        return;
    }
    if (screenshotWindow)
        screenshotWindow->hide();
    event->accept();
}

bool SCMainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // Only while the engine records: once stopped, the user may look at the
    // window while the file is being finished.
    if (recordingActive && obsWrapper && obsWrapper->isRecording()
        && platform::filterRecordingWindowMessage(windowHandle(), eventType, message, result))
        return true;
    return QMainWindow::nativeEvent(eventType, message, result);
}
