#include "scscreenshotwindow.h"

#include "app/settings.h"
#include "desktop/screenshotclipboard.h"
#include "platform/hotkey.h"
#include "platform/platform.h"
#include "screenshot/annotationicons.h"
#include "screenshot/magnifier.h"
#include "screenshot/scscreenshot.h"
#include "screenshot/screengrab.h"
#include "screenshot/stillscreen.h"
#include "widgets/stylesheet.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <functional>
#include <tuple>
#include <utility>


namespace {

const QString kStyleSheet = QStringLiteral(":/res/style/screenshot-window.qss");
// How far a compositor's shadow may reach beyond a window.
constexpr int kShadow = 24;

QString iconPath(const QString &name)
{
    return QStringLiteral(":/res/forms/images/%1.svg").arg(name);
}

QRect desktopGeometry()
{
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= screen->geometry();
    return desktop;
}

} // namespace

SCScreenshotWindow::SCScreenshotWindow(SCScreenshot *saver, QWidget *parent) : QWidget(parent), screenshot(saver)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StaticContents);
    setAttribute(Qt::WA_MouseTracking);
    setMinimumSize(100, 100);

    buildToolbar();

    sizeLabel = new QLabel;
    sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    // Bypassing the window manager lets clicks through and never takes the focus.
    sizeLabel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                              | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
                              | Qt::X11BypassWindowManagerHint);
    sizeLabel->setAttribute(Qt::WA_ShowWithoutActivating);
    sizeLabel->setStyleSheet(QStringLiteral("QLabel { background: #28282E; color: #FFFFFF; padding: 2px 6px; "
                                            "font-size: 12px; }"));
    magnifier = new Magnifier;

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
}

void SCScreenshotWindow::buildToolbar()
{
    using annotation::Tool;
    saveButton = makeButton("saveButton", QStringLiteral("capture"), tr("Capture"));
    cancelButton = makeButton("cancelButton", QStringLiteral("close"), tr("Close Window"));
    drawButton = makeButton("drawButton", QStringLiteral("pen"), tr("Start Drawing"));
    clearButton = makeButton("clearButton", QStringLiteral("clear"), tr("Clear Drawing"));
    drawButton->setCheckable(true);
    connect(saveButton, &QPushButton::clicked, this, &SCScreenshotWindow::saveScreenshot);
    connect(cancelButton, &QPushButton::clicked, this, &SCScreenshotWindow::cancelScreenshot);
    connect(drawButton, &QPushButton::clicked, this, &SCScreenshotWindow::drawOnScreenshot);
    connect(clearButton, &QPushButton::clicked, this, &SCScreenshotWindow::clearDraw);
    toolButtons.append({Tool::Pen, drawButton});

    const QList<std::tuple<Tool, const char *, QString>> tools{
        {Tool::Line, "lineButton", tr("Line")},
        {Tool::Arrow, "arrowButton", tr("Arrow")},
        {Tool::Rectangle, "rectangleButton", tr("Rectangle")},
        {Tool::Ellipse, "ellipseButton", tr("Ellipse")},
        {Tool::Marker, "markerButton", tr("Marker")},
        {Tool::Counter, "counterButton", tr("Numbered Counter")},
        {Tool::Pixelate, "pixelateButton", tr("Pixelate Area")},
        {Tool::Blur, "blurButton", tr("Blur Area")},
        {Tool::Text, "textButton", tr("Text")},
    };
    for (const auto &[tool, name, toolTip] : tools) {
        QPushButton *button = makeButton(name, QString(), toolTip);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, tool = tool] { selectTool(tool); });
        toolButtons.append({tool, button});
    }

    colourButton = makeButton("colourButton", QString(), tr("Colour"));
    auto *colours = new QMenu(colourButton);
    for (const QColor &colour : paletteColours())
        colours->addAction(annotationicons::colourIcon(colour), QString(), this,
                           [this, colour] { setColour(colour); });
    connect(colourButton, &QPushButton::clicked, this,
            [this, colours] { colours->popup(colourButton->mapToGlobal(QPoint(0, colourButton->height()))); });
    widthButton = makeButton("widthButton", QString(), tr("Line Width"));
    auto *widths = new QMenu(widthButton);
    for (int width : widthChoices())
        widths->addAction(annotationicons::widthIcon(width, Qt::black), tr("%1 px").arg(width), this,
                          [this, width] { setShapeWidth(width); });
    connect(widthButton, &QPushButton::clicked, this,
            [this, widths] { widths->popup(widthButton->mapToGlobal(QPoint(0, widthButton->height()))); });
    undoButton = makeButton("undoButton", QString(), tr("Undo"));
    redoButton = makeButton("redoButton", QString(), tr("Redo"));
    copyButton = makeButton("copyButton", QString(), tr("Copy to Clipboard"));
    connect(undoButton, &QPushButton::clicked, this, &SCScreenshotWindow::undo);
    connect(redoButton, &QPushButton::clicked, this, &SCScreenshotWindow::redo);
    connect(copyButton, &QPushButton::clicked, this, &SCScreenshotWindow::copyToClipboard);
    saveAsButton = makeButton("saveAsButton", QString(), tr("Save As"));
    connect(saveAsButton, &QPushButton::clicked, this, &SCScreenshotWindow::saveScreenshotAs);

    toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("buttonBackground"));
    toolbar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toolbar->installEventFilter(this);
    toolbar->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto *layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(saveButton);
    for (const auto &entry : std::as_const(toolButtons))
        layout->addWidget(entry.second);
    for (QPushButton *button : {colourButton, widthButton, undoButton, redoButton, copyButton, saveAsButton, clearButton})
        layout->addWidget(button);
    // Room to take the toolbar (and the frame with it) by the mouse.
    layout->addSpacing(40);
    layout->addStretch();
    layout->addWidget(cancelButton);
    toolbar->setFixedHeight(30);
    toolbar->adjustSize();
    updateToolButtons();
}

