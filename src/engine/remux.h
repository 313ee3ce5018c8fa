#pragma once

#include <QString>

// Stream copies with libavformat: a recording is rewritten into a container of
// the same kind without re-encoding (a fragmented MP4 into an ordinary one, a
// file cut off by a crash into one with its index and length written).
namespace remux {

// Copies every audio and video stream of input into output, written as the
// libavformat muxer muxerName. With dropTail the last packet of each stream and
// every packet the demuxer marks damaged are left out: what a cut-off file ends
// with may be incomplete. Empty on success, else what failed.
QString copy(const QString &input, const QString &output, const char *muxerName, bool dropTail);

// Cuts a fragmented MP4 back to its last whole fragment (a moof and the mdat
// after it) when its end was cut off (a full disk): a half-written fragment
// names samples that are not in the file. Leaves a whole file, and one that is
// not fragmented, as it is. Empty on success, else what failed.
QString keepWholeFragments(const QString &path);

// Seconds of picture or sound that can be read from the file (the end of its
// longest audio or video stream); -1 when it cannot be read at all.
double playableSeconds(const QString &path);

} // namespace remux
