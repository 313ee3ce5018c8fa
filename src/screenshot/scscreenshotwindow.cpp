#include "scscreenshotwindow.h"

#include "platform/hotkey.h"
#include "platform/platform.h"
#include "screenshot/scscreenshot.h"
#include "screenshot/screengrab.h"
#include "widgets/stylesheet.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>


namespace {

const QString kStyleSheet = QStringLiteral(":/res/style/screenshot-window.qss");
// How far a compositor's shadow may reach beyond a window.
constexpr int kShadow = 24;

QString iconPath(const QString &name)
{
    return QStringLiteral(":/res/forms/images/%1.svg").arg(name);
}

QPen strokePen(const QColor &colour, int width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

SCScreenshotWindow::SCScreenshotWindow(SCScreenshot *saver, QWidget *parent) : QWidget(parent), screenshot(saver)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_MouseTracking);
    setMinimumSize(100, 100);

    saveButton = makeButton("saveButton", QStringLiteral("capture"), tr("Capture"));
    cancelButton = makeButton("cancelButton", QStringLiteral("close"), tr("Close Window"));
    drawButton = makeButton("drawButton", QStringLiteral("pen"), tr("Start Drawing"));
    clearButton = makeButton("clearButton", QStringLiteral("clear"), tr("Clear Drawing"));
    drawButton->setCheckable(true);
    connect(saveButton, &QPushButton::clicked, this, &SCScreenshotWindow::saveScreenshot);
    connect(cancelButton, &QPushButton::clicked, this, &SCScreenshotWindow::cancelScreenshot);
    connect(drawButton, &QPushButton::clicked, this, &SCScreenshotWindow::drawOnScreenshot);
    connect(clearButton, &QPushButton::clicked, this, &SCScreenshotWindow::clearDraw);

    toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("buttonBackground"));
    toolbar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toolbar->installEventFilter(this);
    toolbar->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(saveButton);
    layout->addWidget(drawButton);
    layout->addWidget(clearButton);
    layout->addStretch();
    layout->addWidget(cancelButton);
    toolbar->setFixedHeight(30);
    toolbar->adjustSize();

    // Where the system can keep them out of a capture; X11 hides them for the grab instead.
    platform::setExcludedFromCapture(toolbar, true);
    platform::setExcludedFromCapture(this, true);

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        auto *grab = new platform::GlobalHotkey(QKeySequence(key), false, this);
        // Queued: the key then comes after the mouse events the window system
        // read before it (the release that ends a stroke).
        connect(grab, &platform::GlobalHotkey::activated, this, [this, key] { handleKey(key); },
                Qt::QueuedConnection);
        keyGrabs.append(grab);
    }
    connect(qApp, &QApplication::focusWindowChanged, this, &SCScreenshotWindow::updateKeyGrab);

    ::loadStyleSheet(this, kStyleSheet);
    toolbar->setStyleSheet(styleSheet());
    updateInputMask();
}

SCScreenshotWindow::~SCScreenshotWindow()
{
    toolbar->deleteLater();
}

QPushButton *SCScreenshotWindow::makeButton(const char *name, const QString &icon, const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(30, 30);
    button->setIcon(QIcon(iconPath(icon)));
    button->setToolTip(toolTip);
    // Return and Escape belong to the frame, never to a focused button.
    button->setFocusPolicy(Qt::NoFocus);
    button->installEventFilter(this);
    return button;
}

void SCScreenshotWindow::addOwnWindow(QWidget *window)
{
    if (window && !ownWindows.contains(window))
        ownWindows.append(window);
}

void SCScreenshotWindow::hide()
{
    platform::setExcludedFromCapture(this, false);
    platform::setExcludedFromCapture(toolbar, false);
    QWidget::hide();
    saveButton->hide();
    cancelButton->hide();
    drawButton->hide();
    toolbar->hide();
    updateKeyGrab();
}

void SCScreenshotWindow::show()
{
    QWidget::show();
    // Kept out of grabs from the start: where the window system needs time to
    // make that possible, it has it before the user captures.
    platform::setExcludedFromCapture(this, true);
    platform::setExcludedFromCapture(toolbar, true);
    saveButton->show();
    cancelButton->show();
    drawButton->show();
    updateToolbarPosition();
    toolbar->raise();
    activateWindow();
    updateKeyGrab();
}

