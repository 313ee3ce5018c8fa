#include "tools/drawwindow.h"

#include "platform/platform.h"
#include "widgets/healthbadge.h"

#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextStream>

#include <algorithm>

namespace {

const char *const kStyleSheet = ":/res/style/draw-window.qss";
const char *const kStartIcon = ":/res/forms/images/start-recording.svg";
const char *const kStopIcon = ":/res/forms/images/stop-recording.svg";
const char *const kPauseIcon = ":/res/forms/images/pause-recording.svg";
const char *const kResumeIcon = ":/res/forms/images/resume-recording.svg";
constexpr int kTimeWidth = 100;

QString imagePath(const char *name, bool white)
{
    return QStringLiteral(":/res/forms/images/%1%2.svg").arg(QLatin1String(name), white ? "-white" : "");
}

} // namespace

DrawWindow::DrawWindow(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(200, 150);
    setWindowTitle("Drawing Window");
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_MouseTracking);

    buttonBackground = new QWidget;
    buttonBackground->setObjectName("buttonBackground");
    buttonBackground->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    buttonBackground->setAttribute(Qt::WA_AlwaysShowToolTips);
    buttonBackground->installEventFilter(this);
    auto *layout = new QHBoxLayout(buttonBackground);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignLeft);

    drawToggleButton = makeButton("drawToggleButton", imagePath("pen", false), tr("Start Drawing"));
    drawToggleButton->setCheckable(true);
    clearButton = makeButton("clearButton", imagePath("clear", false), tr("Clear Drawing"));
    timerLabel = new QLabel("00:00:00", buttonBackground);
    timerLabel->setObjectName("timerLabel");
    timerLabel->setAlignment(Qt::AlignCenter);
    timerLabel->setFixedSize(kTimeWidth, 30);
    startButton = makeButton("startButton", kStartIcon, tr("Start Recording"));
    startButton->setCheckable(true);
    closeButton = makeButton("closeButton", imagePath("close", false), tr("Close Window"));

    layout->addWidget(drawToggleButton);
    layout->addWidget(clearButton);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(timerLabel, 0, Qt::AlignCenter);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(makePauseButton());
    layout->addWidget(startButton);
    layout->addWidget(closeButton);
    addHealthBadge();
    buttonBackground->show();

    connect(drawToggleButton, &QPushButton::toggled, this, &DrawWindow::onDrawToggled);
    connect(clearButton, &QPushButton::clicked, this, &DrawWindow::clearDrawing);
    connect(startButton, &QPushButton::clicked, this, &DrawWindow::onStartClicked);
    connect(closeButton, &QPushButton::clicked, this, &DrawWindow::onCloseClicked);

    // The bar may have to lie over the recorded area (a frame as tall as the screen).
    if (!platform::setExcludedFromCapture(buttonBackground, true))
        qDebug() << "The recording frame's button bar cannot be kept out of captures here";

    updateButtonBarPosition();
    if (QGuiApplication::primaryScreen())
        setGeometry(100, 100, 800, 600);
    loadStyleSheet();
}

DrawWindow::~DrawWindow()
{
    buttonBackground->deleteLater(); // a window of its own: not deleted with the frame
}

void DrawWindow::addHealthBadge()
{
    // Right of the time, taken from the spacer there.
    auto *layout = static_cast<QHBoxLayout *>(buttonBackground->layout());
    healthBadge = new HealthBadge(buttonBackground);
    layout->insertWidget(layout->indexOf(timerLabel) + 1, healthBadge, 0, Qt::AlignCenter);
}

void DrawWindow::setHealthWarnings(const QStringList &reasons)
{
    healthBadge->setReasons(reasons);
    // A narrow frame's bar grows to keep every button with the sign on it.
    updateButtonBarPosition();
}

QPushButton *DrawWindow::makeButton(const char *name, const QString &icon, const QString &toolTip)
{
    auto *button = new QPushButton(buttonBackground);
    button->setObjectName(name);
    button->setIcon(QIcon(icon));
    button->setFixedSize(30, 30);
    button->setToolTip(toolTip);
    button->setAttribute(Qt::WA_Hover);
    button->installEventFilter(this);
    return button;
}

