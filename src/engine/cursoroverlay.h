#pragma once

#include "obsheaders.h"

#include "platform/capture.h"

#include <QPoint>
#include <QString>
#include <QStringList>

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
inline std::optional<Colour> parseColour(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    float v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toFloat(&ok);
        if (!ok || v[i] < 0.0f || v[i] > 1.0f)
            return std::nullopt;
    }
    return Colour{v[0], v[1], v[2], v[3]};
}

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
// its effect off. (Header-only: the platform's own capture source uses it too.)
inline Options fromSettings(obs_data_t *settings)
{
    Options o;
    const auto colour = [settings](const char *key, bool *on, Colour *c) {
        const auto parsed = parseColour(QString::fromUtf8(obs_data_get_string(settings, key)));
        if (parsed)
            *c = *parsed;
        else
            *on = false;
    };
    o.cursor = obs_data_get_bool(settings, "capture_cursor");
    o.circle = obs_data_get_bool(settings, "show_fixed_circle");
    o.leftClicks = obs_data_get_bool(settings, "show_left_click");
    o.rightClicks = obs_data_get_bool(settings, "show_right_click");
    colour("fixed_circle_color", &o.circle, &o.circleColour);
    colour("left_click_color", &o.leftClicks, &o.leftColour);
    colour("right_click_color", &o.rightClicks, &o.rightColour);
    return o;
}

constexpr int kCircleRadius = 24;
constexpr int kClickRadius = 14;
// How long a click stays marked: a click is shorter than a frame.
constexpr int kClickMarkMs = 300;

// Draws onto 32-bit blue-green-red pixels showing the screen from `origin`.
void draw(uint8_t *pixels, int stride, int width, int height, QPoint origin, const Options &options,
          const platform::PointerState &pointer, bool leftMark, bool rightMark);

} // namespace cursoroverlay
