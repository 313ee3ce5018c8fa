#pragma once

#include <QPoint>

// The pointer moved as a person moves a mouse: relative XTEST motion, which
// (unlike a warp) makes the X server send raw motion events. Positions are
// X screen pixels (physical).
namespace testenv::mouse {

QPoint position();
// Goes to `to` in `steps` relative moves, `delayMs` apart, ending exactly there.
void moveTo(QPoint to, int steps = 12, int delayMs = 8);
void press(int button = 1);
void release(int button = 1);
void click(QPoint at, int button = 1);
// Press at `from`, move to `to`, release there.
void drag(QPoint from, QPoint to, int steps = 12, int delayMs = 8, int button = 1);

} // namespace testenv::mouse
