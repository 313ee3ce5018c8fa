#pragma once

// Commands a second start passes to the running instance that the
// single-instance block names (`norvel --toggle-recording`, a desktop's
// shortcut running it, or a plain start where the window cannot be brought
// forward from outside, as in a Wayland session).

#include <QtGlobal>

#include <functional>

class QObject;

namespace platform {

enum class InstanceCommand : int { Activate = 1, ToggleRecording = 2, Screenshot = 3 };

// Sends one command to the instance with this process id and main window
// (Unix: a queued real-time signal carrying the command; Windows: a
// registered message posted to the window). False when it could not be sent.
bool sendInstanceCommand(qint64 processId, quint64 window, InstanceCommand command);

// Calls handler from the event loop, on context's thread, for every command
// that arrives. Install once, before this process's id is in the block: a
// command that came earlier would end the process on Unix.
bool watchInstanceCommands(QObject *context, std::function<void(InstanceCommand)> handler);

} // namespace platform
