#include "cursoroverlay.h"

#include <QStringList>

#include <algorithm>

namespace cursoroverlay {

namespace {

void disc(uint8_t *pixels, int stride, int width, int height, QPoint centre, int radius, const Colour &c)
{
    const int a = int(c.alpha * 256.0f + 0.5f);
    const int rgb[3] = {int(c.blue * 255.0f + 0.5f) * a, int(c.green * 255.0f + 0.5f) * a,
                        int(c.red * 255.0f + 0.5f) * a};
    const int keep = 256 - a;
    for (int y = std::max(0, centre.y() - radius); y <= std::min(height - 1, centre.y() + radius); ++y) {
        const int dy = y - centre.y();
        uint8_t *row = pixels + size_t(y) * size_t(stride);
        for (int x = std::max(0, centre.x() - radius); x <= std::min(width - 1, centre.x() + radius); ++x) {
            const int dx = x - centre.x();
            if (dx * dx + dy * dy > radius * radius)
                continue;
            uint8_t *p = row + size_t(x) * 4;
            for (int i = 0; i < 3; ++i)
                p[i] = uint8_t((p[i] * keep + rgb[i]) >> 8);
        }
    }
}

void cursorImage(uint8_t *pixels, int stride, int width, int height, QPoint topLeft,
                 const platform::PointerState &pointer)
{
    for (int cy = 0; cy < pointer.cursorHeight; ++cy) {
        const int y = topLeft.y() + cy;
        if (y < 0 || y >= height)
            continue;
        uint8_t *row = pixels + size_t(y) * size_t(stride);
        const uint32_t *src = pointer.cursor + size_t(cy) * size_t(pointer.cursorWidth);
        for (int cx = 0; cx < pointer.cursorWidth; ++cx) {
            const int x = topLeft.x() + cx;
            const uint32_t argb = src[cx];
            const uint32_t alpha = argb >> 24;
            if (x < 0 || x >= width || alpha == 0)
                continue;
            uint8_t *p = row + size_t(x) * 4;
            // Premultiplied: the cursor's colour plus what it leaves of the screen.
            const uint32_t keep = 255 - alpha;
            p[0] = uint8_t(std::min<uint32_t>(255, (argb & 0xff) + p[0] * keep / 255));
            p[1] = uint8_t(std::min<uint32_t>(255, ((argb >> 8) & 0xff) + p[1] * keep / 255));
            p[2] = uint8_t(std::min<uint32_t>(255, ((argb >> 16) & 0xff) + p[2] * keep / 255));
        }
    }
}

} // namespace

void draw(uint8_t *pixels, int stride, int width, int height, QPoint origin, const Options &options,
          const platform::PointerState &pointer, bool leftMark, bool rightMark)
{
    const QPoint at = pointer.position - origin;
    if (options.circle)
        disc(pixels, stride, width, height, at, kCircleRadius, options.circleColour);
    if (options.leftClicks && leftMark)
        disc(pixels, stride, width, height, at, kClickRadius, options.leftColour);
    if (options.rightClicks && rightMark)
        disc(pixels, stride, width, height, at, kClickRadius, options.rightColour);
    if (options.cursor && pointer.cursor)
        cursorImage(pixels, stride, width, height, at - pointer.hotSpot, pointer);
}

} // namespace cursoroverlay
