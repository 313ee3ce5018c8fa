// What the recording controller watches while a recording runs: frames that
// came late and the file that grows.
#include "obswrapper.h"

#include <media-io/video-io.h>

#include <algorithm>

uint64_t ObsWrapper::lateFrames() const
{
    if (!fileOutput)
        return 0;
    // The output drops what its encoder cannot take (ffmpeg_output reports 0
    // here in libobs 29, other outputs do not).
    uint64_t late = uint64_t(std::max(0, obs_output_get_frames_dropped(fileOutput)));
    if (const DirectCapture *direct = directCaptureOf(fileOutput.Get())) {
        // Ticks filled by repeating a late grab, and frames the encoder fell
        // behind on (video-io counts a tick with no free slot as skipped).
        late += direct->framesRepeated();
        if (direct->video())
            late += video_output_get_skipped_frames(direct->video());
        return late;
    }
    // The engine's own picture: render ticks that overran are repeated frames.
    late += obs_get_lagged_frames();
    if (video_t *video = obs_get_video())
        late += video_output_get_skipped_frames(video);
    return late;
}

QString ObsWrapper::fileBeingWritten() const
{
    if (!fileOutput || !recording.load())
        return {};
    const auto job = finishJobs.find(fileOutput.Get());
    return job == finishJobs.end() ? QString() : job->second.written;
}