QList<QColor> SCScreenshotWindow::paletteColours()
{
    return {Qt::red, QColor(255, 200, 0), QColor(0, 170, 0), QColor(0, 120, 255), Qt::black, Qt::white};
}

QList<int> SCScreenshotWindow::widthChoices()
{
    return {2, 3, 5, 8};
}

SCScreenshotWindow::~SCScreenshotWindow()
{
    toolbar->deleteLater();
    sizeLabel->deleteLater();
    magnifier->deleteLater();
}

QPushButton *SCScreenshotWindow::makeButton(const char *name, const QString &icon, const QString &toolTip)
{
    auto *button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(30, 30);
    if (!icon.isEmpty())
        button->setIcon(QIcon(iconPath(icon)));
    // The look the stylesheet gives the toolbar's buttons.
    button->setProperty("toolbarButton", true);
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

void SCScreenshotWindow::setStillScreen(std::unique_ptr<StillScreen> picture)
{
    still = std::move(picture);
    magnifier->setStill(still ? still->picture() : QImage(), still ? still->origin() : QPoint());
    if (still && isVisible())
        show();
}

void SCScreenshotWindow::hide()
{
    finishText(false);
    platform::setExcludedFromCapture(this, false);
    platform::setExcludedFromCapture(toolbar, false);
    QWidget::hide();
    saveButton->hide();
    cancelButton->hide();
    drawButton->hide();
    toolbar->hide();
    sizeLabel->hide();
    magnifier->hide();
    // Done with it: the picture of the whole desktop is not kept for nothing.
    if (still) {
        still->hide();
        setStillScreen(nullptr);
    }
    updateKeyGrab();
}

void SCScreenshotWindow::show()
{
    // Beneath the frame, which is shown (and so raised) after it.
    if (still)
        still->show();
    QWidget::show();
    // Kept out of grabs from the start: where the window system needs time to
    // make that possible, it has it before the user captures.
    platform::setExcludedFromCapture(this, true);
    platform::setExcludedFromCapture(toolbar, true);
    sizeLabel->show();
    platform::setExcludedFromCapture(sizeLabel, true);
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
    updateInputMask();
    update();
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
    updateSizeLabel();
}

bool SCScreenshotWindow::insideTakesMouse() const
{
    // A full-screen frame has nowhere to move: its inside lets clicks through
    // to the windows below (a menu opened there can be captured), as a fully
    // transparent area does on Windows.
    return drawingMode || !isFullScreen;
}

SCScreenshotWindow::ScreenshotOperation SCScreenshotWindow::frameOperationAt(QPoint point) const
{
    const ScreenshotOperation found = screenshotframe::hitTest(point, size(), false);
    // Inside a full-screen frame only its shapes take the mouse, and they do not move it.
    return found == framegeometry::Move && !insideTakesMouse() ? framegeometry::None : found;
}

void SCScreenshotWindow::updateInputMask()
{
    const int band = framegeometry::grabBand;
    if (insideTakesMouse() || width() <= 2 * band || height() <= 2 * band) {
        clearMask();
        return;
    }
    // The shapes drawn keep showing (a mask also bounds what is painted); they
    // take the mouse where they lie.
    QRegion region = QRegion(rect()) - QRegion(rect().adjusted(band, band, -band, -band));
    for (const annotation::Shape &shape : history.shapes())
        region += QRegion(annotation::outline(shape).toFillPolygon().toPolygon());
    setMask(region);
}

void SCScreenshotWindow::updateSizeLabel()
{
    // The file's pixels, which at a fractional scale are not the logical size times the scale.
    const QSize pixels = physicalScreenArea(geometry()).size();
    sizeLabel->setText(QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height()));
    sizeLabel->adjustSize();
    QScreen *on = QGuiApplication::screenAt(geometry().topLeft());
    if (!on)
        on = screen() ? screen() : QGuiApplication::primaryScreen();
    sizeLabel->move(screenshotframe::sizeLabelPosition(geometry(), sizeLabel->size(), on ? on->geometry() : geometry(),
                                                       toolbar->geometry()));
    if (isVisible()) {
        sizeLabel->show();
        sizeLabel->raise();
    }
}

