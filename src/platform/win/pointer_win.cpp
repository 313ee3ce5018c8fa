#include "platform/pointer.h"
#include "platform/pointersource.h"

#include "platform/win/win32core.h"

#include <QMetaObject>

namespace platform {

// The low-level mouse hook (pointer_core.cpp) on the GUI thread, shared by
// every feed.
class PointerSource
{
public:
    static PointerSource &instance()
    {
        static PointerSource source;
        return source;
    }

    bool available() const { return win32::pointerHookInstalled(); }
    QString error;
    QList<PointerFeed *> feeds;

private:
    PointerSource()
    {
        if (const DWORD code = win32::installPointerHook(deliver))
            error = QStringLiteral("Failed to install mouse hook (Error: %1)").arg(code);
    }
    ~PointerSource() { win32::removePointerHook(); }

    static void deliver(win32::PointerEvent event, POINT pt)
    {
        const QPoint at(pt.x, pt.y);
        const QList<PointerFeed *> current = instance().feeds;
        for (PointerFeed *feed : current) {
            if (event == win32::PointerEvent::Moved) {
                emit feed->moved(at);
                continue;
            }
            const Qt::MouseButton button = event == win32::PointerEvent::LeftPressed ? Qt::LeftButton
                : event == win32::PointerEvent::RightPressed                         ? Qt::RightButton
                                                                                     : Qt::MiddleButton;
            // Receivers may open menus or dialogs: never inside the hook.
            QMetaObject::invokeMethod(
                feed, [feed, button, at] { emit feed->pressed(button, at); }, Qt::QueuedConnection);
        }
    }
};

namespace pointersource {

bool available()
{
    return PointerSource::instance().available();
}

QString error()
{
    return PointerSource::instance().error;
}

void setFeedEnabled(PointerFeed *feed, bool enabled)
{
    auto &feeds = PointerSource::instance().feeds;
    if (enabled)
        feeds.append(feed);
    else
        feeds.removeAll(feed);
}

} // namespace pointersource

QPoint PointerFeed::position()
{
    POINT at{};
    GetCursorPos(&at);
    return QPoint(at.x, at.y);
}

namespace {

QRect rectOf(const RECT &rc)
{
    return QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

} // namespace

NativeWindow windowUnderPointer(const QList<quint64> &skip)
{
    NativeWindow found;
    POINT at{};
    if (!GetCursorPos(&at))
        return found;
    const win32::WindowAtPoint window = win32::windowAt(at);
    const quint64 id = quint64(reinterpret_cast<quintptr>(window.window));
    if (!window.window || skip.contains(id))
        return found;
    found.id = id;
    found.frame = rectOf(window.frame);
    found.desktop = window.desktop;
    return found;
}

bool windowFrame(quint64 id, QRect *frame)
{
    RECT rc{};
    if (!id || !win32::windowFrame(reinterpret_cast<HWND>(quintptr(id)), &rc))
        return false;
    *frame = rectOf(rc);
    return true;
}

} // namespace platform
