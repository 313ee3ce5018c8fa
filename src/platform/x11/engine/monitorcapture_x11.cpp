#include "monitorcapture_x11.h"

#include "engine/cursoroverlay.h"
#include "../captureexclusion_x11.h"
#include "../xlib_util.h"
#include "engine/obsheaders.h"
#include "platform/capture.h"

#include <graphics/vec4.h>
#include <util/platform.h>

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace platform::x11 {

namespace {

QByteArray g_displayName;

constexpr auto kPrimaryId = "primary";

// libobs 29's xshm_input has an integer "screen" list and its own cut_* keys, and
// lists one entry under a single screen; the program needs monitor_capture's
// interface (string "monitor_id" list, primary at index 1), so it wraps xshm_input.
struct MonitorCapture
{
    obs_source_t *self = nullptr;
    obs_source_t *child = nullptr;
    // What the child was last given: xshm_input reconnects to the X server at
    // every update, so it is updated only when these change.
    long long screen = -1;
    bool showCursor = false;
    // The cursor effects, drawn over the child's picture (the cursor itself is
    // the child's); the pointer is watched on the graphics thread only.
    cursoroverlay::Options effects;
    QRect monitor;
    std::unique_ptr<platform::PointerWatcher> pointer;
    uint64_t leftMarkUntil = 0, rightMarkUntil = 0;
    // Our own windows, rebuilt from what lies beneath them (graphics thread only).
    std::unique_ptr<ExclusionPatcher> exclusion;
};

QRect monitorGeometry(const char *monitorId)
{
    const QList<MonitorEntry> monitors = captureMonitors();
    const QString id = QString::fromUtf8(monitorId ? monitorId : "");
    for (const MonitorEntry &m : monitors)
        if (m.id == id)
            return m.geometry;
    return monitors.isEmpty() ? QRect() : monitors.first().geometry;
}

void applyEffects(MonitorCapture *capture, obs_data_t *settings)
{
    capture->effects = cursoroverlay::fromSettings(settings);
    capture->effects.cursor = false;
    capture->monitor = monitorGeometry(obs_data_get_string(settings, "monitor_id"));
}

void drawDisc(QPoint centre, int radius, const cursoroverlay::Colour &c)
{
    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t *colour = gs_effect_get_param_by_name(solid, "color");
    vec4 value;
    vec4_set(&value, c.red, c.green, c.blue, c.alpha);
    gs_effect_set_vec4(colour, &value);
    constexpr int kSteps = 48;
    while (gs_effect_loop(solid, "Solid")) {
        gs_render_start(true);
        for (int i = 0; i < kSteps; ++i) {
            const float a0 = float(i) * 2.0f * float(M_PI) / kSteps;
            const float a1 = float(i + 1) * 2.0f * float(M_PI) / kSteps;
            gs_vertex2f(float(centre.x()), float(centre.y()));
            gs_vertex2f(float(centre.x()) + radius * std::cos(a0), float(centre.y()) + radius * std::sin(a0));
            gs_vertex2f(float(centre.x()) + radius * std::cos(a1), float(centre.y()) + radius * std::sin(a1));
        }
        gs_render_stop(GS_TRIS);
    }
}

void drawEffects(MonitorCapture *capture)
{
    const cursoroverlay::Options &e = capture->effects;
    if (!e.circle && !e.leftClicks && !e.rightClicks)
        return;
    if (!capture->pointer) {
        capture->pointer = std::make_unique<platform::PointerWatcher>();
        capture->pointer->open(g_displayName);
    }
    platform::PointerState state;
    if (!capture->pointer->read(&state, false))
        return;
    const uint64_t now = os_gettime_ns();
    constexpr uint64_t kMark = uint64_t(cursoroverlay::kClickMarkMs) * 1'000'000ULL;
    if (state.leftDown)
        capture->leftMarkUntil = now + kMark;
    if (state.rightDown)
        capture->rightMarkUntil = now + kMark;
    const QPoint at = state.position - capture->monitor.topLeft();
    if (e.circle)
        drawDisc(at, cursoroverlay::kCircleRadius, e.circleColour);
    if (e.leftClicks && now < capture->leftMarkUntil)
        drawDisc(at, cursoroverlay::kClickRadius, e.leftColour);
    if (e.rightClicks && now < capture->rightMarkUntil)
        drawDisc(at, cursoroverlay::kClickRadius, e.rightColour);
}

int xrandrIndexFor(const char *monitorId)
{
    const QList<MonitorEntry> monitors = captureMonitors();
    const QString id = QString::fromUtf8(monitorId ? monitorId : "");
    for (const MonitorEntry &m : monitors)
        if (m.id == id)
            return m.xrandrIndex;
    return monitors.isEmpty() ? 0 : monitors.first().xrandrIndex;
}

obs_data_t *childSettings(obs_data_t *settings)
{
    obs_data_t *child = obs_data_create();
    obs_data_set_int(child, "screen", xrandrIndexFor(obs_data_get_string(settings, "monitor_id")));
    obs_data_set_bool(child, "show_cursor", obs_data_get_bool(settings, "capture_cursor"));
    obs_data_set_bool(child, "advanced", false);
    // The cursor effects are kept in the source's settings; drawing them comes later.
    return child;
}

const char *getName(void *)
{
    return "Monitor Capture";
}

void *create(obs_data_t *settings, obs_source_t *source)
{
    obs_data_t *cs = childSettings(settings);
    obs_source_t *child = obs_source_create_private("xshm_input", "Monitor Capture (XSHM)", cs);
    if (!child) {
        obs_data_release(cs);
        return nullptr;
    }
    auto *capture = new MonitorCapture;
    capture->self = source;
    capture->child = child;
    capture->screen = obs_data_get_int(cs, "screen");
    capture->showCursor = obs_data_get_bool(cs, "show_cursor");
    applyEffects(capture, settings);
    obs_data_release(cs);
    obs_source_add_active_child(source, child);
    return capture;
}

void destroy(void *data)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    obs_source_remove_active_child(capture->self, capture->child);
    obs_source_release(capture->child);
    delete capture;
}

void update(void *data, obs_data_t *settings)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    applyEffects(capture, settings);
    obs_data_t *cs = childSettings(settings);
    const long long screen = obs_data_get_int(cs, "screen");
    const bool showCursor = obs_data_get_bool(cs, "show_cursor");
    if (screen != capture->screen || showCursor != capture->showCursor) {
        capture->screen = screen;
        capture->showCursor = showCursor;
        obs_source_update(capture->child, cs);
    }
    obs_data_release(cs);
}

