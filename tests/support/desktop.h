#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

// The test session's desktop made into a given shape: RandR monitors on the one
// X screen, a wallpaper whose every pixel has its own colour, and the root
// window's pixels read straight from the X server to compare grabs with.
namespace testenv::desktop {

struct Monitor
{
    QString name;
    QRect geometry; // root coordinates, physical pixels
    bool primary = false;
};

// Two monitors side by side: 1920x1080 primary at the left, 1280x720 to its
// right, top-aligned (an X screen of 3200x1080: NORVEL_SESSION_SIZE=3200x1080x24).
QList<Monitor> primaryAndSmallerRight();

// Monitors written as "Name:WxH+X+Y[*],..." (* marks the primary), as the
// CTest rows give them in NORVEL_TEST_MONITORS; empty for none or bad text.
QList<Monitor> monitorsFromText(const QString &text);

// Sets the monitors while it lives (the X screen's single output goes to the
// first of them) and takes them away again afterwards.
class Monitors
{
public:
    explicit Monitors(const QList<Monitor> &monitors);
    ~Monitors();
    Monitors(const Monitors &) = delete;
    Monitors &operator=(const Monitors &) = delete;
    // True once the X server has them all and the toolkit lists them as screens.
    bool waitUntilListed(int timeoutMs = 5000) const;
    QString error() const { return failure; }

private:
    QList<Monitor> monitors;
    QString failure;
};

// The whole X screen's size in pixels, all monitors (xdpyinfo); empty on failure.
QSize screenSize();

// The colour of the wallpaper's pixel (x, y), root coordinates (unique below 4096).
QRgb wallpaperColour(int x, int y);

// The wallpaper's top-left part of that size.
QImage wallpaperImage(QSize size);

// Puts a wallpaper of wallpaperColour() over the whole root (hsetroot, which
// the session's compositor paints) and waits until the root shows it. hsetroot
// lays an image out in each monitor it finds; the root keeps its picture when
// monitors come later.
class Wallpaper
{
public:
    // AcrossTheRoot: pixel (x, y) of the root is wallpaperColour(x, y); set
    // while the X screen is one monitor. PerMonitor: set while there are
    // several, laid out by hsetroot in each (the root then shows copies of
    // parts of the image, a different part in each monitor).
    enum class Layout { AcrossTheRoot, PerMonitor };
    explicit Wallpaper(Layout layout = Layout::AcrossTheRoot);
    bool isShown() const { return shown; }
    QString error() const { return failure; }

private:
    QTemporaryDir dir;
    bool shown = false;
    QString failure;
};

// The root window's pixels in the rectangle (root coordinates), read with
// GetImage on a connection of the test's own; null on failure.
QImage rootPixels(const QRect &area);

// How many pixels differ (alpha ignored); the first few are described in report.
// Images of different sizes differ everywhere.
int mismatches(const QImage &image, const QImage &expected, QString *report = nullptr);

// How far an image is from what the screen showed: for files that must be
// exact (PNG), how many pixels differ and by how much at most on one channel;
// for recordings (lossy), the peak signal-to-noise ratio over R, G and B.
struct PixelError
{
    int mismatching = 0;
    int maxChannelDiff = 0;
    double psnr = 0; // dB; 99 when the images are the same
    bool sameSize = false;
    QString describe() const;
};
PixelError pixelError(const QImage &image, const QImage &expected);

} // namespace testenv::desktop
