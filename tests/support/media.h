#pragma once

#include <QImage>
#include <QString>

namespace media {

// The video stream's own length in seconds (the file's where the stream gives
// none; 0 when unreadable). Under load the encoder falls behind and drops
// frames, so a file's video can end well before its sound.
double videoSeconds(const QString &file);

// The frame shown at `seconds`, or the last one where the video ends sooner.
// Null when nothing can be decoded.
QImage frameAt(const QString &file, double seconds);

// The frame `secondsFromEnd` before the video's own end.
QImage frameNearEnd(const QString &file, double secondsFromEnd);

} // namespace media