void DrawWindow::show()
{
    // Under a compositor, past the window manager: openbox (3.6) frames a
    // client in windows of its own, opaque ones among them, that the compositor
    // shows through the hollow. Without one the manager keeps it on top.
    const bool bypass = platform::compositorRuns();
    if (!isVisible() && windowFlags().testFlag(Qt::X11BypassWindowManagerHint) != bypass)
        setWindowFlag(Qt::X11BypassWindowManagerHint, bypass);
    QWidget::show();
    updateInputShape(); // the native window exists now
    buttonBackground->show();
    for (QWidget *control : {static_cast<QWidget *>(drawToggleButton), static_cast<QWidget *>(clearButton),
                             static_cast<QWidget *>(timerLabel), static_cast<QWidget *>(startButton),
                             static_cast<QWidget *>(closeButton)})
        control->show();
    pauseButton->setVisible(isRecording);
    updateButtonBarPosition();
}

void DrawWindow::hide()
{
    QWidget::hide();
    buttonBackground->hide();
    for (QWidget *control : {static_cast<QWidget *>(drawToggleButton), static_cast<QWidget *>(clearButton),
                             static_cast<QWidget *>(timerLabel), static_cast<QWidget *>(startButton),
                             static_cast<QWidget *>(closeButton)})
        control->hide();
    pauseButton->hide();
}

void DrawWindow::setRecordingState(bool recording)
{
    // Drawing is for the recording it was turned on in; the strokes stay.
    if (!recording && (isRecording || drawingMode))
        drawToggleButton->setChecked(false);
    showStartState(recording);
    update();
}

void DrawWindow::showStartState(bool recording)
{
    isRecording = recording;
    startButton->setIcon(QIcon(recording ? kStopIcon : kStartIcon));
    startButton->setToolTip(recording ? tr("Stop Recording") : tr("Start Recording"));
    pauseButton->setVisible(recording);
    if (!recording)
        setPausedState(false);
}

void DrawWindow::setTimerText(const QString &text)
{
    timeText = text;
    showTimerText();
}

QPushButton *DrawWindow::makePauseButton()
{
    pauseButton = makeButton("pauseButton", kPauseIcon, tr("Pause Recording"));
    pauseButton->hide();
    connect(pauseButton, &QPushButton::clicked, this, &DrawWindow::pauseToggled);
    return pauseButton;
}

void DrawWindow::setPausedState(bool isPaused)
{
    paused = isPaused;
    pauseButton->setIcon(QIcon(paused ? kResumeIcon : kPauseIcon));
    pauseButton->setToolTip(paused ? tr("Resume Recording") : tr("Pause Recording"));
    timerLabel->setProperty("paused", paused);
    timerLabel->style()->unpolish(timerLabel); // the paused colour
    timerLabel->style()->polish(timerLabel);
    showTimerText();
    updateButtonBarPosition(); // a narrow frame's bar grows to hold "Paused"
}

void DrawWindow::showTimerText()
{
    const QString text = paused ? QStringLiteral("%1  %2").arg(timeText, tr("Paused")) : timeText;
    timerLabel->setText(text);
    // "Paused" beside the time needs more than the time alone; the spacers give it.
    const int needed = timerLabel->fontMetrics().horizontalAdvance(text) + 24;
    timerLabel->setFixedWidth(std::max(kTimeWidth, needed));
}

void DrawWindow::clearDrawing()
{
    strokes.clear();
    currentStroke.clear();
    strokeInProgress = false;
    update();
}

void DrawWindow::onDrawToggled(bool checked)
{
    drawingMode = checked;
    setCursor(checked ? Qt::CrossCursor : Qt::ArrowCursor);
    updateInputShape();
    updateButtonBarPosition();
    update();
    drawToggleButton->setIcon(QIcon(imagePath("pen", checked)));
}

