// Audio devices: the device lists, and the capture sources on output channels
// 1 (desktop audio) and 2 (microphone) that the speaker and microphone switches
// put there or take away.
#include "obswrapper.h"

#include "platform/engine.h"

#include <QDebug>

using platform::EngineRole;

namespace {

constexpr uint32_t kDesktopChannel = 1;
constexpr uint32_t kMicChannel = 2;
const char *const kDisabled = "disabled";

// Number of entries of the "device_id" list of a source type, -1 when the type
// has no properties at all (its module is missing).
int deviceCount(const char *type)
{
    obs_properties_t *props = obs_get_source_properties(type);
    if (!props)
        return -1;
    obs_property_t *list = obs_properties_get(props, "device_id");
    const int count = list ? int(obs_property_list_item_count(list)) : 0;
    obs_properties_destroy(props);
    return count;
}

void loadDevices(const char *type, QStringList &names, QStringList &ids)
{
    obs_properties_t *props = obs_get_source_properties(type);
    if (!props)
        return;
    if (obs_property_t *list = obs_properties_get(props, "device_id")) {
        const size_t count = obs_property_list_item_count(list);
        for (size_t i = 0; i < count; ++i) {
            names << QString::fromUtf8(obs_property_list_item_name(list, i));
            const char *id = obs_property_list_item_string(list, i);
            ids << QString::fromUtf8(id ? id : "");
        }
        if (names.isEmpty()) {
            names << QStringLiteral("No Device");
            ids << QStringLiteral("default");
        }
    }
    obs_properties_destroy(props);
}

} // namespace

void ObsWrapper::loadMicDevices()
{
    loadDevices(platform::engineId(EngineRole::MicrophoneCapture), micNames, micIds);
}

void ObsWrapper::loadSpeakerDevices()
{
    loadDevices(platform::engineId(EngineRole::DesktopAudioCapture), speakerNames, speakerIds);
}

void ObsWrapper::setMicDevice(bool enabled, const QString &deviceId)
{
    const char *type = platform::engineId(EngineRole::MicrophoneCapture);
    if (deviceCount(type) <= 0)
        return; // no device at all: nothing changes, not even a switch-off
    setAudioDevice(type, enabled ? deviceId.toUtf8() : QByteArray(kDisabled), "Mic/Aux", kMicChannel);
}

void ObsWrapper::setSpeakerDevice(bool enabled, const QString &deviceId)
{
    const char *type = platform::engineId(EngineRole::DesktopAudioCapture);
    if (deviceCount(type) <= 0)
        return;
    setAudioDevice(type, enabled ? deviceId.toUtf8() : QByteArray(kDisabled), "Desktop Audio", kDesktopChannel);
}

void ObsWrapper::setAudioDevice(const char *type, const QByteArray &deviceId, const char *name, uint32_t channel)
{
    // The level meter measures the source that is recorded, so a device whose
    // switch is off is not captured at all (a second source for the meter kept
    // the microphone open for the whole run).
    OBSSourceAutoRelease &metered = channel == kMicChannel ? micSource : speakerSource;
    obs_volmeter_t *meter = channel == kMicChannel ? micVolmeter.get() : speakerVolmeter.get();
    if (deviceId == kDisabled) {
        obs_set_output_source(channel, nullptr);
        if (metered) {
            if (meter)
                obs_volmeter_detach_source(meter);
            metered = nullptr;
        }
        const Levels zero{};
        {
            QMutexLocker lock(&levelMutex);
            const int role = channel == kMicChannel ? 0 : 1;
            for (Levels &levels : pendingLevels[role])
                levels = zero;
        }
        if (channel == kMicChannel) {
            micMagnitude = micPeak = micInputPeak = zero;
            Q_EMIT micVolumeDataChange(micMagnitude.data(), micPeak.data(), micInputPeak.data());
        } else {
            speakerMagnitude = speakerPeak = speakerInputPeak = zero;
            Q_EMIT playerVolumeDataChange(speakerMagnitude.data(), speakerPeak.data(), speakerInputPeak.data());
        }
        return;
    }

    OBSSourceAutoRelease source = findOrCreateAudioSource(type, deviceId.constData(), name, channel);
    if (!source)
        return;
    obs_set_output_source(channel, source);
    if (metered.Get() != source.Get()) {
        // Off the old source while it is still held: the engine may destroy a
        // released source on a thread of its own, and attaching detaches from
        // the old one first (a crash in signal_handler_disconnect under load).
        if (meter)
            obs_volmeter_detach_source(meter);
        metered = obs_source_get_ref(source);
        if (meter)
            obs_volmeter_attach_source(meter, metered);
    }
    OBSDataAutoRelease settings = obs_source_get_settings(source);
    if (deviceId != obs_data_get_string(settings, "device_id")) {
        OBSDataAutoRelease fresh = obs_data_create();
        obs_data_set_string(fresh, "device_id", deviceId.constData());
        obs_source_update(source, fresh);
    }
}

