#include "platform/capture.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include <algorithm>

#include <windows.h>

namespace platform {

ScreenPresence::ScreenPresence(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        if (widget && widget->internalWinId())
            windows.append(quint64(widget->internalWinId()));
    }
}

bool ScreenPresence::waitUntilUnmapped(int timeoutMs) const
{
    // ShowWindow(SW_HIDE) is synchronous; the check only guards a window of another thread.
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const bool shown = std::any_of(windows.cbegin(), windows.cend(), [](quint64 id) {
            return IsWindowVisible(reinterpret_cast<HWND>(id)) != FALSE;
        });
        if (!shown)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(500);
    }
}

} // namespace platform
