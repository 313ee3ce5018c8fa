#include "platform/platform.h"
#include "platform/win/win32core.h"

namespace platform {

void prepareFramelessWindow(quint64 window)
{
    win32::addFramelessWindowStyles(reinterpret_cast<HWND>(window));
}

bool filterRecordingWindowMessage(QWindow *, const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const auto *msg = static_cast<const MSG *>(message);
    LRESULT answer = 0;
    if (!win32::filterRecordingMessage(msg->message, msg->wParam, msg->lParam, &answer))
        return false;
    *result = answer;
    return true;
}

} // namespace platform
