// Scene and video capture: the scene, the monitor capture source, its crop,
// cursor and mouse effects.
#include "obswrapper.h"

#include "platform/screencast.h"
#include "platform/capture.h"
#include "platform/engine.h"

#include <QDebug>

#include <cstring>

using platform::EngineRole;

namespace {

OBSDataAutoRelease cropSettings(int left, int right, int top, int bottom)
{
    OBSDataAutoRelease s = obs_data_create();
    obs_data_set_bool(s, "relative", true);
    obs_data_set_int(s, "left", left);
    obs_data_set_int(s, "top", top);
    obs_data_set_int(s, "right", right);
    obs_data_set_int(s, "bottom", bottom);
    obs_data_set_int(s, "cx", 0);
    obs_data_set_int(s, "cy", 0);
    return s;
}

} // namespace

int ObsWrapper::createScene()
{
    for (uint32_t channel = 0; channel < 3; ++channel)
        obs_set_output_source(channel, nullptr);

    const char *id = nullptr;
    for (size_t i = 0; obs_enum_transition_types(i, &id); ++i) {
        if (obs_is_source_configurable(id))
            continue;
        OBSSourceAutoRelease source = obs_source_create_private(id, obs_source_get_display_name(id), nullptr);
        if (std::strcmp(id, "fade_transition") == 0)
            transition = std::move(source);
    }
    if (!transition)
        return -1;

    scene = obs_scene_create("CurrentDesktopCapture");
    if (!scene)
        return -2;

    // The transition goes on output channel 0 only while a recording runs
    // (startRecording): on it, the engine draws the whole monitor 30 times a
    // second, 1.7 cores on 2 CPUs with llvmpipe while the program sits idle.
    obs_transition_set(transition, obs_scene_get_source(scene));

    captureSource = obs_source_create(platform::engineId(EngineRole::MonitorCapture), "Computer_Monitor_Capture",
                                      nullptr, nullptr);
    if (!captureSource)
        return -3;

    obs_scene_atomic_update(
        scene, [](void *data, obs_scene_t *s) { obs_scene_add(s, static_cast<obs_source_t *>(data)); },
        captureSource.Get());
    return 0;
}

void ObsWrapper::loadMonitorList()
{
    if (!captureSource)
        return;
    obs_properties_t *props = obs_source_properties(captureSource);
    obs_property_t *list = obs_properties_get(props, "monitor_id");
    const size_t count = list ? obs_property_list_item_count(list) : 0;
    for (size_t i = 0; i < count; ++i) {
        m_monitorNames.append(QString::fromUtf8(obs_property_list_item_name(list, i)));
        const char *value = obs_property_list_item_string(list, i);
        monitorIds.append(QString::fromUtf8(value ? value : ""));
    }
    obs_properties_destroy(props);
    // The portal shares one monitor and names it only when the cast starts;
    // it stands in the list so that a crop can be set on it.
    if (m_monitorNames.isEmpty() && platform::isPortalSession()) {
        m_monitorNames.append(QStringLiteral("Shared monitor"));
        monitorIds.append(QStringLiteral("portal"));
    }
}

QString ObsWrapper::monitorEntryFor(const QString &screenName, const QRect &physical) const
{
    // Entry 0 follows the primary; the monitors themselves come from 1.
    for (qsizetype i = 1; i < monitorIds.size(); ++i)
        if (!screenName.isEmpty() && monitorIds.at(i) == screenName)
            return m_monitorNames.at(i);
    const QString place =
        QStringLiteral("%1x%2 @ %3,%4").arg(physical.width()).arg(physical.height()).arg(physical.x()).arg(physical.y());
    for (qsizetype i = 1; i < m_monitorNames.size(); ++i)
        if (m_monitorNames.at(i).contains(place))
            return m_monitorNames.at(i);
    return m_monitorNames.value(1);
}

namespace {

// libobs 29 applies new settings to a video source's live settings object on
// the calling thread, and the graphics thread reads that object in the
// source's deferred update (the thread sanitizer saw the GUI's writes race it).
// Those updates run inside the engine's tick of every source, which holds the
// engine's lock on its list of sources; obs_enum_sources holds the same lock,
// so the settings are handed over from inside it. Always a fresh object: the
// live one is never written here.
void updateSource(obs_source_t *source, obs_data_t *fresh)
{
    struct Update
    {
        obs_source_t *source;
        obs_data_t *settings;
        bool done;
    } update{source, fresh, false};
    obs_enum_sources(
        [](void *param, obs_source_t *) {
            auto *u = static_cast<Update *>(param);
            obs_source_update(u->source, u->settings);
            u->done = true;
            return false;
        },
        &update);
    if (!update.done) // no public source to enumerate: nothing ticks it either
        obs_source_update(source, fresh);
}

} // namespace

bool ObsWrapper::setCaptureRegion(const char *monitorName, int left, int right, int top, int bottom)
{
    const qsizetype index = m_monitorNames.indexOf(QString::fromUtf8(monitorName ? monitorName : ""));
    if (index < 0 || !captureSource)
        return false;

    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "monitor_id", monitorIds.value(index).toUtf8().constData());
    obs_data_set_int(settings, "method", 1);

    const char *cropName = obs_source_get_display_name("crop_filter");
    OBSSourceAutoRelease filter = cropName ? obs_source_get_filter_by_name(captureSource, cropName) : nullptr;
    OBSDataAutoRelease crop = cropSettings(left, right, top, bottom);
    if (!filter && cropName) {
        filter = obs_source_create("crop_filter", cropName, nullptr, nullptr);
        if (filter) {
            obs_source_filter_add(captureSource, filter);
            updateSource(filter, crop);
        }
    } else if (filter) {
        updateSource(filter, crop);
    }
    // The monitor is applied at once; the source reopens its capture only when
    // the monitor really changes.
    updateSource(captureSource, settings);
    // A direct recording follows the crop as the engine's scene would.
    if (!directCaptures.empty()) {
        const QRect monitor = platform::captureMonitorGeometry(monitorIds.value(index));
        for (auto &entry : directCaptures)
            entry.second->moveArea(monitor.topLeft() + QPoint(left, top));
    }
    return true;
}

void ObsWrapper::setCaptureCursor(bool show)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "capture_cursor", show);
    updateSource(captureSource, settings);
    updateDirectOverlays();
}

void ObsWrapper::setMouseEffects(bool enabled)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "show_fixed_circle", enabled);
    obs_data_set_string(settings, "fixed_circle_color", "0.0, 1.0, 0.5, 0.3");
    obs_data_set_bool(settings, "show_left_click", enabled);
    obs_data_set_string(settings, "left_click_color", "0.0, 0.0, 1.0, 0.7");
    obs_data_set_bool(settings, "show_right_click", enabled);
    obs_data_set_string(settings, "right_click_color", "1.0, 0.0, 0.0, 0.7");
    updateSource(captureSource, settings);
    updateDirectOverlays();
}

void ObsWrapper::updateDirectOverlays()
{
    if (directCaptures.empty() || !captureSource)
        return;
    OBSDataAutoRelease settings = obs_source_get_settings(captureSource);
    const cursoroverlay::Options overlay = cursoroverlay::fromSettings(settings);
    for (auto &entry : directCaptures)
        entry.second->setOverlay(overlay);
}