void DrawWindow::onStartClicked()
{
    const bool wasRecording = isRecording;
    showStartState(!wasRecording);
    if (wasRecording)
        emit stopRecording();
    else
        emit startRecording();
}

void DrawWindow::onCloseClicked()
{
    if (isRecording) {
        showStartState(false);
        emit stopRecording();
    }
    drawToggleButton->setChecked(false);
    clearDrawing();
    emit hideDrawWindow();
    hide();
}

QRect DrawWindow::availableArea() const
{
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

void DrawWindow::emitGeometry(bool isMoving)
{
    const int inset = areaInset();
    emit windowGeometryChanged(isMoving, mapToGlobal(rect().topLeft() + QPoint(inset, inset)),
                               mapToGlobal(rect().bottomRight() - QPoint(inset, inset)));
}

void DrawWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        close(); // only hides the frame: the bar stays and nothing is reported
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    dragStartPos = event->globalPosition().toPoint();
    dragOperation = framegeometry::hitTest(event->position().toPoint(), size(), drawingMode);
    startGeometry = geometry();
    if (dragOperation == framegeometry::Draw && drawingMode) {
        strokeInProgress = true;
        currentStroke.clear();
        currentStroke << event->position();
    }
    update();
}

void DrawWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (dragOperation == framegeometry::None) {
        updateCursorShape(event->position().toPoint());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = event->globalPosition().toPoint() - dragStartPos;
    const QRect available = availableArea();
    if (available.isNull())
        return;
    if (dragOperation == framegeometry::Draw) {
        if (drawingMode) {
            currentStroke << event->position();
            update();
        }
    } else if (dragOperation == framegeometry::Move) {
        move(framegeometry::moved(startGeometry, delta, available, buttonBackground->height()));
    } else {
        setGeometry(framegeometry::resized(dragOperation, startGeometry, delta, ratioLocked, minimumSize()));
    }
    updateButtonBarPosition();
}

void DrawWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (strokeInProgress && drawingMode) {
        currentStroke << event->position();
        strokes << currentStroke;
        currentStroke.clear();
        strokeInProgress = false;
    }
    if (dragOperation > framegeometry::Draw)
        emitGeometry(false);
    dragOperation = framegeometry::None;
    updateCursorShape(event->position().toPoint());
    update();
}

bool DrawWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == buttonBackground)
        return barEvent(event);
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        const bool white = event->type() == QEvent::Enter;
        if (button == closeButton)
            button->setIcon(QIcon(imagePath("close", white)));
        else if (button == clearButton)
            button->setIcon(QIcon(imagePath("clear", white)));
        else if (button == drawToggleButton && !drawToggleButton->isChecked())
            button->setIcon(QIcon(imagePath("pen", white)));
    }
    return QWidget::eventFilter(watched, event);
}

bool DrawWindow::barEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            isDraggingBar = true;
            dragStartPos = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (!isDraggingBar)
            return false;
        const QPoint wanted = static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - dragStartPos;
        const QRect available = availableArea();
        if (!available.isNull()) {
            move(framegeometry::barDragged(wanted, width(), available));
            updateButtonBarPosition();
        }
        emitGeometry(true);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (isDraggingBar && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            isDraggingBar = false;
            emitGeometry(false);
        }
        return false;
    default:
        return false;
    }
}

void DrawWindow::updateCursorShape(QPoint position)
{
    setCursor(drawingMode ? Qt::CrossCursor
                          : framegeometry::cursorFor(framegeometry::hitTest(position, size(), false)));
}

void DrawWindow::updateButtonBarPosition()
{
    const QRect g = geometry();
    QScreen *on = QGuiApplication::screenAt(g.center());
    const QRect available = on ? on->availableGeometry() : availableArea();
    if (available.isNull() || !g.intersects(available)) {
        buttonBackground->setFixedWidth(g.width());
        buttonBackground->move(g.left(), g.top() - buttonBackground->height());
        return;
    }
    // As wide as the part of the frame on the screen, so that the buttons at
    // its right end are on it too; above the frame where there is room, and a
    // frame as tall as the screen gets it inside its top edge.
    const QRect visible = g.intersected(available);
    buttonBackground->setFixedWidth(std::max(visible.width(), buttonBackground->minimumSizeHint().width()));
    const QRect along(visible.left(), g.top(), visible.width(), g.height());
    buttonBackground->move(framegeometry::barPosition(along, buttonBackground->size(), available,
                                                      Qt::AlignTop | Qt::AlignLeft, 0, areaInset()));
}

