#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QScreen;

// Keeps some of our own windows out of a screen grab while it lives. Where the
// window system can exclude a window from capture it is excluded; elsewhere
// (X11) it is hidden, and the constructor returns only once the screen shows
// what lies beneath: the window unmapped on the server, its window-manager frame
// too, and the compositor's picture repainted there.
class OwnWindowsHidden
{
public:
    explicit OwnWindowsHidden(const QList<QWidget *> &windows, int timeoutMs = 500);
    // Brings back every window it still holds.
    ~OwnWindowsHidden();
    OwnWindowsHidden(const OwnWindowsHidden &) = delete;
    OwnWindowsHidden &operator=(const OwnWindowsHidden &) = delete;

    // False when the window system had not finished in time (the grab may show them).
    bool isComplete() const { return complete; }
    // Leaves these windows hidden for good (their owner decides what follows).
    void keepHidden(const QList<QWidget *> &windows);

private:
    struct Held
    {
        QPointer<QWidget> window;
        bool excluded = false; // excluded from capture rather than hidden
        QPoint position;       // where it was, for showing it there again
    };
    struct Sample
    {
        QPoint point; // global, logical
        QRgb before;
    };
    void waitForRepaint(const QList<Sample> &samples, int timeoutMs) const;
    static void bringBack(const Held &each);

    QList<Held> held;
    bool complete = true;
};

// The screen area (global logical coordinates) in physical pixels, read from the
// screen that holds its top-left corner (the primary screen when none does) and
// clipped to it. A null image (and a log line) when the grab fails.
QImage grabScreenArea(const QRect &area);
// The physical pixels (virtual-desktop coordinates) grabScreenArea reads for
// the area: the saved file's size. Empty when the area is off the desktop.
QRect physicalScreenArea(const QRect &area);
