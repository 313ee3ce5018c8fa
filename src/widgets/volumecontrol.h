#pragma once

#include <QMutex>
#include <QTimer>
#include <QWidget>

// Thin level meter: a row of rounded segments lit from the left by channel 0's
// magnitude, blue through green to orange. Repaints on its own 40 ms timer,
// however often levels arrive.
class VolumeControl : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kChannels = 8;

    explicit VolumeControl(QWidget *parent = nullptr);
    ~VolumeControl() override;

    void setLevels(const float *magnitude, const float *peak, const float *inputPeak);
    void resetLevels();
    void setActive(bool isActive);

    struct Layout
    {
        int segments = 0;
        float segmentWidth = 0;
        int lit = 0;
    };
    // Segment count, width and lit count for a meter of this width and level.
    static Layout layoutFor(int width, int height, float magnitude, float peak, float inputPeak, bool active);
    static QColor segmentColor(int index, int segments);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool active = true;
    float magnitude[kChannels] = {};
    float peak[kChannels] = {};
    float inputPeak[kChannels] = {};
    mutable QMutex levelsMutex;
    double minimumLevel = -90.0;
    QTimer repaintTimer;
};
