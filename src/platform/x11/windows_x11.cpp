#include "platform/platform.h"

#include <QWidget>

namespace platform {

void prepareLayeredWindow(QWidget *window)
{
    // No layered windows here: a frameless tool window that the compositor fades.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void setLayeredWindowAlpha(QWidget *window, int alpha)
{
    window->setWindowOpacity(qBound(0, alpha, 255) / 255.0);
}

bool setExcludedFromCapture(QWidget *, bool)
{
    return false;
}

} // namespace platform
