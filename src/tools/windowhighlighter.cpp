#include "tools/windowhighlighter.h"

#include "app/sclogger.h"
#include "platform/hotkey.h"
#include "platform/pointer.h"
#include "tools/screenarea.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMenu>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>

WindowHighlighter *WindowHighlighter::instance = nullptr;

namespace {

qreal ratioAt(QPoint physical)
{
    QScreen *screen = QGuiApplication::screenAt(physical);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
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
