#include "scfullscreentoolbar.h"

#include "platform/platform.h"
#include "platform/screencast.h"
#include "widgets/accessiblerole.h"
#include "widgets/healthbadge.h"
#include "widgets/stylesheet.h"

#include <QCursor>
#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {
const QString kStyleSheet = QStringLiteral(":/res/style/fullscreen-toolbar.qss");
const QString kStartIcon = QStringLiteral(":/res/forms/images/start-recording.svg");
const QString kStopIcon = QStringLiteral(":/res/forms/images/stop-recording.svg");
const QString kPauseIcon = QStringLiteral(":/res/forms/images/pause-recording.svg");
const QString kResumeIcon = QStringLiteral(":/res/forms/images/resume-recording.svg");
// The time's width: all of the bar but its buttons.
constexpr int kTimeWidth = 200, kTimeWidthWithPause = 160;
} // namespace

SCFullscreenToolbar::SCFullscreenToolbar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(280, 40);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowFlags(Qt::Tool | Qt::SubWindow | Qt::WindowStaysOnTopHint);

    loadStyleSheet();
    buildUi();
    addHealthBadge();
    connect(autoHideButton, &QPushButton::toggled, this, &SCFullscreenToolbar::onAutoHideToggled);
    connect(recordButton, &QPushButton::clicked, this, &SCFullscreenToolbar::toggleRecording);
    setupAnimation();

    mouseTimer = new QTimer(this);
    mouseTimer->setInterval(50);
    connect(mouseTimer, &QTimer::timeout, this, &SCFullscreenToolbar::checkMousePosition);
}

void SCFullscreenToolbar::loadStyleSheet()
{
    ::loadStyleSheet(this, kStyleSheet);
}

void SCFullscreenToolbar::buildUi()
{
    mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    auto *container = new QWidget(this);
    container->setObjectName(QStringLiteral("containerWidget"));
    container->setFixedSize(280, 40);
    container->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto *row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    autoHideButton = new QPushButton(container);
    autoHideButton->setObjectName(QStringLiteral("autoHideButton"));
    autoHideButton->setCheckable(true);
    autoHideButton->setChecked(!autoHide);
    autoHideButton->setFixedSize(40, 40);
    autoHideButton->setIcon(QIcon(QStringLiteral(":/res/forms/images/pin.svg")));
    autoHideButton->setIconSize(QSize(20, 20));
    autoHideButton->setToolTip(tr("Toggle Auto-Hide"));
    autoHideButton->setAccessibleName(autoHideButton->toolTip());
    accessibility::setRole(autoHideButton, QAccessible::Button);
    autoHideButton->setCursor(Qt::PointingHandCursor);

    timerLabel = new QLabel(QStringLiteral("00:00:00"), container);
    timerLabel->setObjectName(QStringLiteral("timerLabel"));
    timerLabel->setAlignment(Qt::AlignCenter);
    timerLabel->setFixedSize(kTimeWidth, 40);

    recordButton = new QPushButton(container);
    recordButton->setObjectName(QStringLiteral("recordButton"));
    recordButton->setCheckable(true);
    recordButton->setFixedSize(40, 40);
    recordButton->setIcon(QIcon(kStartIcon));
    recordButton->setIconSize(QSize(20, 20));
    recordButton->setToolTip(tr("Start Recording"));
    recordButton->setAccessibleName(recordButton->toolTip());
    accessibility::setRole(recordButton, QAccessible::Button);
    recordButton->setCursor(Qt::PointingHandCursor);

    row->addWidget(autoHideButton);
    row->addWidget(timerLabel);
    row->addWidget(makePauseButton(container));
    row->addWidget(recordButton);
    mainLayout->addWidget(container, 0, Qt::AlignCenter);
}

void SCFullscreenToolbar::addHealthBadge()
{
    // Inside the time's field, at its right end: the bar keeps its size and its
    // buttons, and the centred time stays clear of it.
    healthBadge = new HealthBadge(timerLabel);
    healthBadge->move(timerLabel->width() - healthBadge->width() - 6, (timerLabel->height() - healthBadge->height()) / 2);
}

void SCFullscreenToolbar::setHealthWarnings(const QStringList &reasons)
{
    healthBadge->setReasons(reasons);
}

void SCFullscreenToolbar::setupAnimation()
{
    opacityEffect = new QGraphicsOpacityEffect(this);
    opacityEffect->setOpacity(1.0);
    setGraphicsEffect(opacityEffect);
    fadeAnimation = new QPropertyAnimation(opacityEffect, "opacity", this);
    fadeAnimation->setDuration(150);
    connect(fadeAnimation, &QPropertyAnimation::finished, this, [this] {
        if (fadeAnimation->endValue().toDouble() < 0.1)
            hide();
    });
    connect(fadeAnimation, &QPropertyAnimation::valueChanged, this, [this](const QVariant &value) {
        if (isVisible() && internalWinId())
            platform::setLayeredWindowAlpha(this, int(value.toDouble() * 230));
    });
}

