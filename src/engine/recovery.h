#pragma once

#include "engine/gifconverter.h"

#include "platform/files.h"

#include <QList>
#include <QString>

// Recordings that must survive the program: while a recording runs (and until
// its file is finished) a small note in the journal folder names it. A note
// still there at the next start means the program died before the file was
// complete; repair() then turns what reached the disk into a playable file.
//
// A note is acted on only for the very file it was written for: inside the
// save folder it names (the one of its time, so a later change of the setting
// loses nothing), with the device, inode and size that the program last saw
// while writing it, not written since, and open in no other process. The
// folder is the user's own, but any program (or a restored profile) can put a
// note there; whatever else a note names is left alone.
namespace recovery {

struct Recording
{
    QString target;  // the file the user gets
    QString written; // the file the engine writes (the GIF's intermediate; else target)
    int format = 0;  // RecordFormat
    QString folder;  // the save folder target was written into
    platform::FileIdentity identity; // of written, as last seen while recording
    qint64 notedMs = 0;              // when identity was last brought up to date (ms since the epoch)
};

struct Outcome
{
    QString target;
    int format = 0;
    double seconds = -1; // playable seconds kept; -1 when nothing could be kept
    QString error;       // empty when the file was repaired; else the files are as they were
};

// The per-user folder of the notes.
QString journalFolder();

// Notes recording as begun; its folder is the folder of its target.
bool begin(const QString &folder, Recording &recording);
// Brings the note's size up to date and takes the file's identity once the
// engine has made it. False when the note could not be written or the file
// is no longer the one first seen (then the note keeps what it had).
bool refresh(const QString &folder, Recording &recording);
void end(const QString &folder, const QString &target);
// The notes that name a recording of this program's, each checked as above;
// every other note is removed, with the reason logged.
QList<Recording> unfinished(const QString &folder);
// Why the note does not name this program's unfinished recording as it is on
// disk now; empty when it does.
QString refusal(const Recording &recording);

// The file that a stream copy or conversion writes before it replaces target.
QString finishingPath(const QString &target);

// Makes the finished file from what the engine wrote: the GIF from its
// intermediate, the ordinary MP4 from the fragmented one; with cutOff, the
// other formats get their index and length written as well. The MP4 is
// finished in place (fragmentedmp4), playable at every step; everything else is
// written beside the target first and put in its place only when complete:
// a failure leaves the files as they were. Empty on success.
// progress: the GIF conversion's, as gifconverter::convert gives it; palette:
// the GIF's, when it was made while recording.
QString finish(const Recording &recording, bool cutOff, const gifconverter::Progress &progress = {},
               const gifconverter::Palette &palette = {});

// finish() for a recording the program did not live to finish, and how much
// of it was kept; checks the note against the disk once more first.
Outcome repair(const Recording &recording);

} // namespace recovery
