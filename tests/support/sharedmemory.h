#pragma once

#include <QString>

namespace testenv {

// Drops the shared-memory blocks of programs killed inside a private home
// whose key files live below folder, before the folder goes.
void dropOrphanedSharedMemory(const QString &folder);

} // namespace testenv
