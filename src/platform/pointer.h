#pragma once

// The window picker's view of the pointer: a passive, system-wide feed of
// pointer moves and button presses that never takes or swallows input, and
// the top-level window under the pointer. Positions and rectangles are in
// physical (device) pixels of the virtual desktop.

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

namespace platform {

class PointerFeed : public QObject
{
    Q_OBJECT
public:
    explicit PointerFeed(QObject *parent = nullptr);
    ~PointerFeed() override;

    // False when the system offers no such feed (then nothing is ever reported);
    // error() says why.
    bool isAvailable() const;
    QString error() const;

    // Moves and presses are reported only while enabled.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled; }

    // Where the pointer is now.
    static QPoint position();

signals:
    // The pointer moved (bursts of system events are merged into one).
    void moved(QPoint position);
    // A button went down anywhere on the desktop; the window under the pointer
    // gets the press as well.
    void pressed(Qt::MouseButton button, QPoint position);

private:
    friend class PointerSource;
    bool enabled = false;
};

// A top-level window as the user sees it: with the window manager's frame
// (what GetWindowRect gives on Windows).
struct NativeWindow
{
    quint64 id = 0; // 0: none
    QRect frame;
    bool desktop = false; // the desktop itself (the root window on X11)
};

// The top-level window under the pointer; over the bare desktop, the desktop.
// Windows that take no input (an empty input shape) are passed over, and so
// are the windows in `skip` (the program's own overlays, by their native ids).
NativeWindow windowUnderPointer(const QList<quint64> &skip = {});

// The frame of a window found above, as it is now; false once it is gone.
bool windowFrame(quint64 id, QRect *frame);

} // namespace platform
