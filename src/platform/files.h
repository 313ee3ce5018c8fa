#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Whether name can be the name of a file of its own in a folder here: never a
// path, and nothing the file system refuses or reads as something else (on
// Windows the device names such as NUL, and a dot or blank at the end).
bool isValidFileName(const QString &name);
// That rule in words, for the message that refuses a name.
QString fileNameRule();

// What tells one file from every other whatever its path: device and inode
// here, volume serial number and file index on Windows. Empty (volume and file
// 0) when path is not a regular file of its own: missing, a folder, a symbolic
// link (never followed) or a reparse point.
struct FileIdentity
{
    quint64 volume = 0;
    quint64 file = 0;
    qint64 size = -1;
    qint64 modifiedMs = 0; // last write, ms since the epoch (UTC)
    bool isValid() const { return volume != 0 || file != 0; }
};
FileIdentity fileIdentity(const QString &path);

// Whether another process has the file at path open (on Windows: open for
// writing or deleting, all the system tells).
bool isOpenElsewhere(const QString &path);

} // namespace platform
