#include "patternwindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

PatternWindow::PatternWindow()
{
    // Never focused: openbox lifts an active window that covers the screen above
    // every other one, the program's stay-on-top windows included.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QScreen *screen = QGuiApplication::primaryScreen();
    setGeometry(screen->geometry());
    const QSize physical = (QSizeF(screen->geometry().size()) * screen->devicePixelRatio()).toSize();
    pattern = QImage(physical, QImage::Format_RGB32);
    for (int y = 0; y < physical.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(pattern.scanLine(y));
        for (int x = 0; x < physical.width(); ++x)
            line[x] = colourAt(x, y);
    }
    pattern.setDevicePixelRatio(screen->devicePixelRatio());
}

bool PatternWindow::showAndWait()
{
    show();
    if (!QTest::qWaitForWindowExposed(this))
        return false;
    raise();
    // Drawn on the screen, not just exposed: its pixels can be read back.
    return QTest::qWaitFor(
        [this] {
            QScreen *screen = QGuiApplication::primaryScreen();
            const QImage corner = screen->grabWindow(0, 10, 10, 2, 2).toImage();
            const int p = int(10 * screen->devicePixelRatio());
            return geometry().topLeft() == QPoint(0, 0) && !corner.isNull()
                && (corner.pixel(0, 0) & 0xffffff) == (colourAt(p, p) & 0xffffff);
        },
        5000);
}

QRgb PatternWindow::colourAt(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | ((y >> 8) & 0xf));
}

int PatternWindow::mismatches(const QImage &image, QPoint origin, QString *report)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb want = colourAt(origin.x() + x, origin.y() + y);
            if ((line[x] & 0xffffff) == (want & 0xffffff))
                continue;
            if (report && count < 5)
                *report += QStringLiteral("(%1,%2) is %3, not %4; ")
                               .arg(x)
                               .arg(y)
                               .arg(line[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                               .arg(want & 0xffffff, 6, 16, QLatin1Char('0'));
            ++count;
        }
    }
    return count;
}

void PatternWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), pattern);
}

SolidWindow::SolidWindow(const QRect &geometry, const QColor &colour) : fill(colour)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(geometry);
}

bool SolidWindow::showActive()
{
    show();
    activateWindow();
    return QTest::qWaitForWindowActive(this);
}

void SolidWindow::setColour(const QColor &colour)
{
    fill = colour;
    repaint();
}

void SolidWindow::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), fill);
}
