#include "tools/windowhighlighter.h"

#include "app/sclogger.h"
#include "platform/hotkey.h"
#include "platform/pointer.h"
#include "platform/screenscale.h"
#include "tools/screenarea.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

WindowHighlighter *WindowHighlighter::instance = nullptr;

namespace {

// The ratio of the screen under a physical point: screenAt wants a logical
// one, which differs from it on every screen but one of scale 1.
qreal ratioAt(QPoint physical)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<platform::screenscale::Screen> scales;
    for (const QScreen *each : screens)
        scales.append({each->geometry(), each->devicePixelRatio()});
    const int found = platform::screenscale::screenAtPhysical(scales, physical);
    QScreen *screen = found >= 0 ? screens[found] : QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

WindowHighlighter::WindowHighlighter(QWidget *parent)
    : QWidget(parent)
{
    refreshTimer = new QTimer(this);
    if (instance)
        qFatal("WindowHighlighter already instantiated");
    instance = this;

    // Bypassing the window manager is what makes the outline click-through on
    // X11: a managed window, even one transparent for input, gets a frame
    // from openbox, and the frame takes the click.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                   | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoMousePropagation);

    mouseHook = new platform::PointerFeed(this);
    // Start-up goes on without the picker (a Wayland session has no such feed):
    // the tiles that use it tell the user when they are chosen.
    if (!mouseHook->isAvailable())
        SCLogger::instance()->warning(QStringLiteral("Failed to install mouse hook (Error: %1); picking a window is "
                                                     "unavailable")
                                          .arg(mouseHook->error()));
    connect(mouseHook, &platform::PointerFeed::moved, this, &WindowHighlighter::onPointerMoved);
    connect(mouseHook, &platform::PointerFeed::pressed, this, &WindowHighlighter::handleMouseClick);

    // The pick's press and release never act on our own windows (a tile or
    // the close button under the pointer); another program's window gets them.
    qApp->installEventFilter(this);

    refreshTimer->setInterval(100);
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        QRect frame;
        if (isVisible() && hoveredWindow && platform::windowFrame(hoveredWindow, &frame))
            updateHighlight();
    });

    // A key another program holds is only a warning (logged by the hot key).
    toggleHotkey = new platform::GlobalHotkey(QKeySequence("Ctrl+Shift+H"), true, this);
    connect(toggleHotkey, &platform::GlobalHotkey::activated, this, [this] { setVisible(!isVisible()); });
}

WindowHighlighter::~WindowHighlighter()
{
    refreshTimer->stop();
    setVisible(false);
    instance = nullptr;
}

bool WindowHighlighter::isAvailable() const
{
    return mouseHook->isAvailable();
}

QString WindowHighlighter::unavailableReason() const
{
    return mouseHook->error();
}

void WindowHighlighter::setVisible(bool visible)
{
    // Without the feed no click would ever end the picking.
    if (visible && !isAvailable())
        return;
    if (visible)
        refreshTimer->start();
    else
        refreshTimer->stop();
    // The feed only runs while the picker is shown: no work for moves otherwise.
    mouseHook->setEnabled(visible);
    QWidget::setVisible(visible);
    if (visible)
        onPointerMoved();
}

QList<quint64> WindowHighlighter::ownWindows() const
{
    return {quint64(internalWinId())};
}

void WindowHighlighter::onPointerMoved()
{
    const platform::NativeWindow under = platform::windowUnderPointer(ownWindows());
    if (under.id != hoveredWindow) {
        hoveredWindow = under.id;
        updateHighlight();
        raise(); // above whatever the window manager raised since
        update();
    }
}

void WindowHighlighter::updateHighlight()
{
    QRect rc;
    if (!hoveredWindow || !platform::windowFrame(hoveredWindow, &rc)) {
        setVisible(false);
        return;
    }
    // The timer asks every 100 ms: only a change moves or repaints the outline.
    const QRect outline = screenarea::logicalFromPhysical(rc, ratioAt(rc.topLeft()));
    if (outline != geometry()) {
        setGeometry(outline);
        update();
    }
    if (!isVisible())
        setVisible(true);
}

void WindowHighlighter::handleMouseClick(Qt::MouseButton button, QPoint position)
{
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return;
    QRect rc;
    if (!hoveredWindow || !platform::windowFrame(hoveredWindow, &rc))
        return;
    pickedButtons |= button;
    pickedAt.start();
    emit windowClicked(rc);
    if (button == Qt::RightButton)
        QMetaObject::invokeMethod(this, [this, position] { showContextMenu(position); }, Qt::QueuedConnection);
}

void WindowHighlighter::showContextMenu(QPoint physicalPosition)
{
    const qreal dpr = ratioAt(physicalPosition);
    const QPoint at(screenarea::roundHalfAway(physicalPosition.x() / dpr),
                    screenarea::roundHalfAway(physicalPosition.y() / dpr));
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction("Capture Window", this, &WindowHighlighter::showWindowInfo);
    menu->addAction("Close Highlighter", this, &QWidget::hide);
    menu->popup(at);
}

void WindowHighlighter::showWindowInfo()
{
    QRect rc;
    if (!hoveredWindow || !platform::windowFrame(hoveredWindow, &rc))
        return;
    const QString text = QString("Window Position: (%1, %2)\nSize: %3 x %4")
                             .arg(rc.x())
                             .arg(rc.y())
                             .arg(rc.width())
                             .arg(rc.height());
    QMessageBox box(QMessageBox::Information, "Window Info", text, QMessageBox::Ok, this);
    // The box sizes its label a pixel short of the text at fractional scales,
    // cutting the last glyph off: it gets at least what the text needs.
    if (auto *label = box.findChild<QLabel *>("qt_msgbox_label")) {
        label->setWordWrap(false);
        label->setMinimumSize(label->fontMetrics().size(0, text) + QSize(2, 1));
    }
    box.exec();
}

bool WindowHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseMove)
        return false;
    // Each mouse event comes to one of our windows before its widgets: taken
    // there, it reaches none of them.
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonRelease) {
        if (!(pickingButtons & mouse->button()))
            return false;
        pickingButtons &= ~mouse->button();
        return true;
    }
    if (type == QEvent::MouseMove)
        return bool(pickingButtons & mouse->buttons());
    // The press may come after the picker, told of it first, has gone.
    const bool justPicked = (pickedButtons & mouse->button()) && pickedAt.isValid() && pickedAt.elapsed() < 1000;
    pickedButtons &= ~mouse->button();
    // Our menus and dialogs (the picker's own context menu, its Window Info)
    // take their clicks as usual.
    if ((!isVisible() && !justPicked) || window->type() == Qt::Popup || QApplication::activeModalWidget()
        || QApplication::activePopupWidget())
        return false;
    pickingButtons |= mouse->button();
    return true;
}

void WindowHighlighter::paintEvent(QPaintEvent *)
{
    if (!hoveredWindow)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(255, 0, 0, 30));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
