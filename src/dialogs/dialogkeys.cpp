#include "dialogkeys.h"

#include "widgets/accessiblerole.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

DialogKeys::DialogKeys(QWidget *window, QAbstractButton *cancelButton, QAbstractButton *pressedOnReturn)
    : QObject(window), cancel(cancelButton), defaultButton(pressedOnReturn)
{
    // The screen reader says "default" and the style may show it.
    if (auto *push = qobject_cast<QPushButton *>(pressedOnReturn))
        push->setDefault(true);
    accessibility::trackKeyboardFocus();
    // Keys a child does not take come up to the window.
    window->installEventFilter(this);
}

bool DialogKeys::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractButton *press = nullptr;
    if (key->key() == Qt::Key_Escape) {
        press = cancel;
    } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget()))
            press = focused;
        else if (defaultButton && defaultButton->isVisible() && defaultButton->isEnabled())
            press = defaultButton;
        else
            press = cancel;
    } else {
        return false;
    }
    if (press && press->isEnabled())
        press->click();
    return true;
}
