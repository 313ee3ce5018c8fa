#pragma once

#include <QString>

namespace platform {

// Whether name can be the name of a file of its own in a folder here: never a
// path, and nothing the file system refuses or reads as something else (on
// Windows the device names such as NUL, and a dot or blank at the end).
bool isValidFileName(const QString &name);
// That rule in words, for the message that refuses a name.
QString fileNameRule();

// Whether QFile::moveToTrash can take this file into a trash the user can get it
// back from, judged before anything is moved: a trash on the file's own drive (the
// home trash, or the one at the top of another drive), there or makeable. Where
// there is none, deleting from disk removes the file for good.
bool hasTrashFor(const QString &path);

} // namespace platform