OBSSourceAutoRelease ObsWrapper::findOrCreateAudioSource(const char *type, const char *deviceId, const char *name,
                                                         uint32_t channel)
{
    OBSSourceAutoRelease source = obs_get_output_source(channel);
    if (source)
        return source;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "device_id", deviceId);
    source = obs_source_create(type, name, settings, nullptr);
    if (!source)
        qWarning() << "Could not create the audio source" << name << "of type" << type;
    return source;
}

// --- audio level meters ---------------------------------------------------------

void ObsWrapper::createLevelMeters()
{
    speakerVolmeter.reset();
    micVolmeter.reset();
    micVolmeter.reset(obs_volmeter_create(OBS_FADER_LOG));
    speakerVolmeter.reset(obs_volmeter_create(OBS_FADER_LOG));
    micMeterContext = std::make_shared<MeterContext>(MeterContext{0, this, micVolmeter.get()});
    speakerMeterContext = std::make_shared<MeterContext>(MeterContext{1, this, speakerVolmeter.get()});
    obs_volmeter_add_callback(micVolmeter.get(), volumeMeterCallback, micMeterContext.get());
    obs_volmeter_add_callback(speakerVolmeter.get(), volumeMeterCallback, speakerMeterContext.get());
    obs_volmeter_attach_source(micVolmeter.get(), micSource);
    obs_volmeter_attach_source(speakerVolmeter.get(), speakerSource);
}

void ObsWrapper::volumeMeterCallback(void *data, const float magnitude[MAX_AUDIO_CHANNELS],
                                     const float peak[MAX_AUDIO_CHANNELS], const float inputPeak[MAX_AUDIO_CHANNELS])
{
    auto *context = static_cast<MeterContext *>(data);
    if (!context || !context->owner)
        return;
    const int role = context->kind == 0 ? 0 : 1;
    QMutexLocker lock(&context->owner->levelMutex);
    Levels *levels = context->owner->pendingLevels[role];
    std::copy_n(magnitude, MAX_AUDIO_CHANNELS, levels[0].begin());
    std::copy_n(peak, MAX_AUDIO_CHANNELS, levels[1].begin());
    std::copy_n(inputPeak, MAX_AUDIO_CHANNELS, levels[2].begin());
}

void ObsWrapper::emitLevels()
{
    {
        // The signals hand out pointers to arrays that only this thread writes.
        QMutexLocker lock(&levelMutex);
        micMagnitude = pendingLevels[0][0];
        micPeak = pendingLevels[0][1];
        micInputPeak = pendingLevels[0][2];
        speakerMagnitude = pendingLevels[1][0];
        speakerPeak = pendingLevels[1][1];
        speakerInputPeak = pendingLevels[1][2];
    }
    Q_EMIT playerVolumeDataChange(speakerMagnitude.data(), speakerPeak.data(), speakerInputPeak.data());
    Q_EMIT micVolumeDataChange(micMagnitude.data(), micPeak.data(), micInputPeak.data());
}