QRegion DrawWindow::grabRegion() const
{
    const int band = framegeometry::grabBand;
    const QRect outer = rect();
    return QRegion(outer).subtracted(QRegion(outer.adjusted(band, band, -band, -band)));
}

// The part of the window on the monitors the area reaches (window
// coordinates): around a whole monitor the band and border would lie on the
// neighbour's edge, take its clicks and show there.
QRegion DrawWindow::shownRegion() const
{
    QRegion shown(rect());
    const QRect area = geometry().adjusted(areaInset(), areaInset(), -areaInset(), -areaInset());
    for (const QScreen *screen : QGuiApplication::screens())
        if (!screen->geometry().intersects(area))
            shown -= screen->geometry().translated(-pos());
    return shown.isEmpty() ? QRegion(rect()) : shown; // ringed by monitors: all of it
}

// Outside drawing mode only the grab band (the border and the few pixels
// outside it that the hand lands on) takes the mouse; the area inside lets it
// through to the windows below. In drawing mode the whole frame takes it.
// Where the platform can, only the input is shaped: the window stays whole and
// transparent inside, so no compositor shows anything of ours over the area.
void DrawWindow::updateInputShape()
{
    const int band = framegeometry::grabBand;
    QRegion shape = drawingMode || width() <= 2 * band || height() <= 2 * band ? QRegion(rect()) : grabRegion();
    const QRegion unclipped = shape;
    shape &= shownRegion();
    if (shape.isEmpty())
        shape = unclipped;
    input = shape;
    if (platform::setInputRegion(this, shape)) {
        if (!mask().isEmpty())
            clearMask();
        return;
    }
    if (shape == QRegion(rect()))
        clearMask();
    else
        setMask(shape);
}

void DrawWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateInputShape();
    updateButtonBarPosition();
}

void DrawWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateInputShape();
    updateButtonBarPosition();
    update(); // the right and bottom border moved: the old ones lie inside now
}

void DrawWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRegion(shownRegion());
    // Alpha 1: the pixels take the mouse (a fully transparent one lets it
    // through on Windows) while the screen stays visible. Outside drawing mode
    // only the grab band is filled.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &part : drawingMode ? QRegion(rect()) : grabRegion())
        painter.fillRect(part, QColor(0, 0, 0, 1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPen border(QColor(0, 122, 204, 255), borderSize);
    border.setJoinStyle(Qt::MiterJoin);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // The border's inner edge is the area's edge.
    const int b = areaInset() - borderSize / 2;
    painter.drawRect(rect().adjusted(b, b, -b, -b));
    if (!drawingMode)
        return;
    painter.setPen(QPen(Qt::red, 2));
    for (const QPolygonF &stroke : std::as_const(strokes))
        painter.drawPolyline(stroke);
    if (!currentStroke.isEmpty())
        painter.drawPolyline(currentStroke);
}

void DrawWindow::loadStyleSheet()
{
    QFile file(kStyleSheet);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Failed to load draw window stylesheet from:" << kStyleSheet;
        qWarning() << "Error:" << file.errorString();
        return;
    }
    const QString style = QTextStream(&file).readAll();
    file.close();
    for (QWidget *widget : {static_cast<QWidget *>(this), buttonBackground, static_cast<QWidget *>(drawToggleButton),
                            static_cast<QWidget *>(clearButton), static_cast<QWidget *>(timerLabel),
                            static_cast<QWidget *>(startButton), static_cast<QWidget *>(closeButton),
                            static_cast<QWidget *>(pauseButton)})
        widget->setStyleSheet(style);
    qDebug() << "Loaded draw window stylesheet from:" << kStyleSheet;
}
