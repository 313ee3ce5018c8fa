#pragma once

#include <QString>

namespace platform {

// Whether name can be the name of a file of its own in a folder here: never a
// path, and nothing the file system refuses or reads as something else (on
// Windows the device names such as NUL, and a dot or blank at the end).
bool isValidFileName(const QString &name);
// That rule in words, for the message that refuses a name.
QString fileNameRule();

} // namespace platform
