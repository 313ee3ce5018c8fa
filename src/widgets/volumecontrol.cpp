#include "volumecontrol.h"

#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double kMinimumLevel = -90.0;
constexpr float kGap = 3.0f;

// Truncation toward zero that saturates instead of overflowing (silence is -inf).
int saturatingTrunc(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}
} // namespace

VolumeControl::VolumeControl(QWidget *parent) : QWidget(parent)
{
    repaintTimer.setInterval(40);
    repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&repaintTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    repaintTimer.start();
}

VolumeControl::~VolumeControl()
{
    repaintTimer.stop();
}

void VolumeControl::setLevels(const float *newMagnitude, const float *newPeak, const float *newInputPeak)
{
    QMutexLocker lock(&levelsMutex);
    std::memcpy(magnitude, newMagnitude, sizeof magnitude);
    std::memcpy(peak, newPeak, sizeof peak);
    std::memcpy(inputPeak, newInputPeak, sizeof inputPeak);
}

void VolumeControl::resetLevels()
{
    QMutexLocker lock(&levelsMutex);
    std::fill(std::begin(magnitude), std::end(magnitude), 0.0f);
    std::fill(std::begin(peak), std::end(peak), 0.0f);
    std::fill(std::begin(inputPeak), std::end(inputPeak), 0.0f);
    update();
}

void VolumeControl::setActive(bool isActive)
{
    active = isActive;
    update();
}

VolumeControl::Layout VolumeControl::layoutFor(int w, int h, float m, float p, float ip, bool isActive)
{
    Q_UNUSED(h);
    Layout layout;
    const int innerW = w - 4;
    if (w <= 10)
        return layout;

    const float x = float((double(innerW) / kMinimumLevel) * double(m));
    const int fill = int(std::clamp<long long>(innerW - static_cast<long long>(saturatingTrunc(x)), 0, innerW));

    layout.segments = (w + 3) / 6;
    layout.segmentWidth = layout.segments > 0 ? float(w - (layout.segments - 1) * 3) / float(layout.segments) : 3.0f;

    if (!isActive || (m == 0.0f && p == 0.0f && ip == 0.0f))
        return layout;

    int lit = std::min(fill / 6, layout.segments);
    if (m <= -60.0f)
        lit = 0;
    else if (m <= -40.0f)
        lit = std::max(1, int(float(lit) * (m + 60.0f) / 20.0f));
    layout.lit = lit;
    return layout;
}

QColor VolumeControl::segmentColor(int index, int segments)
{
    const float t = float(index) / float(segments);
    if (t < 0.5f)
        return QColor(89, 103, 242).lighter(int(t * 40 + 100));
    if (t < 0.75f)
        return QColor(76, 175, 80).lighter(int((t - 0.5f) * 60 + 100));
    return QColor(255, 152, 0).darker(int((t - 0.75f) * 100 + 100));
}

void VolumeControl::paintEvent(QPaintEvent *)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor(40, 40, 46));
    painter.drawRoundedRect(rect(), 4.0, 4.0);
    painter.setPen(QPen(QColor(30, 30, 30), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect().adjusted(0, 0, -1, -1)), 4.0, 4.0);
    if (w <= 10)
        return;

    float m, p, ip;
    {
        QMutexLocker lock(&levelsMutex);
        m = magnitude[0];
        p = peak[0];
        ip = inputPeak[0];
    }
    const Layout layout = layoutFor(w, h, m, p, ip, active);
    const float innerH = float(h - 3);
    auto segmentRect = [&](int i) {
        return QRectF(double(float(i) * (layout.segmentWidth + kGap)), 2.0, double(layout.segmentWidth),
                      double(innerH));
    };

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(57, 57, 61));
    for (int i = 0; i < layout.segments; ++i)
        painter.drawRoundedRect(segmentRect(i), 1.0, 1.0);
    for (int i = 0; i < layout.lit; ++i) {
        painter.setBrush(segmentColor(i, layout.segments));
        painter.drawRoundedRect(segmentRect(i), 1.0, 1.0);
    }
}
