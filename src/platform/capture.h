#pragma once

#include <QList>
#include <QtGlobal>

class QWidget;

namespace platform {

// The native windows that put some of our widgets on the screen (each one's own
// window and the window manager's frame around it), noted while they are shown.
// After the widgets are hidden, waitUntilUnmapped waits until the window system
// has really taken all of them off the screen: hiding a widget only asks for it.
class ScreenPresence
{
public:
    explicit ScreenPresence(const QList<QWidget *> &widgets);
    // False when some window was still on the screen after timeoutMs.
    bool waitUntilUnmapped(int timeoutMs) const;

private:
    QList<quint64> windows;
};

} // namespace platform
