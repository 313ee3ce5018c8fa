#pragma once

#include <QtGlobal>

namespace platform {

// Removes the shared-memory segments that the process pid created and that
// nobody uses any more (the engine's screen-capture buffers a killed run left
// behind). Only for a process that is gone; segments of other processes, and
// segments still attached anywhere, stay. Returns how many were removed.
int removeSharedMemoryOf(qint64 pid);

} // namespace platform
