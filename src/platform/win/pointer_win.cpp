#include "platform/pointer.h"
#include "platform/pointersource.h"

#include <QMetaObject>

#include <windows.h>

namespace platform {

// A low-level mouse hook for the desktop, on the GUI thread. The procedure
// does no blocking work (the system drops a hook that is slow to return) and
// always passes the input on.
class PointerSource
{
public:
    static PointerSource &instance()
    {
        static PointerSource source;
        return source;
    }

    bool available() const { return hook != nullptr; }
    QString error;
    QList<PointerFeed *> feeds;

private:
    PointerSource()
    {
        hook = SetWindowsHookExW(WH_MOUSE_LL, procedure, GetModuleHandleW(nullptr), 0);
        if (!hook)
            error = QStringLiteral("Failed to install mouse hook (Error: %1)").arg(GetLastError());
    }
    ~PointerSource()
    {
        if (hook)
            UnhookWindowsHookEx(hook);
    }

    static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM data)
    {
        if (code >= 0) {
            const auto *info = reinterpret_cast<const MSLLHOOKSTRUCT *>(data);
            const QPoint at(info->pt.x, info->pt.y);
            const QList<PointerFeed *> current = instance().feeds;
            for (PointerFeed *feed : current) {
                if (message == WM_MOUSEMOVE)
                    emit feed->moved(at);
                else if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN) {
                    const Qt::MouseButton button = message == WM_LBUTTONDOWN ? Qt::LeftButton
                        : message == WM_RBUTTONDOWN                          ? Qt::RightButton
                                                                             : Qt::MiddleButton;
                    // Receivers may open menus or dialogs: never inside the hook.
                    QMetaObject::invokeMethod(
                        feed, [feed, button, at] { emit feed->pressed(button, at); }, Qt::QueuedConnection);
                }
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }

    HHOOK hook = nullptr;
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

NativeWindow windowUnderPointer(const QList<quint64> &skip)
{
    NativeWindow found;
    POINT at{};
    if (!GetCursorPos(&at))
        return found;
    HWND window = WindowFromPoint(at);
    if (!window || skip.contains(quint64(reinterpret_cast<quintptr>(window))))
        return found;
    RECT rc{};
    if (!GetWindowRect(window, &rc))
        return found;
    found.id = quint64(reinterpret_cast<quintptr>(window));
    found.frame = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    found.desktop = GetAncestor(window, GA_ROOT) == GetShellWindow();
    return found;
}

bool windowFrame(quint64 id, QRect *frame)
{
    HWND window = reinterpret_cast<HWND>(quintptr(id));
    RECT rc{};
    if (!id || !IsWindow(window) || !GetWindowRect(window, &rc))
        return false;
    *frame = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    return true;
}

} // namespace platform
