#pragma once

// What the capture engine needs from the platform: which engine ids stand for
// the roles the program uses, the set-up libobs needs before obs_startup, and
// the source types the program registers itself where the stock ones differ.


namespace platform {

enum class EngineRole { GraphicsModule, MonitorCapture, MicrophoneCapture, DesktopAudioCapture };

struct EngineIdRow
{
    EngineRole role;
    const char *windows;
    const char *linuxX11;
};

// The one table of engine ids per platform. On Linux the monitor capture is a
// source of the program's own with the same interface (see monitorcapture).
// libobs 29 opens the graphics module by name, adding ".so" to a bare one:
// "libobs-opengl.so" is only in Debian's libobs-dev, so an installed program
// without it failed to start the engine (-5); the library's own name is in libobs0.
inline constexpr EngineIdRow kEngineIds[] = {
    {EngineRole::GraphicsModule, "libobs-d3d11.dll", "libobs-opengl.so.1"},
    {EngineRole::MonitorCapture, "monitor_capture", "monitor_capture"},
    {EngineRole::MicrophoneCapture, "wasapi_input_capture", "pulse_input_capture"},
    {EngineRole::DesktopAudioCapture, "wasapi_output_capture", "pulse_output_capture"},
};

// The id of a role on the platform this build runs on.
const char *engineId(EngineRole role);

// Tells libobs which windowing system and display to use; before obs_startup,
// after the application object exists.
bool prepareEngineStartup();

// Registers the program's own source types; once, after the modules are loaded.
void registerEngineSources();

} // namespace platform
