#include "platform/platform.h"

#include <QWidget>

namespace platform {

int prepareLayeredWindow(QWidget *window)
{
    // No layered windows here: a frameless tool window that the compositor fades.
    // It never had a caption, so nothing shifts.
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return 0;
}

void setLayeredWindowAlpha(QWidget *window, int alpha)
{
    window->setWindowOpacity(qBound(0, alpha, 255) / 255.0);
}

} // namespace platform
