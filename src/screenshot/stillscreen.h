#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

// The whole desktop taken once, when a screenshot starts, and shown in place
// of the live screen while the area is chosen and annotated: menus and tool
// tips that close on the next click stay in the picture. One window per
// monitor, each showing its monitor's pixels one to one, beneath the
// program's stay-on-top screenshot windows.
class StillScreen
{
public:
    // What it cost to take the picture, in ms.
    struct Timings
    {
        qint64 hide = 0; // our windows off the screen
        qint64 grab = 0;
    };

    // The desktop as it is now, with these windows of ours kept out of it;
    // null (and a log line) when the screen cannot be read.
    static std::unique_ptr<StillScreen> take(const QList<QWidget *> &ownWindows);
    // A picture whose top-left pixel is the physical desktop point `origin`.
    StillScreen(const QImage &picture, QPoint origin);
    ~StillScreen();
    StillScreen(const StillScreen &) = delete;
    StillScreen &operator=(const StillScreen &) = delete;

    // Covers every monitor with its part of the picture, above the windows
    // there are now.
    void show();
    void hide();
    bool isShown() const;

    const QImage &picture() const { return shot; }
    QPoint origin() const { return topLeft; }
    // The pixels of a physical desktop area (as physicalScreenArea gives it),
    // clipped to the picture; null when nothing of it is in the picture.
    QImage area(const QRect &physical) const;
    QList<QWidget *> windows() const;
    const Timings &timings() const { return cost; }

private:
    QImage shot;
    QPoint topLeft;
    Timings cost;
    std::vector<std::unique_ptr<QWidget>> monitors;
};
