#pragma once

#include <QObject>

class QWidget;

// Makes a top-level window frameless while it keeps the native behaviour of an
// ordinary window. The window draws its own title bar and moves itself; nothing
// else is registered here.
class FramelessWindowAgent : public QObject
{
    Q_OBJECT

public:
    explicit FramelessWindowAgent(QWidget *parent = nullptr);

    // Call once with the window (usually the parent) before it is shown.
    bool setup(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window = nullptr;
};
