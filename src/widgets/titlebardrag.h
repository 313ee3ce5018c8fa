#pragma once

#include <QPoint>

class QEvent;
class QWidget;

// Moves a frameless window by its own title bar: only a left press that began
// on the title bar drags, and the window follows the cursor exactly.
class TitleBarDrag
{
public:
    // Handles a press, move or release on the title bar; true when the event was used.
    bool handle(QWidget *window, QEvent *event);

private:
    QPoint dragPosition; // cursor offset from the window's top-left corner
    bool dragging = false;
};
