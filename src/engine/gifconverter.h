#pragma once

#include <QString>

#include <functional>

// libobs 29's ffmpeg_output can only hand the "gif" encoder RGB with a fixed
// 3-3-2 palette (banding, large files). A GIF recording is therefore written as
// a lossless intermediate first and turned into the GIF here, with one palette
// fitted to the whole recording (as ffmpeg's palettegen/paletteuse recipe),
// the frames mapped onto it on several threads.
namespace gifconverter {

// The intermediate that the recording of a GIF writes for the GIF at gifPath.
QString intermediatePath(const QString &gifPath);

// Told, on a thread of the conversion, how many frames are done of about how many
// (total from the intermediate's length; 0 when it is not known).
using Progress = std::function<void(int done, int total)>;

// Writes gifPath from the intermediate video; empty on success, else what failed.
QString convert(const QString &intermediate, const QString &gifPath, const Progress &progress = {});

} // namespace gifconverter
