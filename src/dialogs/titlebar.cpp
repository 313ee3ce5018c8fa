#include "titlebar.h"

#include <QEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPushButton>

namespace titlebar {

void hoverCloseButton(QPushButton *closeBtn, QEvent *event)
{
    if (event->type() == QEvent::Enter)
        closeBtn->setIcon(QIcon(QStringLiteral(":/res/forms/images/close-white.svg")));
    else if (event->type() == QEvent::Leave)
        closeBtn->setIcon(QIcon(QStringLiteral(":/res/forms/images/close.svg")));
}

bool Drag::handle(QWidget *window, QEvent *event)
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

} // namespace titlebar
