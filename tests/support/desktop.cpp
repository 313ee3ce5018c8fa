#include "desktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <optional>

namespace testenv::desktop {

namespace {

bool xrandr(const QStringList &args, QString *failure)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), args);
    if (process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *failure += QStringLiteral("xrandr %1 failed: %2; ")
                    .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
    return false;
}

// xrandr's monitor geometry: the millimetres at 96 dots per inch.
QString monitorGeometry(const QRect &g)
{
    return QStringLiteral("%1/%2x%3/%4+%5+%6")
        .arg(g.width())
        .arg(qRound(g.width() * 25.4 / 96))
        .arg(g.height())
        .arg(qRound(g.height() * 25.4 / 96))
        .arg(g.x())
        .arg(g.y());
}

} // namespace

QList<Monitor> primaryAndSmallerRight()
{
    return {{QStringLiteral("MonA"), QRect(0, 0, 1920, 1080), true},
            {QStringLiteral("MonB"), QRect(1920, 0, 1280, 720), false}};
}

QList<Monitor> monitorsFromText(const QString &text)
{
    QList<Monitor> list;
    static const QRegularExpression one(QStringLiteral("^(\\w+):(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)(\\*?)$"));
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = one.match(part.trimmed());
        if (!m.hasMatch())
            return {};
        list.append({m.captured(1),
                     QRect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
                     !m.captured(6).isEmpty()});
    }
    return list;
}

Monitors::Monitors(const QList<Monitor> &list) : monitors(list)
{
    for (int i = 0; i < monitors.size(); ++i) {
        const Monitor &m = monitors[i];
        xrandr({QStringLiteral("--setmonitor"), (m.primary ? QStringLiteral("*") : QString()) + m.name,
                monitorGeometry(m.geometry), i == 0 ? QStringLiteral("screen") : QStringLiteral("none")},
               &failure);
    }
}

Monitors::~Monitors()
{
    QString ignored;
    for (const Monitor &m : std::as_const(monitors))
        if (!xrandr({QStringLiteral("--delmonitor"), m.name}, &ignored))
            qWarning() << ignored;
}

bool Monitors::waitUntilListed(int timeoutMs) const
{
    if (!failure.isEmpty())
        return false;
    return QTest::qWaitFor(
        [this] {
            const QList<QScreen *> screens = QGuiApplication::screens();
            if (screens.size() != monitors.size())
                return false;
            for (const Monitor &m : monitors) {
                // In physical pixels: at a scale of its own a screen's logical
                // size is its monitor's divided by it (its corner stays put).
                const bool listed = std::any_of(screens.cbegin(), screens.cend(), [&](QScreen *s) {
                    const QSize pixels = (QSizeF(s->geometry().size()) * s->devicePixelRatio()).toSize();
                    return s->name() == m.name && s->geometry().topLeft() == m.geometry.topLeft()
                        && qAbs(pixels.width() - m.geometry.width()) <= 1
                        && qAbs(pixels.height() - m.geometry.height()) <= 1;
                });
                if (!listed || (m.primary && QGuiApplication::primaryScreen()->name() != m.name))
                    return false;
            }
            return true;
        },
        timeoutMs);
}

QRgb wallpaperColour(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | ((y >> 8) & 0xf));
}

QImage wallpaperImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = wallpaperColour(x, y);
    }
    return image;
}

QSize screenSize()
{
    QProcess size;
    size.start(QStringLiteral("xdpyinfo"), {});
    size.waitForFinished(10000);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("dimensions:\\s+(\\d+)x(\\d+) pixels"))
                                          .match(QString::fromLocal8Bit(size.readAllStandardOutput()));
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

