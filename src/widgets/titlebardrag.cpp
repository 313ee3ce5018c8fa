#include "titlebardrag.h"

#include <QMouseEvent>
#include <QWidget>

bool TitleBarDrag::handle(QWidget *window, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        dragPosition = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
        dragging = true;
        mouse->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that began elsewhere (or with another button) does not drag.
        if (!dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        window->move(mouse->globalPosition().toPoint() - dragPosition);
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            dragging = false;
        return false;
    default:
        return false;
    }
}
