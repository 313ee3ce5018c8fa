// Pausing and resuming a recording: the toolbar's and the frame's pause
// buttons and the pause hotkey all come to one slot.
#include "scmainwindow.h"

#include "app/sclogger.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/drawwindow.h"

#include <QTimer>

void SCMainWindow::onPauseRecordingToggled()
{
    // Nothing to pause before the first frame, nor while the file is being finished.
    if (!recordingActive || !obsWrapper || !obsWrapper->isRecording()) {
        SCLogger::instance()->info(QStringLiteral("Pause ignored: no recording is running"));
        return;
    }
    setRecordingPaused(!recordingPaused);
}

bool SCMainWindow::isRecordingPaused() const
{
    return recordingPaused;
}

void SCMainWindow::setRecordingPaused(bool paused)
{
    if (!obsWrapper->setRecordingPaused(paused)) {
        SCLogger::instance()->warning(paused ? QStringLiteral("The recording could not be paused")
                                             : QStringLiteral("The recording could not be resumed"));
        return;
    }
    recordingPaused = paused;
    SCLogger::instance()->info(paused ? QStringLiteral("Recording paused") : QStringLiteral("Recording resumed"));
    // The clock counts the file's time: it stands while nothing is recorded,
    // and the second it was in goes on at the resume.
    if (recordTimer) {
        if (paused) {
            clockRemainingMs = recordTimer->remainingTime();
            recordTimer->stop();
        } else {
            recordTimer->start(clockRemainingMs > 0 ? clockRemainingMs : 1000);
        }
    }
    showPausedState(paused);
    // Nothing is recorded while paused: a quiet microphone or a still file is
    // no warning then; the watch starts afresh at the resume.
    if (paused)
        stopHealthWatch();
    else
        startHealthWatch();
}

void SCMainWindow::showPausedState(bool paused)
{
    if (fullscreenToolbar)
        fullscreenToolbar->setPausedState(paused);
    if (drawWindow)
        drawWindow->setPausedState(paused);
}