void SCScreenshotWindow::drawOnScreenshot()
{
    selectTool(annotation::Tool::Pen);
}

void SCScreenshotWindow::selectTool(annotation::Tool tool)
{
    finishText(true);
    // The chosen tool's button again puts drawing away; what was drawn stays.
    drawingMode = !(drawingMode && currentTool == tool);
    currentTool = tool;
    setCursor(drawingMode ? Qt::CrossCursor : Qt::ArrowCursor);
    updateToolButtons();
    updateInputMask();
    update();
}

void SCScreenshotWindow::updateToolButtons()
{
    for (const auto &[tool, button] : std::as_const(toolButtons)) {
        button->setChecked(drawingMode && tool == currentTool);
        setButtonIcon(button, false);
    }
    for (QPushButton *button : {colourButton, widthButton, undoButton, redoButton, copyButton, saveAsButton})
        setButtonIcon(button, false);
    undoButton->setEnabled(history.canUndo());
    redoButton->setEnabled(history.canRedo());
}

void SCScreenshotWindow::setColour(const QColor &colour)
{
    shapeColour = colour;
    updateToolButtons();
}

void SCScreenshotWindow::setShapeWidth(int width)
{
    currentWidth = qBound(1, width, 40);
    updateToolButtons();
}

void SCScreenshotWindow::addShape(const annotation::Shape &shape)
{
    history.add(shape);
    updateToolButtons();
    updateInputMask();
    update();
}

