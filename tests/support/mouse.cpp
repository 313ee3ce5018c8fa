#include "support/mouse.h"
#include "support/testenv.h"

#include <QRegularExpression>

namespace testenv::mouse {

QPoint position()
{
    const QString shell = run("xdotool", {"getmouselocation", "--shell"});
    const auto x = QRegularExpression("X=(-?\\d+)").match(shell);
    const auto y = QRegularExpression("Y=(-?\\d+)").match(shell);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

void moveTo(QPoint to, int steps, int delayMs)
{
    QPoint from = position();
    QStringList args;
    QPoint done;
    for (int i = 1; i <= steps; ++i) {
        const QPoint next = (to - from) * i / steps;
        const QPoint step = next - done;
        done = next;
        if (step.isNull())
            continue;
        args << "mousemove_relative" << "--" << QString::number(step.x()) << QString::number(step.y());
        if (delayMs > 0)
            args << "sleep" << QString::number(delayMs / 1000.0, 'f', 3);
    }
    if (!args.isEmpty())
        run("xdotool", args, 60000);
    // The server's pointer acceleration stretches the steps and leaves the
    // pointer between pixels: end with a warp to the exact pixel (a warp
    // makes no raw motion, but the windows get their ordinary motion event).
    // A warp to where the server already thinks it is would keep the fraction.
    run("xdotool", {"mousemove", QString::number(to.x() + 1), QString::number(to.y()), "mousemove",
                    QString::number(to.x()), QString::number(to.y())});
    QTest::qWait(30);
}

void press(int button)
{
    run("xdotool", {"mousedown", QString::number(button)});
}

void release(int button)
{
    run("xdotool", {"mouseup", QString::number(button)});
}

void click(QPoint at, int button)
{
    moveTo(at);
    run("xdotool", {"click", QString::number(button)});
}

void drag(QPoint from, QPoint to, int steps, int delayMs, int button)
{
    moveTo(from);
    press(button);
    moveTo(to, steps, delayMs);
    release(button);
}

} // namespace testenv::mouse
