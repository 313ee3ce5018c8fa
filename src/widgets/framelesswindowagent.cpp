#include "framelesswindowagent.h"

#include "platform/platform.h"

#include <QEvent>
#include <QWidget>

FramelessWindowAgent::FramelessWindowAgent(QWidget *parent) : QObject(parent) {}

bool FramelessWindowAgent::setup(QWidget *target)
{
    if (!target || !target->isWindow() || window)
        return false;
    window = target;
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    // The native handle may be created later or replaced (flags changes recreate
    // it); the platform part is applied to each one.
    window->installEventFilter(this);
    if (window->testAttribute(Qt::WA_WState_Created))
        platform::prepareFramelessWindow(quint64(window->winId()));
    return true;
}

bool FramelessWindowAgent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window && event->type() == QEvent::WinIdChange && window->internalWinId())
        platform::prepareFramelessWindow(quint64(window->internalWinId()));
    return QObject::eventFilter(watched, event);
}