void SCScreenshotWindow::startText(QPointF at)
{
    textAt = at;
    textEditor = new QLineEdit(this);
    textEditor->setObjectName(QStringLiteral("textEditor"));
    textEditor->setFrame(false);
    textEditor->setFont(annotation::textFont(currentWidth));
    // No margins: the letters typed sit where the picture will have them.
    textEditor->setTextMargins(0, 0, 0, 0);
    textEditor->setContentsMargins(0, 0, 0, 0);
    textEditor->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(0, 0, 0, 1); border: 1px dashed %1; "
                                             "color: %1; padding: 0px; }")
                                  .arg(shapeColour.name()));
    textEditor->installEventFilter(this);
    textEditor->move(at.toPoint() - QPoint(1, 1));
    textEditor->resize(qMax(60, width() - int(at.x()) - 4), textEditor->sizeHint().height());
    textEditor->show();
    textEditor->setFocus();
}

void SCScreenshotWindow::finishText(bool keep)
{
    if (!textEditor)
        return;
    annotation::Shape shape;
    shape.tool = annotation::Tool::Text;
    shape.colour = shapeColour;
    shape.width = currentWidth;
    shape.points.append(textAt);
    shape.text = textEditor->text();
    textEditor->deleteLater();
    textEditor = nullptr;
    if (keep && annotation::isComplete(shape))
        addShape(shape);
    setFocus();
}

void SCScreenshotWindow::undo()
{
    if (!history.undo())
        return;
    updateToolButtons();
    updateInputMask();
    update();
}

void SCScreenshotWindow::redo()
{
    if (!history.redo())
        return;
    updateToolButtons();
    updateInputMask();
    update();
}

void SCScreenshotWindow::clearDraw()
{
    finishText(false);
    history.clear();
    drawing = {};
    updateToolButtons();
    updateInputMask();
    update();
}

QList<QWidget *> SCScreenshotWindow::windowsToHide() const
{
    // Only what overlaps the area (a shadow's width around it included) has to
    // go: the toolbar under a region frame and a main window elsewhere stay.
    const QRect reach = geometry().adjusted(-kShadow, -kShadow, kShadow, kShadow);
    QList<QWidget *> toHide{const_cast<SCScreenshotWindow *>(this)};
    for (QWidget *window :
         QList<QWidget *>{toolbar, sizeLabel, magnifier} + QList<QWidget *>(ownWindows.cbegin(), ownWindows.cend())) {
        if (window && window->frameGeometry().intersects(reach))
            toHide.append(window);
    }
    return toHide;
}

QImage SCScreenshotWindow::grabWithShapes()
{
    finishText(true);
    isCapturing = true;
    update();
    QImage image;
    {
        // A still picture holds none of our windows: nothing to hide.
        OwnWindowsHidden hidden(still ? QList<QWidget *>() : windowsToHide());
        image = takePicture(geometry());
    }
    isCapturing = false;
    if (image.isNull())
        qWarning() << "The screen grab returned no image";
    else
        paintShapes(image, size());
    toolbar->raise();
    activateWindow();
    update();
    return image;
}

bool SCScreenshotWindow::copyToClipboard()
{
    if (isCapturing)
        return false;
    const QImage image = grabWithShapes();
    QString why = QStringLiteral("the screen grab returned no image");
    if (image.isNull() || !desktop::copyPictureToClipboard(image, &why)) {
        qWarning() << "The screenshot cannot go on the clipboard:" << why;
        Q_EMIT screenshot->error(tr("The screenshot cannot be copied to the clipboard: %1").arg(why));
        return false;
    }
    return true;
}

