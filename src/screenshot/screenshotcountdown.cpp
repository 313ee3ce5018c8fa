#include "screenshotcountdown.h"

#include <QPainter>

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
    // The recording countdown's look, smaller; the text's by the style sheet,
    // over what an owner's style sheet says of labels.
    setStyleSheet(QStringLiteral("QLabel#screenshotCountdown { color: #FFFFFF; background: transparent; "
                                 "font-size: 56px; font-weight: bold; }"));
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

void ScreenshotCountdown::paintEvent(QPaintEvent *event)
{
    {
        // The disc is painted here: a translucent top-level label does not
        // paint a style sheet's background.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 122, 204), 2));
        painter.setBrush(QColor(40, 40, 46));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QLabel::paintEvent(event);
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
