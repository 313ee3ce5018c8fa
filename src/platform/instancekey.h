#pragma once

#include <QString>

namespace platform {

// The folder in which Qt must keep the single-instance block's key files, or
// empty when its own choice is right. It must be the same for every start of
// one user, whatever their temporary folder: on Unix Qt keys the block by a
// file under TMPDIR, so two starts with different TMPDIR both ran.
QString singleInstanceKeyFolder();

} // namespace platform