void SCScreenshotWindow::saveScreenshot()
{
    if (isCapturing)
        return; // Return held down, or a click while the last capture is being saved
    finishText(true); // a text being typed is part of the picture
    isCapturing = true;
    update();

    QElapsedTimer clock;
    clock.start();
    timings = {};
    const QRect area = geometry();
    bool saved = false;
    {
        OwnWindowsHidden hidden(still ? QList<QWidget *>() : windowsToHide());
        timings.hide = clock.restart();
        QImage image = takePicture(area);
        timings.grab = clock.restart();
        if (image.isNull())
            qWarning() << "The screen grab returned no image";
        else
            paintShapes(image, area.size()); // drawn shapes stay, whether the pen is on or not
        timings.paint = clock.elapsed();
        // An empty image is refused with an error the user sees; the frame stays for another try.
        saved = screenshot->saveImage(image, QString());
        if (saved)
            hidden.keepHidden({this, toolbar, sizeLabel, magnifier}); // hidden for good just below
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

QImage SCScreenshotWindow::takePicture(const QRect &area) const
{
    if (!still)
        return grabScreenArea(area);
    QImage image = still->area(physicalScreenArea(area));
    if (image.isNull())
        qWarning() << "The area" << area << "lies outside the still picture";
    return image;
}

void SCScreenshotWindow::paintShapes(QImage &image, QSize logicalSize) const
{
    if (history.shapes().isEmpty())
        return;
    // The shapes were drawn in logical pixels; the image has physical ones.
    image.setDevicePixelRatio(1);
    const QTransform toImage = QTransform::fromScale(qreal(image.width()) / logicalSize.width(),
                                                     qreal(image.height()) / logicalSize.height());
    annotation::paintOnto(image, toImage, history.shapes());
}

void SCScreenshotWindow::saveScreenshotAs()
{
    if (isCapturing)
        return;
    // The picture first: the chooser is then in no part of it.
    const QImage image = grabWithShapes();
    if (image.isNull()) {
        screenshot->saveImage(image, QString()); // refuses it with the error Return gives
        return;
    }
    QString folder = QFileInfo(screenshot->lastSavedPath()).absolutePath();
    if (screenshot->lastSavedPath().isEmpty())
        folder = settings::openSettings()
                     ->value(settings::key::screenshotSaveLocation,
                             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                     .toString();
    const QString name = screenshot->generateFileName();
    // Without a parent, as the main window's choosers: the platform's look stays whole.
    QFileDialog dialog(nullptr, tr("Save Screenshot As"), QDir(folder).filePath(name));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QFileInfo(name).suffix());
    dialog.setWindowModality(Qt::ApplicationModal);
    // Over the still picture, which lies above every ordinary window.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, bool(still));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return; // the frame and its shapes stay
    const QString path = dialog.selectedFiles().constFirst();
    // A name typed with a picture extension keeps the format it says.
    const QString typed = QFileInfo(path).suffix().toLower();
    const QByteArray format = typed == QLatin1String("png")                                    ? QByteArray("PNG")
                              : (typed == QLatin1String("jpg") || typed == QLatin1String("jpeg")) ? QByteArray("JPG")
                                                                                                  : QByteArray();
    // A failure is told by the saver's error; the frame stays for another try.
    if (!screenshot->saveImage(image, path, format))
        return;
    hide();
    Q_EMIT screenshotSaved(path);
}

bool SCScreenshotWindow::handleKey(QKeyEvent *event)
{
    const QKeyCombination combination = event->keyCombination();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::ControlModifier) {
        const bool shift = modifiers & Qt::ShiftModifier;
        switch (combination.key()) {
        case Qt::Key_Z: shift ? redo() : undo(); break;
        case Qt::Key_Y: redo(); break;
        case Qt::Key_C: copyToClipboard(); break;
        case Qt::Key_S: saveScreenshotAs(); break;
        default: return false;
        }
        event->accept();
        return true;
    }
    if (!handleKey(event->key()))
        return false;
    event->accept();
    return true;
}

bool SCScreenshotWindow::handleKey(int key)
{
    if (!isVisible())
        return false; // a repeat arriving after the frame went
    if (textEditor) {
        // While a text is typed, Return ends it and Escape drops it; neither ends the frame.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            finishText(key != Qt::Key_Escape);
            return true;
        }
        return false;
    }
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
    else if (button == drawButton)
        name = button->isChecked() ? QStringLiteral("pen-white") : QStringLiteral("pen");
    const QColor colour = hovered || button->isChecked() ? annotationicons::kActiveColour : annotationicons::kColour;
    for (const auto &[tool, toolButton] : std::as_const(toolButtons)) {
        if (toolButton == button && button != drawButton)
            button->setIcon(annotationicons::toolIcon(tool, colour));
    }
    if (button == colourButton)
        button->setIcon(annotationicons::colourIcon(shapeColour));
    else if (button == widthButton)
        button->setIcon(annotationicons::widthIcon(currentWidth, colour));
    else if (button == undoButton || button == redoButton)
        button->setIcon(annotationicons::turnIcon(colour, button == redoButton));
    else if (button == copyButton)
        button->setIcon(annotationicons::copyIcon(colour));
    else if (button == saveAsButton)
        button->setIcon(annotationicons::saveAsIcon(colour));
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
    if (drawingMode && currentTool == annotation::Tool::Text) {
        finishText(true);
        startText(event->position());
        return;
    }
    if (drawingMode) {
        operation = framegeometry::Draw;
        drawing = {};
        drawing.tool = currentTool;
        drawing.colour = shapeColour;
        drawing.width = currentWidth;
        drawing.points.append(event->position());
        if (currentTool == annotation::Tool::Counter)
            drawing.number = history.nextNumber();
    } else {
        operation = frameOperationAt(event->position().toPoint());
        if (operation != framegeometry::None)
            magnifier->showAt(event->globalPosition());
    }
    isPressed = true;
}

void SCScreenshotWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (isPressed && (event->buttons() & Qt::LeftButton)) {
        if (drawingMode && operation == framegeometry::Draw) {
            if (annotation::isFreehand(drawing.tool) || drawing.points.size() < 2)
                drawing.points.append(event->position());
            else
                drawing.points.last() = event->position();
            update();
            return;
        }
        if (operation == framegeometry::None)
            return;
        const QPoint delta = event->globalPosition().toPoint() - dragStartPos;
        if (operation == framegeometry::Move)
            move(screenshotframe::moved(startGeometry, delta, desktopGeometry()).topLeft());
        else
            setGeometry(screenshotframe::resized(operation, startGeometry, delta, minimumSize()));
        updateToolbarPosition();
        magnifier->showAt(event->globalPosition());
        return;
    }
    setCursor(drawingMode ? Qt::CrossCursor : framegeometry::cursorFor(frameOperationAt(event->position().toPoint())));
}

void SCScreenshotWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    isPressed = false;
    if (drawingMode && operation == framegeometry::Draw) {
        if (drawing.tool != annotation::Tool::Counter) {
            if (annotation::isFreehand(drawing.tool) || drawing.points.size() < 2)
                drawing.points.append(event->position());
            else
                drawing.points.last() = event->position();
        }
        operation = framegeometry::None;
        const annotation::Shape done = std::exchange(drawing, annotation::Shape());
        if (annotation::isComplete(done))
            addShape(done);
        update();
        return;
    }
    operation = framegeometry::None;
    magnifier->hide();
    setCursor(drawingMode ? Qt::CrossCursor : Qt::ArrowCursor);
}

void SCScreenshotWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (insideTakesMouse()) {
        // Alpha 1: invisible, yet the whole frame takes the mouse (to draw, or to move it).
        QRegion fill(rect());
        if (!isCapturing && toolbar->isVisible())
            fill -= QRect(mapFromGlobal(toolbar->pos()), toolbar->size());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &part : fill)
            painter.fillRect(part, QColor(0, 0, 0, 1));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Drawn shapes show with the pen on or off, as they will be in the file.
    for (const annotation::Shape &shape : history.shapes())
        annotation::paint(painter, shape);
    if (isPressed && operation == framegeometry::Draw && annotation::isComplete(drawing))
        annotation::paint(painter, drawing);
    if (!isCapturing) {
        painter.setPen(QPen(QColor(0, 122, 204, 255), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(0, 0, width() - 1, height() - 1);
        // Handles where the frame resizes; drawing takes the whole frame, so none then.
        if (!drawingMode) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(QColor(0, 122, 204), 1));
            painter.setBrush(Qt::white);
            for (const QRect &handle : screenshotframe::handles(size()))
                painter.drawRect(handle.adjusted(0, 0, -1, -1));
        }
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
