#include "screenshotcountdown.h"

#include <QFont>

QList<int> ScreenshotCountdown::choices()
{
    return {0, 3, 5, 10};
}

ScreenshotCountdown::ScreenshotCountdown()
{
    setObjectName(QStringLiteral("screenshotCountdown"));
    // Bypassing the window manager lets clicks through and never takes the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
                   | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(120, 120);
    setAlignment(Qt::AlignCenter);
    QFont font = this->font();
    font.setPixelSize(56);
    font.setBold(true);
    setFont(font);
    // The recording countdown's look, smaller.
    setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background-color: #28282E; border: 2px solid #007ACC; "
                                 "border-radius: 60px; }"));
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, &ScreenshotCountdown::tick);
}

void ScreenshotCountdown::start(int seconds, const QRect &screen)
{
    left = seconds;
    setText(QString::number(left));
    move(screen.center() - rect().center());
    show();
    raise();
    timer.start();
}

void ScreenshotCountdown::tick()
{
    if (--left > 0) {
        setText(QString::number(left));
        return;
    }
    timer.stop();
    Q_EMIT finished();
}
