#include "tools/monitorchoice.h"

#include "platform/screengrab.h"
#include "tools/screenarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace monitorchoice {

QString key(const QScreen *screen)
{
    if (!screen)
        return QString();
    const QRect g = screen->geometry();
    return QStringLiteral("%1 %2x%3+%4+%5").arg(screen->name()).arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

QScreen *screenFor(const QString &wanted)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (key(screen) == wanted)
            return screen;
    return QGuiApplication::primaryScreen();
}

QScreen *screenNamed(const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->name() == name)
            return screen;
    return nullptr;
}

QList<QScreen *> screensUnder(const QRect &area)
{
    QList<QScreen *> under;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        if (screen->geometry().intersects(area))
            under.append(screen);
    return under;
}

QScreen *screenHolding(const QRect &area)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRect common = screen->geometry().intersected(area);
        const qint64 size = qint64(common.width()) * common.height();
        if (size > most) {
            most = size;
            best = screen;
        }
    }
    return best;
}

QRect physicalGeometry(const QScreen *screen)
{
    if (!screen)
        return QRect();
    const qreal r = screen->devicePixelRatio();
    const QRect g = screen->geometry();
    // Each screen keeps its own top-left in physical pixels.
    if (const QRect pixels = platform::monitorPixels(screen->name()); !pixels.isEmpty() && pixels.topLeft() == g.topLeft())
        return pixels;
    return QRect(g.topLeft(), QSize(int(g.width() * r), int(g.height() * r)));
}

QScreen *screenAtPhysical(const QPoint &point)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (physicalGeometry(screen).contains(point))
            return screen;
    return QGuiApplication::primaryScreen();
}

QRect logicalFromPhysical(const QRect &physical)
{
    const QScreen *screen = screenAtPhysical(physical.topLeft());
    if (!screen)
        return physical;
    const QPoint origin = screen->geometry().topLeft();
    return screenarea::logicalFromPhysical(physical.translated(-origin), screen->devicePixelRatio()).translated(origin);
}

} // namespace monitorchoice