void SCFullscreenToolbar::showToolbar()
{
    // On Wayland the desktop, not the program, places it (tiled, not at the
    // top centre): the main window's start control is the stop there.
    if (shown || platform::isPortalSession())
        return;
    const QRect screen = monitorGeometry();
    const int x = screen.x() + (screen.width() - width()) / 2; // no monitor need be at x 0
    int y = screen.top();
    if (firstShow) {
        y += platform::prepareLayeredWindow(this);
        firstShow = false;
    }
    home = QPoint(x, y);
    homeAttempts = 0;
    move(home);
    show();
    shown = true;

    opacityEffect->setOpacity(0.0);
    fadeAnimation->stop();
    fadeAnimation->setStartValue(0.0);
    fadeAnimation->setEndValue(1.0);
    fadeAnimation->start();
}

QRect SCFullscreenToolbar::monitorGeometry() const
{
    // The monitor it was placed on, while it is there.
    for (const QScreen *screen : QGuiApplication::screens())
        if (!monitor.isEmpty() && screen->geometry() == monitor)
            return monitor;
    return QGuiApplication::primaryScreen()->geometry();
}

void SCFullscreenToolbar::placeOn(const QRect &screenGeometry)
{
    monitor = screenGeometry;
    if (!shown)
        return;
    const QRect screen = monitorGeometry();
    home = QPoint(screen.x() + (screen.width() - width()) / 2, screen.top());
    homeAttempts = 0;
    move(home);
}

void SCFullscreenToolbar::hideToolbar()
{
    if (!shown)
        return;
    shown = false;
    fadeAnimation->stop();
    fadeAnimation->setStartValue(opacityEffect->opacity());
    fadeAnimation->setEndValue(0.0);
    fadeAnimation->start();
}

void SCFullscreenToolbar::setRecordingState(bool isRecording)
{
    recording = isRecording;
    recordButton->setIcon(QIcon(isRecording ? kStopIcon : kStartIcon));
    recordButton->setToolTip(isRecording ? tr("Stop Recording") : tr("Start Recording"));
    recordButton->setAccessibleName(recordButton->toolTip());
    // Its click toggled the check; the underline means "recording", never "idle after a stop".
    recordButton->setChecked(isRecording);
    pauseButton->setVisible(isRecording);
    timerLabel->setFixedWidth(isRecording ? kTimeWidthWithPause : kTimeWidth);
    if (!isRecording)
        setPausedState(false);
}

void SCFullscreenToolbar::setTimerText(const QString &text)
{
    timeText = text;
    showTimerText();
}

void SCFullscreenToolbar::setFinishing(bool finishing, const QString &text)
{
    showingFinish = finishing;
    recordButton->setEnabled(!finishing);
    pauseButton->setEnabled(!finishing);
    if (finishing)
        timerLabel->setText(text);
}

QPushButton *SCFullscreenToolbar::makePauseButton(QWidget *container)
{
    pauseButton = new QPushButton(container);
    pauseButton->setObjectName(QStringLiteral("pauseButton"));
    pauseButton->setFixedSize(40, 40);
    pauseButton->setIconSize(QSize(20, 20));
    pauseButton->setCursor(Qt::PointingHandCursor);
    pauseButton->hide();
    connect(pauseButton, &QPushButton::clicked, this, &SCFullscreenToolbar::pauseToggled);
    setPausedState(false);
    return pauseButton;
}

void SCFullscreenToolbar::setPausedState(bool isPaused)
{
    paused = isPaused;
    pauseButton->setIcon(QIcon(paused ? kResumeIcon : kPauseIcon));
    pauseButton->setToolTip(paused ? tr("Resume Recording") : tr("Pause Recording"));
    timerLabel->setProperty("paused", paused);
    timerLabel->style()->unpolish(timerLabel);
    timerLabel->style()->polish(timerLabel);
    showTimerText();
}

void SCFullscreenToolbar::showTimerText()
{
    if (showingFinish)
        return; // the file's progress is shown instead until it is complete
    timerLabel->setText(paused ? QStringLiteral("%1  %2").arg(timeText, tr("Paused")) : timeText);
}

void SCFullscreenToolbar::toggleRecording()
{
    recording = !recording;
    Q_EMIT recordingToggled(recording);
}

void SCFullscreenToolbar::onAutoHideToggled(bool checked)
{
    autoHide = !checked;
    autoHideButton->setChecked(checked);
    if (autoHide)
        mouseTimer->start();
    else
        mouseTimer->stop();
}

bool SCFullscreenToolbar::cursorOutside() const
{
    return !rect().contains(mapFromGlobal(QCursor::pos()));
}

void SCFullscreenToolbar::checkMousePosition()
{
    if (!autoHide)
        return;
    const QPoint cursor = QCursor::pos();
    const QRect screen = monitorGeometry();
    if (cursor.y() <= screen.top() + 10 && cursor.x() >= screen.left() && cursor.x() <= screen.right()) {
        if (!shown)
            showToolbar();
    } else if (shown && cursorOutside()) {
        hideToolbar();
    }
}

void SCFullscreenToolbar::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Shown again after a hide, the bar was placed anew by the window manager
    // now and then (at 0,0 under load); it belongs at the top centre.
    if (shown && pos() != home && homeAttempts < 3) {
        ++homeAttempts;
        QTimer::singleShot(0, this, [this] {
            if (shown && pos() != home)
                move(home);
        });
    }
}

void SCFullscreenToolbar::leaveEvent(QEvent *event)
{
    if (autoHide && shown && cursorOutside())
        hideToolbar();
    QWidget::leaveEvent(event);
}