void SCScreenshotWindow::updateKeyGrab()
{
    // A dialog or menu of ours that holds the keyboard keeps its keys.
    const bool wanted = isVisible() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget();
    for (platform::GlobalHotkey *grab : std::as_const(keyGrabs)) {
        if (grab->isRegistered() != wanted && !grab->setRegistered(wanted) && wanted)
            qWarning() << "Screenshot frame: the key" << grab->shortcut().toString()
                       << "cannot be taken; it works while the frame has the keyboard";
    }
}

void SCScreenshotWindow::cancelScreenshot()
{
    Q_EMIT screenshotCancelled();
    hide();
}

void SCScreenshotWindow::setFullScreen(bool fullScreen)
{
    isFullScreen = fullScreen;
}

void SCScreenshotWindow::updateToolbarPosition()
{
    const QRect g = geometry();
    QScreen *on = QGuiApplication::screenAt(g.center());
    if (!on)
        on = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect available = on ? on->availableGeometry() : g;
    toolbar->move(screenshotframe::toolbarPosition(g, toolbar->size(), isFullScreen, available));
    if (isVisible())
        toolbar->show();
}

void SCScreenshotWindow::updateInputMask()
{
    // Outside drawing mode only the grab bands take the mouse; the inside lets
    // it through to the windows below, as a fully transparent area does on Windows.
    const int band = framegeometry::grabBand;
    if (drawingMode || width() <= 2 * band || height() <= 2 * band)
        clearMask();
    else
        setMask(QRegion(rect()) - QRegion(rect().adjusted(band, band, -band, -band)));
}

void SCScreenshotWindow::drawOnScreenshot()
{
    drawingMode = !drawingMode;
    setCursor(drawingMode ? Qt::CrossCursor : Qt::ArrowCursor);
    drawButton->setIcon(QIcon(iconPath(drawingMode ? QStringLiteral("pen-white") : QStringLiteral("pen"))));
    updateInputMask();
    update();
}

void SCScreenshotWindow::clearDraw()
{
    strokes.clear();
    currentStroke.clear();
    update();
}

void SCScreenshotWindow::saveScreenshot()
{
    if (isCapturing)
        return; // Return held down, or a click while the last capture is being saved
    isCapturing = true;
    update();

    QElapsedTimer clock;
    clock.start();
    timings = {};
    const QRect area = geometry();
    // Only what overlaps the area (a shadow's width around it included) has to
    // go: the toolbar under a region frame and a main window elsewhere stay.
    const QRect reach = area.adjusted(-kShadow, -kShadow, kShadow, kShadow);
    QList<QWidget *> toHide{this};
    for (QWidget *window : QList<QWidget *>{toolbar} + QList<QWidget *>(ownWindows.cbegin(), ownWindows.cend())) {
        if (window && window->frameGeometry().intersects(reach))
            toHide.append(window);
    }
    bool saved = false;
    {
        OwnWindowsHidden hidden(toHide);
        timings.hide = clock.restart();
        QImage image = grabScreenArea(area);
        timings.grab = clock.restart();
        if (image.isNull())
            qWarning() << "The screen grab returned no image";
        else if (drawingMode)
            paintStrokes(image, area.size());
        timings.paint = clock.elapsed();
        // An empty image is refused with an error the user sees; the frame stays for another try.
        saved = screenshot->saveImage(image, QString());
        if (saved)
            hidden.keepHidden({this, toolbar}); // hidden for good just below
        // The other windows come back now, once the file is complete; after a
        // failure the frame, its toolbar and its strokes too, for another try.
    }
    isCapturing = false;
    if (!saved) {
        updateToolbarPosition();
        toolbar->raise();
        activateWindow();
        update();
        return;
    }
    timings.encode = screenshot->lastEncodeMs();
    timings.write = screenshot->lastWriteMs();
    qDebug() << "Screenshot timings (ms): hide" << timings.hide << "grab" << timings.grab << "paint" << timings.paint
             << "encode" << timings.encode << "write" << timings.write;
    hide();
    Q_EMIT screenshotSaved(screenshot->lastSavedPath());
}

