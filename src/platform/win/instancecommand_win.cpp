#include "platform/instancecommand.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>

namespace platform {

namespace {

// One message id for every copy of the program on this desktop.
UINT commandMessage()
{
    static const UINT id = RegisterWindowMessageW(L"ZantaroNorvelInstanceCommand");
    return id;
}

class CommandFilter : public QAbstractNativeEventFilter
{
public:
    CommandFilter(QObject *target, std::function<void(InstanceCommand)> onCommand)
        : context(target), handler(std::move(onCommand))
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (eventType != "windows_generic_MSG" || !context)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message != commandMessage() || commandMessage() == 0)
            return false;
        const int value = int(msg->wParam);
        if (value >= int(InstanceCommand::Activate) && value <= int(InstanceCommand::Screenshot)) {
            // From the event loop, not inside the system's message delivery.
            QMetaObject::invokeMethod(
                context.data(), [h = handler, value] { h(InstanceCommand(value)); }, Qt::QueuedConnection);
        }
        *result = 0;
        return true;
    }

private:
    QPointer<QObject> context;
    std::function<void(InstanceCommand)> handler;
};

} // namespace

bool sendInstanceCommand(qint64, quint64 window, InstanceCommand command)
{
    const HWND hwnd = reinterpret_cast<HWND>(window);
    if (window == 0 || !IsWindow(hwnd) || commandMessage() == 0)
        return false;
    if (!PostMessageW(hwnd, commandMessage(), WPARAM(command), 0)) {
        qWarning() << "Cannot pass the command to the running instance, error" << GetLastError();
        return false;
    }
    return true;
}

bool watchInstanceCommands(QObject *context, std::function<void(InstanceCommand)> handler)
{
    static CommandFilter *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return false;
    filter = new CommandFilter(context, std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    return true;
}

} // namespace platform
