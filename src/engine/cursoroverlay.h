#pragma once

#include "obsheaders.h"

#include "platform/capture.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

// The cursor and its effects drawn into a grabbed picture: the cursor's own
// image, the fixed circle around the pointer, and the left- and right-click marks.
namespace cursoroverlay {

struct Colour
{
    float red = 0, green = 0, blue = 0, alpha = 0;
};

// "0.0, 1.0, 0.5, 0.3": red, green, blue and alpha between 0 and 1.
std::optional<Colour> parseColour(const QString &text);

struct Options
{
    bool cursor = false;
    bool circle = false;
    bool leftClicks = false;
    bool rightClicks = false;
    Colour circleColour, leftColour, rightColour;

    bool any() const { return cursor || circle || leftClicks || rightClicks; }
};

// The options a monitor capture's settings ask for; a malformed colour leaves
// its effect off.
Options fromSettings(obs_data_t *settings);

constexpr int kCircleRadius = 24;
constexpr int kClickRadius = 14;
// How long a click stays marked: a click is shorter than a frame.
constexpr int kClickMarkMs = 300;

// Draws onto 32-bit blue-green-red pixels showing the screen from `origin`.
void draw(uint8_t *pixels, int stride, int width, int height, QPoint origin, const Options &options,
          const platform::PointerState &pointer, bool leftMark, bool rightMark);

} // namespace cursoroverlay