Wallpaper::Wallpaper(Layout layout)
{
    const QSize screen = screenSize();
    if (screen.isEmpty() || !dir.isValid()) {
        failure = QStringLiteral("cannot read the X screen's size");
        return;
    }
    const QImage image = wallpaperImage(screen);
    const QString file = dir.filePath(QStringLiteral("wallpaper.png"));
    if (!image.save(file)) {
        failure = QStringLiteral("cannot write ") + file;
        return;
    }
    const QList<QPoint> probes{QPoint(3, 5), QPoint(screen.width() - 7, 11),
                               QPoint(screen.width() / 2 + 3, screen.height() - 9)};
    const auto pixelAt = [](QPoint p) {
        const QImage pixel = rootPixels(QRect(p, QSize(1, 1)));
        return pixel.isNull() ? std::optional<QRgb>() : std::optional<QRgb>(pixel.pixel(0, 0) & 0xffffff);
    };
    QList<std::optional<QRgb>> before;
    for (const QPoint p : probes)
        before.append(pixelAt(p));
    const auto onScreen = [&] {
        for (qsizetype i = 0; i < probes.size(); ++i) {
            const std::optional<QRgb> now = pixelAt(probes[i]);
            if (!now)
                return false;
            // Laid out per monitor, only a change can be told from here.
            if (layout == Layout::PerMonitor ? now == before[i]
                                             : *now != (wallpaperColour(probes[i].x(), probes[i].y()) & 0xffffff))
                return false;
        }
        return true;
    };
    // Tiled from the root's origin: one tile covers the screen, unscaled,
    // across all monitors (-full would scale it into each). The compositor
    // missed the first wallpaper of a fresh session: set again until shown.
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        if (QProcess::execute(QStringLiteral("hsetroot"), {QStringLiteral("-tile"), file}) != 0) {
            failure = QStringLiteral("hsetroot failed");
            return;
        }
        shown = QTest::qWaitFor(onScreen, 2000);
    }
    if (!shown) {
        const QImage pixel = rootPixels(QRect(probes.first(), QSize(1, 1)));
        failure = QStringLiteral("the root does not show the wallpaper: (%1,%2) is %3")
                      .arg(probes.first().x())
                      .arg(probes.first().y())
                      .arg(pixel.isNull() ? QStringLiteral("unreadable") : QColor(pixel.pixel(0, 0)).name());
    }
}

QImage rootPixels(const QRect &area)
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-silent"), QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                  QStringLiteral("+repage"), QStringLiteral("png:-")});
    if (!import.waitForFinished(30000) || import.exitCode() != 0) {
        qWarning() << "import failed:" << import.readAllStandardError();
        return QImage();
    }
    const QImage image = QImage::fromData(import.readAllStandardOutput(), "PNG");
    return image.size() == area.size() ? image.convertToFormat(QImage::Format_RGB32) : QImage();
}

int mismatches(const QImage &image, const QImage &expected, QString *report)
{
    if (image.size() != expected.size()) {
        if (report)
            *report += QStringLiteral("the image is %1x%2, not %3x%4; ")
                           .arg(image.width())
                           .arg(image.height())
                           .arg(expected.width())
                           .arg(expected.height());
        return int(qMax(image.width() * image.height(), expected.width() * expected.height()));
    }
    const QImage a = image.convertToFormat(QImage::Format_RGB32), b = expected.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *got = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if ((got[x] & 0xffffff) == (want[x] & 0xffffff))
                continue;
            if (report && count < 5)
                *report += QStringLiteral("(%1,%2) is %3, not %4; ")
                               .arg(x)
                               .arg(y)
                               .arg(got[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                               .arg(want[x] & 0xffffff, 6, 16, QLatin1Char('0'));
            ++count;
        }
    }
    return count;
}

PixelError pixelError(const QImage &image, const QImage &expected)
{
    PixelError e;
    e.sameSize = image.size() == expected.size() && !image.isNull();
    if (!e.sameSize) {
        e.mismatching = int(qMax(image.width() * image.height(), expected.width() * expected.height()));
        e.maxChannelDiff = 255;
        return e;
    }
    const QImage a = image.convertToFormat(QImage::Format_RGB32), b = expected.convertToFormat(QImage::Format_RGB32);
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *got = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d[3] = {qRed(got[x]) - qRed(want[x]), qGreen(got[x]) - qGreen(want[x]),
                              qBlue(got[x]) - qBlue(want[x])};
            bool differs = false;
            for (const int c : d) {
                squares += double(c) * c;
                e.maxChannelDiff = qMax(e.maxChannelDiff, qAbs(c));
                differs = differs || c != 0;
            }
            e.mismatching += differs;
        }
    }
    const double mse = squares / (3.0 * a.width() * a.height());
    e.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return e;
}

QString PixelError::describe() const
{
    if (!sameSize)
        return QStringLiteral("sizes differ");
    return QStringLiteral("%1 mismatching, max diff %2, PSNR %3 dB")
        .arg(mismatching)
        .arg(maxChannelDiff)
        .arg(psnr, 0, 'f', 1);
}

} // namespace testenv::desktop
