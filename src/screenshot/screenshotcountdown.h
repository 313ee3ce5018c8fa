#pragma once

#include <QLabel>
#include <QTimer>

// The seconds left before a delayed screenshot, large in the middle of the
// screen it will show. It takes neither the mouse nor the keyboard: a menu
// opened meanwhile stays open for the picture.
class ScreenshotCountdown : public QLabel
{
    Q_OBJECT

public:
    // The delays offered, in seconds; 0 is none.
    static QList<int> choices();

    ScreenshotCountdown();
    // Counts down from `seconds` over `screen` (global logical geometry).
    void start(int seconds, const QRect &screen);
    int remaining() const { return left; }

Q_SIGNALS:
    // The count reached zero; the countdown is still on the screen.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QTimer timer;
    int left = 0;
};
