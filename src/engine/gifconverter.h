#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct AVFrame;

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

// The recording's one palette (a 16 x 16 frame, as the palette filter makes it).
using Palette = std::shared_ptr<const AVFrame>;

// Gathers the palette's statistics from the frames while they are recorded, so
// that after the stop only the mapping and the encoding remain. Frames are
// handed over on the recording's video thread and counted on a thread of the
// collector's own; a frame the same as the one before is counted again without
// being converted. A frame that finds the collector too far behind is not
// waited for: the palette is then given up and made from the file at the stop.
class PaletteCollector
{
public:
    PaletteCollector();
    ~PaletteCollector();
    PaletteCollector(const PaletteCollector &) = delete;
    PaletteCollector &operator=(const PaletteCollector &) = delete;

    // An I420 frame (BT.709 or BT.601, limited or full range: as the
    // intermediate is marked), in recording order. writerFrames: how many
    // frames the file's writer, which starts after the collector, had been
    // given before this one; the frames before its first are left out. -1:
    // every frame added is in the file.
    void add(const uint8_t *const planes[3], const uint32_t linesize[3], int width, int height, bool bt709,
             bool fullRange, int64_t writerFrames = -1);
    // Ends it: the palette of the frames the file holds (every frame added,
    // or the first fileFrames of them: the file's encoder may have kept its
    // last few), or null (with why) when a frame was missed, none came, or
    // the filters failed.
    Palette finish(QString *why, int fileFrames = -1);
    int framesAdded() const; // those counted, the writer's frames only


private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The frames the intermediate holds; -1 (with why) when it cannot be read.
int framesIn(const QString &intermediate, QString *why);

// Writes gifPath from the intermediate video; empty on success, else what
// failed. With a palette (of exactly the intermediate's frames) the palette
// pass over the file is left out.
QString convert(const QString &intermediate, const QString &gifPath, const Progress &progress = {},
                const Palette &palette = {});

} // namespace gifconverter