void getDefaults(obs_data_t *settings)
{
    obs_data_set_default_string(settings, "monitor_id", kPrimaryId);
    obs_data_set_default_int(settings, "method", 0);
    obs_data_set_default_bool(settings, "capture_cursor", true);
    obs_data_set_default_bool(settings, "show_fixed_circle", false);
    obs_data_set_default_string(settings, "fixed_circle_color", "0.0, 1.0, 0.5, 0.3");
    obs_data_set_default_bool(settings, "show_left_click", false);
    obs_data_set_default_string(settings, "left_click_color", "0.0, 0.0, 1.0, 0.7");
    obs_data_set_default_bool(settings, "show_right_click", false);
    obs_data_set_default_string(settings, "right_click_color", "1.0, 0.0, 0.0, 0.7");
}

obs_properties_t *getProperties(void *)
{
    obs_properties_t *props = obs_properties_create();
    obs_property_t *list =
        obs_properties_add_list(props, "monitor_id", "Monitor", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    for (const MonitorEntry &m : captureMonitors())
        obs_property_list_add_string(list, m.name.toUtf8().constData(), m.id.toUtf8().constData());
    // X11 has one capture method (shared memory); every value selects it.
    obs_properties_add_int(props, "method", "Capture Method", 0, 2, 1);
    obs_properties_add_bool(props, "capture_cursor", "Capture Cursor");
    obs_properties_add_bool(props, "show_fixed_circle", "Highlight Cursor");
    obs_properties_add_text(props, "fixed_circle_color", "Highlight Colour", OBS_TEXT_DEFAULT);
    obs_properties_add_bool(props, "show_left_click", "Show Left Clicks");
    obs_properties_add_text(props, "left_click_color", "Left Click Colour", OBS_TEXT_DEFAULT);
    obs_properties_add_bool(props, "show_right_click", "Show Right Clicks");
    obs_properties_add_text(props, "right_click_color", "Right Click Colour", OBS_TEXT_DEFAULT);
    return props;
}

uint32_t getWidth(void *data)
{
    return obs_source_get_width(static_cast<MonitorCapture *>(data)->child);
}

uint32_t getHeight(void *data)
{
    return obs_source_get_height(static_cast<MonitorCapture *>(data)->child);
}

// Draws, over the child's picture, the rectangles of our own excluded windows
// as they would look without them.
void drawExclusion(MonitorCapture *capture)
{
    if (excludedWindows().isEmpty() || capture->monitor.isEmpty())
        return;
    if (!capture->exclusion)
        capture->exclusion =
            std::make_unique<ExclusionPatcher>(g_displayName.isEmpty() ? nullptr : g_displayName.constData());
    if (!capture->exclusion->isAvailable())
        return;
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
    capture->exclusion->rebuild(capture->monitor, [&](const QRect &rect, const uint8_t *pixels) {
        gs_texture_t *texture = gs_texture_create(uint32_t(rect.width()), uint32_t(rect.height()), GS_BGRX, 1, &pixels, 0);
        if (!texture)
            return;
        gs_effect_set_texture(image, texture);
        gs_matrix_push();
        gs_matrix_translate3f(float(rect.x() - capture->monitor.x()), float(rect.y() - capture->monitor.y()), 0.0f);
        while (gs_effect_loop(effect, "Draw"))
            gs_draw_sprite(texture, 0, uint32_t(rect.width()), uint32_t(rect.height()));
        gs_matrix_pop();
        gs_texture_destroy(texture);
    });
}

void videoRender(void *data, gs_effect_t *)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    obs_source_video_render(capture->child);
    drawExclusion(capture);
    drawEffects(capture);
}

