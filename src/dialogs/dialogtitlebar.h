#pragma once

#include "widgets/titlebardrag.h"

#include <QObject>

class QPushButton;
class QWidget;

// The title bar the dialogs draw themselves: the close button turns white under
// the pointer, and a left-button drag on the title moves the window.
class DialogTitleBar : public QObject
{
    Q_OBJECT

public:
    // Watches both widgets; lives as long as the window.
    DialogTitleBar(QWidget *owner, QWidget *title, QPushButton *close);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window;
    QWidget *titleWidget;
    QPushButton *closeBtn;
    TitleBarDrag drag;
};
