#pragma once

#include <QPoint>

class QEvent;
class QPushButton;
class QWidget;

// What the dialogs' own title bars share: the close button's hover icon and
// moving the window with the left button.
namespace titlebar {

// White icon while the pointer is over the button, grey otherwise.
void hoverCloseButton(QPushButton *closeBtn, QEvent *event);

class Drag
{
public:
    // Handles a press or move on the title widget; true when the event was used.
    // Only a left press that began on the title bar moves the window.
    bool handle(QWidget *window, QEvent *event);

private:
    QPoint dragPosition; // cursor offset from the window's top-left corner
    bool dragging = false;
};

} // namespace titlebar
