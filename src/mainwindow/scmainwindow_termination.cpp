// The system asks the program to end (a logout, a shutdown, Ctrl+C): a
// recording is stopped and its file finished first, then the window closes as
// if the user had closed it.
#include "scmainwindow.h"

#include "app/sclogger.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"

void SCMainWindow::closeWhenRecordingFinished()
{
    SCLogger *log = SCLogger::instance();
    if (countdownWidget) { // a recording about to start never starts
        countdownCancelled = true;
        countdownWidget->stop();
    }
    if (!recordingActive || !obsWrapper) {
        close();
        return;
    }
    log->info(QStringLiteral("Finishing the recording before exiting"));
    // Status 2 comes once the file is complete (after the MP4's copy, the GIF's conversion).
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(obsWrapper.get(), &ObsWrapper::recordStatusChanged, this, [this, once](int status) {
        if (status != 2)
            return;
        disconnect(*once);
        QMetaObject::invokeMethod(this, &SCMainWindow::close, Qt::QueuedConnection);
    });
    stopRecording();
}
