#pragma once

#include <QByteArray>
#include <QStringList>

namespace mp4boxes {

// The types of an MP4's top-level boxes, in order; a box that does not fit
// ends the list with "(cut)".
QStringList topLevel(const QByteArray &bytes);

// Whether a reader finds an ordinary MP4 there: a file type box, the samples
// in one mdat and one index after them that names no fragments (what is
// inside the mdat, fragments a finish left there among them, is only data).
bool isOrdinary(const QByteArray &bytes);

} // namespace mp4boxes
