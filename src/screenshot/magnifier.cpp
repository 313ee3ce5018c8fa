#include "magnifier.h"

#include "platform/platform.h"
#include "platform/screengrab.h"
#include "screenshot/screenshotframe.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kSide = 2 * Magnifier::kRadius + 1;

} // namespace

Magnifier::Magnifier()
{
    setObjectName(QStringLiteral("magnifier"));
    // Bypassing the window manager lets clicks through and never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                   | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    shown = QImage(kSide, kSide, QImage::Format_RGB32);
    shown.fill(Qt::gray);
}

void Magnifier::showAt(QPointF global)
{
    QScreen *screen = QGuiApplication::screenAt(global.toPoint());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical = screen->geometry();
    const QPoint origin = logical.topLeft();
    pointer = origin + ((global - origin) * ratio).toPoint();
    // Whole cells of kZoom device pixels.
    setFixedSize(QSize(kSide, kSide) * kZoom / ratio);

    const QRect wanted(pointer - QPoint(kRadius, kRadius), QSize(kSide, kSide));
    const QRect onScreen = wanted & QRect(origin, logical.size() * ratio);
    shown.fill(QColor(40, 40, 46)); // what lies past the screen's edge
    if (!onScreen.isEmpty()) {
        bool excluded = false;
        const QImage part = still.isNull() ? platform::grabScreen(onScreen, &excluded)
                                           : still.copy(onScreen.translated(-stillOrigin));
        if (part.isNull()) {
            qWarning() << "The magnifier cannot read the screen at" << onScreen;
        } else {
            QPainter painter(&shown);
            painter.drawImage(onScreen.topLeft() - wanted.topLeft(), part);
        }
    }
    move(screenshotframe::magnifierPosition(global.toPoint(), size(), logical));
    if (!isVisible()) {
        show();
        platform::setExcludedFromCapture(this, true);
    }
    raise();
    update();
}

void Magnifier::setStill(const QImage &picture, QPoint origin)
{
    still = picture;
    stillOrigin = origin;
}

void Magnifier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Nearest pixel: each screen pixel a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), shown);
    const qreal cell = qreal(width()) / kSide;
    const QRectF centre(kRadius * cell, kRadius * cell, cell, cell);
    // Dark and light, so the mark shows on any colour.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(centre.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(centre.adjusted(-2, -2, 1, 1));
    painter.setPen(QPen(QColor(0, 122, 204), 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
