#include "tools/screenarea.h"

#include <cmath>

namespace screenarea {

int roundHalfAway(double value)
{
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

QRect logicalFromPhysical(const QRect &physical, qreal dpr)
{
    return QRect(roundHalfAway(physical.x() / dpr), roundHalfAway(physical.y() / dpr),
                 roundHalfAway(physical.width() / dpr), roundHalfAway(physical.height() / dpr));
}

QRect physicalFromLogical(const QRect &logical, qreal dpr, const QRect &bounds)
{
    const QRect physical(QPoint(roundHalfAway(logical.x() * dpr), roundHalfAway(logical.y() * dpr)),
                         QSize(int(logical.width() * dpr), int(logical.height() * dpr)));
    return physical & bounds;
}

int cropFromLogical(double logical, qreal dpr)
{
    // Less than a thousandth over a whole pixel is the product's rounding.
    return int(std::ceil(logical * dpr - 1e-3));
}

QSize fittedSize(QSize preset, QSize bounds)
{
    if (preset.width() <= bounds.width() && preset.height() <= bounds.height())
        return preset;
    const qint64 pw = preset.width(), ph = preset.height();
    // Whole-number arithmetic: 1920 x 2/3 is 1280, not 1279.99.
    const bool widthBound = qint64(bounds.width()) * ph <= qint64(bounds.height()) * pw;
    const qint64 w = widthBound ? bounds.width() : pw * bounds.height() / ph;
    const qint64 h = widthBound ? ph * bounds.width() / pw : bounds.height();
    return QSize(int(w) & ~1, int(h) & ~1);
}

CentredFrame centredFrame(QSize physicalSize, QSize screenLogical, qreal dpr, int border)
{
    const int lw = int(physicalSize.width() / dpr);
    const int lh = int(physicalSize.height() / dpr);
    const int w = lw + 2 * border;
    const int h = lh + 2 * border;
    const int x = (screenLogical.width() - w) / 2;
    const int y = (screenLogical.height() - h) / 2;
    return {QRect(x, y, w, h), QPoint(x + border, y + border), QPoint(x + lw + border, y + lh + border)};
}

} // namespace screenarea
