#include "dialogtitlebar.h"

#include <QEvent>
#include <QIcon>
#include <QPushButton>

DialogTitleBar::DialogTitleBar(QWidget *owner, QWidget *title, QPushButton *close)
    : QObject(owner), window(owner), titleWidget(title), closeBtn(close)
{
    titleWidget->installEventFilter(this);
    closeBtn->installEventFilter(this);
}

bool DialogTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == closeBtn) {
        if (event->type() == QEvent::Enter)
            closeBtn->setIcon(QIcon(QStringLiteral(":/res/forms/images/close-white.svg")));
        else if (event->type() == QEvent::Leave)
            closeBtn->setIcon(QIcon(QStringLiteral(":/res/forms/images/close.svg")));
        return false;
    }
    if (watched == titleWidget)
        return drag.handle(window, event);
    return false;
}