void enumSources(void *data, obs_source_enum_proc_t callback, void *param)
{
    auto *capture = static_cast<MonitorCapture *>(data);
    callback(capture->self, capture->child, param);
}

struct DisplayCloser
{
    void operator()(Display *d) const { XCloseDisplay(d); }
};

struct MonitorsFree
{
    void operator()(XRRMonitorInfo *m) const { XRRFreeMonitors(m); }
};

} // namespace

QList<MonitorEntry> captureMonitors()
{
    // One connection of its own for the whole run, opened at the first question:
    // the list is asked for from engine threads too (at every settings update).
    static std::mutex mutex;
    static std::unique_ptr<Display, DisplayCloser> display;
    const std::lock_guard lock(mutex);
    if (!display)
        display.reset(xlib::openDisplay(g_displayName.isEmpty() ? nullptr : g_displayName.constData()));
    if (!display)
        return {};

    QList<MonitorEntry> monitors;
    int count = 0;
    std::unique_ptr<XRRMonitorInfo, MonitorsFree> info(
        XRRGetMonitors(display.get(), DefaultRootWindow(display.get()), True, &count));
    for (int i = 0; info && i < count; ++i) {
        const XRRMonitorInfo &m = info.get()[i];
        MonitorEntry entry;
        char *atom = m.name != None ? XGetAtomName(display.get(), m.name) : nullptr;
        entry.id = atom ? QString::fromUtf8(atom) : QStringLiteral("monitor-%1").arg(i);
        if (atom)
            XFree(atom);
        entry.geometry = QRect(m.x, m.y, m.width, m.height);
        entry.xrandrIndex = i;
        entry.primary = m.primary;
        monitors.append(entry);
    }
    if (monitors.isEmpty()) {
        const int screen = DefaultScreen(display.get());
        MonitorEntry entry;
        entry.id = QStringLiteral("screen");
        entry.geometry = QRect(0, 0, DisplayWidth(display.get(), screen), DisplayHeight(display.get(), screen));
        monitors.append(entry);
    }

    qsizetype primary = 0;
    for (qsizetype i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) {
            primary = i;
            break;
        }
    monitors.move(primary, 0);
    monitors[0].primary = true;

    QList<MonitorEntry> list;
    MonitorEntry follow = monitors[0];
    follow.id = QString::fromLatin1(kPrimaryId);
    follow.name = QStringLiteral("Primary Monitor");
    list.append(follow);
    for (MonitorEntry &m : monitors) {
        m.name = QStringLiteral("%1: %2x%3 @ %4,%5%6")
                     .arg(m.id)
                     .arg(m.geometry.width())
                     .arg(m.geometry.height())
                     .arg(m.geometry.x())
                     .arg(m.geometry.y())
                     .arg(m.primary ? QStringLiteral(" (Primary)") : QString());
        list.append(m);
    }
    return list;
}

QByteArray captureDisplay()
{
    return g_displayName;
}

void registerMonitorCapture(const QByteArray &displayName)
{
    g_displayName = displayName;

    obs_source_info info{};
    info.id = "monitor_capture";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_DO_NOT_DUPLICATE;
    info.get_name = getName;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = getDefaults;
    info.get_properties = getProperties;
    info.get_width = getWidth;
    info.get_height = getHeight;
    info.video_render = videoRender;
    info.enum_active_sources = enumSources;
    info.enum_all_sources = enumSources;
    info.icon_type = OBS_ICON_TYPE_DESKTOP_CAPTURE;
    obs_register_source(&info);
}

} // namespace platform::x11
