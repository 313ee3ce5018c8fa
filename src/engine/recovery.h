#pragma once

#include "gifconverter.h"

#include <QList>
#include <QString>

#include "engine/gifconverter.h"

// Recordings that must survive the program: while a recording runs (and until
// its file is finished) a small note in the journal folder names it. A note
// still there at the next start means the program died before the file was
// complete; repair() then turns what reached the disk into a playable file.
namespace recovery {

struct Recording
{
    QString target;  // the file the user gets
    QString written; // the file the engine writes (the GIF's intermediate; else target)
    int format = 0;  // RecordFormat
};

struct Outcome
{
    QString target;
    int format = 0;
    double seconds = -1; // playable seconds kept; -1 when nothing could be kept
    QString error;       // empty when the file was repaired
};

// The per-user folder of the notes.
QString journalFolder();

bool begin(const QString &folder, const Recording &recording);
void end(const QString &folder, const QString &target);
QList<Recording> unfinished(const QString &folder);

// The file that a stream copy writes before it replaces target.
QString finishingPath(const QString &target);

// Makes the finished file from what the engine wrote: the GIF from its
// intermediate, the ordinary MP4 from the fragmented one; with cutOff, the
// other formats get their index and length written as well. Empty on success.
// progress: the GIF conversion's, as gifconverter::convert gives it.
QString finish(const Recording &recording, bool cutOff, const gifconverter::Progress &progress = {});

// finish() for a recording the program did not live to finish, and how much
// of it was kept.
Outcome repair(const Recording &recording);

} // namespace recovery
