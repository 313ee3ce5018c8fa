#pragma once

#include <QString>

// libobs 29 does not flush its encoders at stop, and FLAC's encoder tells the
// muxer the stream's length only at that flush: the file's STREAMINFO block
// says "length unknown" and players show no duration and cannot seek well.
namespace flaclength {

// Counts the samples in the file and writes their number into its STREAMINFO
// block; empty on success, else what failed.
QString write(const QString &path);

} // namespace flaclength
