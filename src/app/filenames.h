#pragma once

#include <QString>

namespace filenames {

// folder + "/" + name, or with " (2)", " (3)" ... after the name, whichever is
// the first for which no file folder/name<extension> exists yet. The extension
// includes its dot and is not part of the result. Files are never overwritten
// this way: a second recording or screenshot in the same second gets its own name.
QString firstFreeBase(const QString &folder, const QString &name, const QString &extension);

} // namespace filenames
