#include "stillscreen.h"

#include "platform/platform.h"
#include "platform/screengrab.h"
#include "screenshot/screengrab.h"
#include "tools/screenarea.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

namespace {

// A monitor's pixels in the virtual desktop: its top-left stays, its size scales.
QRect monitorPixels(const QScreen *screen)
{
    const QRect told = platform::monitorPixels(screen->name());
    if (!told.isEmpty())
        return told;
    const QRect g = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(g.topLeft(), QSize(screenarea::roundHalfAway(g.width() * ratio),
                                    screenarea::roundHalfAway(g.height() * ratio)));
}

QRect desktopPixels()
{
    const QRect root = platform::grabbableArea();
    if (!root.isEmpty())
        return root;
    QRect desktop;
    for (const QScreen *screen : QGuiApplication::screens())
        desktop |= monitorPixels(screen);
    return desktop;
}

// One monitor's part of the picture, painted pixel for pixel.
class MonitorPicture : public QWidget
{
public:
    MonitorPicture(const QImage &picture, const QRect &part, QScreen *screen) : shot(picture), source(part)
    {
        setObjectName(QStringLiteral("stillScreen"));
        // Above every ordinary window, the focused one included (openbox keeps
        // a window that is not focused from raising itself over it); without
        // focus, so the keyboard stays with the frame. The screenshot's own
        // windows are shown after it, so they lie above it.
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setScreen(screen);
        setGeometry(screen->geometry());
        sinceCreated.start();
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        // A click raises a window; this one goes under the frame and its toolbar again.
        lower();
    }

    void paintEvent(QPaintEvent *) override
    {
        QElapsedTimer clock;
        clock.start();
        {
            QPainter painter(this);
            // Device pixels one to one: the picture is what the file will hold.
            const qreal ratio = devicePixelRatioF();
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(source.size()) / ratio), shot, source);
        }
        if (!painted) {
            painted = true;
            qDebug() << "Still screen: first paint of" << source.size() << "took" << clock.elapsed() << "ms,"
                     << sinceCreated.elapsed() << "ms after the window was made";
        }
    }

private:
    QImage shot; // shared with the still screen, not a copy
    QRect source;
    QElapsedTimer sinceCreated;
    bool painted = false;
};

} // namespace

std::unique_ptr<StillScreen> StillScreen::take(const QList<QWidget *> &ownWindows)
{
    QElapsedTimer clock;
    clock.start();
    const QRect desktop = desktopPixels();
    Timings cost;
    QImage picture;
    {
        OwnWindowsHidden hidden(ownWindows);
        cost.hide = clock.restart();
        picture = platform::grabScreen(desktop);
        cost.grab = clock.elapsed();
    }
    if (picture.isNull()) {
        qWarning() << "Still screen: the desktop" << desktop << "cannot be read; the frame shows the live screen";
        return nullptr;
    }
    auto still = std::make_unique<StillScreen>(picture, desktop.topLeft());
    still->cost = cost;
    qDebug() << "Still screen of" << desktop << "taken (ms): hide" << cost.hide << "grab" << cost.grab;
    return still;
}

StillScreen::StillScreen(const QImage &picture, QPoint origin) : shot(picture), topLeft(origin)
{
    shot.setDevicePixelRatio(1);
    const QRect pictureArea(topLeft, shot.size());
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect source = monitorPixels(screen) & pictureArea;
        if (!source.isEmpty())
            monitors.push_back(std::make_unique<MonitorPicture>(shot, source.translated(-topLeft), screen));
    }
}

StillScreen::~StillScreen() = default;

void StillScreen::show()
{
    for (const auto &window : monitors) {
        window->show();
        window->raise();
    }
}

void StillScreen::hide()
{
    for (const auto &window : monitors)
        window->hide();
}

bool StillScreen::isShown() const
{
    return !monitors.empty() && monitors.front()->isVisible();
}

QImage StillScreen::area(const QRect &physical) const
{
    const QRect part = physical.translated(-topLeft) & shot.rect();
    return part.isEmpty() ? QImage() : shot.copy(part);
}

QList<QWidget *> StillScreen::windows() const
{
    QList<QWidget *> all;
    for (const auto &window : monitors)
        all.append(window.get());
    return all;
}
