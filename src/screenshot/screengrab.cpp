#include "screengrab.h"

#include "platform/windowpresence.h"
#include "platform/platform.h"
#include "platform/screengrab.h"
#include "tools/screenarea.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <optional>

namespace {

QScreen *screenOf(QPoint point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

// One pixel of the screen, or nothing where none can be read.
std::optional<QRgb> screenPixel(QPoint global)
{
    QScreen *screen = QGuiApplication::screenAt(global);
    if (!screen)
        return std::nullopt;
    const QPoint local = global - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (pixel.isNull())
        return std::nullopt;
    return pixel.pixel(0, 0);
}

// A point of the window that shows the window's own paint: a little inside its
// top-left corner (the frame's border, the bars' backgrounds).
QPoint samplePoint(const QWidget *window)
{
    return window->mapToGlobal(QPoint(1, 1));
}

} // namespace

OwnWindowsHidden::OwnWindowsHidden(const QList<QWidget *> &windows, int timeoutMs)
{
    QList<QWidget *> toHide;
    QList<Sample> samples;
    for (QWidget *window : windows) {
        if (!window || !window->isVisible() || window->isMinimized())
            continue;
        if (platform::setExcludedFromCapture(window, true)) {
            held.append({window, true, window->pos()});
            continue;
        }
        toHide.append(window);
        if (const auto before = screenPixel(samplePoint(window)))
            samples.append({samplePoint(window), *before});
    }
    if (toHide.isEmpty())
        return;

    const platform::ScreenPresence presence(toHide);
    for (QWidget *window : toHide) {
        held.append({window, false, window->pos()});
        window->QWidget::hide();
    }
    const QDeadlineTimer deadline(timeoutMs);
    complete = presence.waitUntilUnmapped(timeoutMs);
    // Only the compositor's repaint remains: wait (briefly) until the pixels of
    // each window have become something else.
    if (complete)
        waitForRepaint(samples, int(qMax<qint64>(0, deadline.remainingTime())));
    if (!complete)
        qWarning() << "Our own windows were not off the screen in time for the grab";
}

void OwnWindowsHidden::waitForRepaint(const QList<Sample> &samples, int timeoutMs) const
{
    // A window's own pixel may be the very colour beneath it; then this waits
    // for a short while only, which costs time but never a wrong picture.
    constexpr int kSameColourWait = 120;
    const QDeadlineTimer deadline(qMin(timeoutMs, kSameColourWait));
    const auto readAll = [&samples] {
        QList<std::optional<QRgb>> pixels;
        for (const Sample &sample : samples)
            pixels.append(screenPixel(sample.point));
        return pixels;
    };
    for (const Sample &sample : samples) {
        std::optional<QRgb> now;
        while ((now = screenPixel(sample.point)) && *now == sample.before && !deadline.hasExpired())
            QThread::usleep(1000);
    }
    // A compositor that fades windows out changes the pixels step by step: it
    // is done when they hold still.
    QList<std::optional<QRgb>> previous, now = readAll();
    while (now != previous && !deadline.hasExpired()) {
        previous = now;
        QThread::usleep(4000);
        now = readAll();
    }
}

OwnWindowsHidden::~OwnWindowsHidden()
{
    for (const Held &each : std::as_const(held))
        bringBack(each);
}

void OwnWindowsHidden::bringBack(const Held &each)
{
    if (!each.window)
        return;
    if (each.excluded) {
        platform::setExcludedFromCapture(each.window, false);
        return;
    }
    // Moved before it is shown: the window manager then keeps the position
    // instead of placing the window anew.
    each.window->move(each.position);
    each.window->QWidget::show();
}

void OwnWindowsHidden::keepHidden(const QList<QWidget *> &windows)
{
    held.removeIf([&](const Held &each) { return !each.excluded && windows.contains(each.window.data()); });
}

QRect physicalScreenArea(const QRect &area)
{
    QScreen *screen = screenOf(area.topLeft());
    if (!screen)
        return QRect();
    const qreal ratio = screen->devicePixelRatio();
    // Each screen keeps its top-left in pixels and scales from there (with
    // mixed scales a ratio applied from the desktop's origin lands on another
    // monitor). Bounded by the whole desktop, not the screen it starts on: an
    // area may span monitors. Each far edge rounded: at most a pixel past the
    // real one, which the platform's grab clips to what it reads.
    const QPoint origin = screen->geometry().topLeft();
    QRect desktop;
    for (const QScreen *each : QGuiApplication::screens()) {
        const qreal r = each->devicePixelRatio();
        const QRect g = each->geometry();
        desktop |= QRect(g.topLeft(), QSize(screenarea::roundHalfAway(g.width() * r), screenarea::roundHalfAway(g.height() * r)));
    }
    const QRect physical =
        screenarea::physicalFromLogical(area.translated(-origin), ratio, desktop.translated(-origin)).translated(origin);
    const QRect readable = platform::grabbableArea();
    return readable.isEmpty() ? physical : physical & readable;
}

QImage grabScreenArea(const QRect &area)
{
    const QRect physical = physicalScreenArea(area);
    if (physical.isEmpty()) {
        qWarning() << "The area to grab lies outside the screen:" << area;
        return QImage();
    }
    // Where our windows cannot be left out they were hidden before this; where
    // they can, a failed grab is reported and never replaced by a picture that
    // would show them.
    QImage image = platform::grabScreen(physical);
    if (image.isNull())
        qWarning() << "The screen grab of" << physical << "failed";
    return image;
}
