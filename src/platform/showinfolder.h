#pragma once

#include <QString>

namespace platform {

// Shows the file in the desktop's file manager, inside its folder and selected.
// Returns at once; the path goes to the file manager as data, never through a
// shell. On X11 this asks the session's file manager over D-Bus and, when none
// answers, opens the containing folder instead. False when nothing was started.
bool showInFolder(const QString &path);

} // namespace platform
