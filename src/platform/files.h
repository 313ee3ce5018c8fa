#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace platform {

// Whether name can be the name of a file of its own in a folder here: never a
// path, and nothing the file system refuses or reads as something else (on
// Windows the device names such as NUL, and a dot or blank at the end).
bool isValidFileName(const QString &name);
// That rule in words, for the message that refuses a name.
QString fileNameRule();

// The data of a file this process is writing, kept after its name was removed
// (the folder deleted while a recording ran into it), so that they can be
// written back once the writer is done. On Linux an open file's data stay on
// the disk until its last descriptor closes; Windows does not let a folder
// with an open file be removed, so there nothing is ever held.
class RemovedFileHold
{
public:
    RemovedFileHold() = default;
    ~RemovedFileHold();
    RemovedFileHold(const RemovedFileHold &) = delete;
    RemovedFileHold &operator=(const RemovedFileHold &) = delete;

    // Takes a hold on the file this process has open under path when path no
    // longer names it. False with the reason when there is nothing to hold.
    bool take(const QString &path, QString *why);
    bool isHeld() const { return handle >= 0; }
    // Writes all the held file holds now to path, making its folder again; never
    // over a file that has since taken the name. Empty on success, else what failed.
    QString writeBack(const QString &path) const;

private:
    long long handle = -1;
};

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

// Waits until what was written to the open file is on the disk (its data;
// the size too where it grew). False with the reason in why when that failed.
bool flushToDisk(QFile &file, QString *why);

// Whether QFile::moveToTrash can take this file into a trash the user can get it
// back from, judged before anything is moved: a trash on the file's own drive (the
// home trash, or the one at the top of another drive), there or makeable. Where
// there is none, deleting from disk removes the file for good.
bool hasTrashFor(const QString &path);

} // namespace platform