void SCScreenshotWindow::paintStrokes(QImage &image, QSize logicalSize) const
{
    // The strokes were drawn in logical pixels; the image has physical ones.
    image.setDevicePixelRatio(1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(qreal(image.width()) / logicalSize.width(), qreal(image.height()) / logicalSize.height());
    painter.setPen(strokePen(penColor, penWidth));
    for (const QPolygonF &stroke : strokes) {
        if (stroke.size() > 1)
            painter.drawPolyline(stroke);
    }
}

bool SCScreenshotWindow::handleKey(QKeyEvent *event)
{
    if (!handleKey(event->key()))
        return false;
    event->accept();
    return true;
}

bool SCScreenshotWindow::handleKey(int key)
{
    if (!isVisible())
        return false; // a repeat arriving after the frame went
    switch (key) {
    case Qt::Key_Escape:
        Q_EMIT screenshotCancelled();
        hide();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        saveScreenshot();
        return true;
    default: return false;
    }
}

void SCScreenshotWindow::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void SCScreenshotWindow::setButtonIcon(QPushButton *button, bool hovered)
{
    QString name;
    if (button == saveButton)
        name = QStringLiteral("capture");
    else if (button == clearButton)
        name = QStringLiteral("clear");
    else if (button == cancelButton)
        name = QStringLiteral("close");
    else if (button == drawButton && !button->isChecked())
        name = QStringLiteral("pen");
    if (name.isEmpty())
        return;
    button->setIcon(QIcon(iconPath(hovered ? name + QStringLiteral("-white") : name)));
}

bool SCScreenshotWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            dragStartPos = mouse->globalPosition().toPoint();
            if (watched == toolbar)
                startGeometry = geometry();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched != toolbar || !(mouse->buttons() & Qt::LeftButton))
            return false;
        move(startGeometry.topLeft() + (mouse->globalPosition().toPoint() - dragStartPos));
        return true;
    }
    case QEvent::Enter:
    case QEvent::Leave:
        if (auto *button = qobject_cast<QPushButton *>(watched))
            setButtonIcon(button, event->type() == QEvent::Enter);
        return false;
    case QEvent::KeyPress:
        // The toolbar may hold the keyboard focus: its keys are the frame's.
        return handleKey(static_cast<QKeyEvent *>(event));
    default: return false;
    }
}

void SCScreenshotWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragStartPos = event->globalPosition().toPoint();
    startGeometry = geometry();
    if (drawingMode) {
        operation = framegeometry::Draw;
        currentStroke.clear();
        currentStroke.append(event->position());
    } else {
        operation = screenshotframe::hitTest(event->position().toPoint(), size(), false);
    }
    isPressed = true;
}

void SCScreenshotWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (isPressed && (event->buttons() & Qt::LeftButton)) {
        if (drawingMode && operation == framegeometry::Draw) {
            currentStroke.append(event->position());
            update();
            return;
        }
        const QPoint delta = event->globalPosition().toPoint() - dragStartPos;
        setGeometry(screenshotframe::resized(operation, startGeometry, delta, minimumSize()));
        updateToolbarPosition();
        return;
    }
    setCursor(drawingMode ? Qt::CrossCursor
                          : framegeometry::cursorFor(screenshotframe::hitTest(event->position().toPoint(), size(), false)));
}

void SCScreenshotWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    isPressed = false;
    if (drawingMode && operation == framegeometry::Draw) {
        currentStroke.append(event->position());
        if (currentStroke.size() > 1) {
            strokes.append(currentStroke);
            currentStroke.clear();
        }
        update();
        return;
    }
    operation = framegeometry::None;
    setCursor(Qt::ArrowCursor);
}

void SCScreenshotWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (drawingMode) {
        // Alpha 1: invisible, yet the whole frame takes the mouse.
        QRegion fill(rect());
        if (!isCapturing && toolbar->isVisible())
            fill -= QRect(mapFromGlobal(toolbar->pos()), toolbar->size());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &part : fill)
            painter.fillRect(part, QColor(0, 0, 0, 1));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(strokePen(penColor, penWidth));
        for (const QPolygonF &stroke : std::as_const(strokes)) {
            if (stroke.size() > 1)
                painter.drawPolyline(stroke);
        }
        if (currentStroke.size() > 1)
            painter.drawPolyline(currentStroke);
    }
    if (!isCapturing) {
        painter.setPen(QPen(QColor(0, 122, 204, 255), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

void SCScreenshotWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateToolbarPosition();
}

void SCScreenshotWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateInputMask();
    updateToolbarPosition();
}
