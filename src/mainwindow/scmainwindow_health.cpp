// Recording health: while a recording runs, what would spoil it is watched
// and shown on the toolbar and the frame (a silent microphone, frames the
// machine cannot keep up with, a disk about to fill up).
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/recordinghealth.h"
#include "recording/scfullscreentoolbar.h"
#include "tools/drawwindow.h"
#include "widgets/scswitchwidget.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

void SCMainWindow::startHealthWatch()
{
    if (!recordingHealth) {
        recordingHealth = new RecordingHealth(this);
        connect(recordingHealth, &RecordingHealth::changed, this, &SCMainWindow::showHealthWarnings);
        healthTimer = new QTimer(this);
        healthTimer->setInterval(1000);
        connect(healthTimer, &QTimer::timeout, this, &SCMainWindow::sampleRecordingHealth);
    }
    healthClock.start();
    recordingHealth->start(0);
    lateFramesAtStart = obsWrapper->lateFrames();
    // A sound recording's picture is at most a 2 x 2 cover: its frames say nothing.
    healthWatchesFrames = !options::isAudioOnlyFormat(currentRecordFormat());
    // The meter's levels arrive every 16 ms; the loudest channel's peak decides.
    disconnect(micHealthConnection);
    micHealthConnection = connect(obsWrapper.get(), &ObsWrapper::micVolumeDataChange, this,
                                  [this](const float *, const float *peak, const float *) {
                                      float loudest = -INFINITY;
                                      for (int channel = 0; channel < MAX_AUDIO_CHANNELS; ++channel)
                                          if (!std::isnan(peak[channel]))
                                              loudest = std::max(loudest, peak[channel]);
                                      recordingHealth->microphoneLevel(ui->micSwitch->isChecked(), loudest,
                                                                       healthClock.elapsed());
                                  });
    healthTimer->start();
    showHealthWarnings();
}

void SCMainWindow::stopHealthWatch()
{
    if (!recordingHealth)
        return;
    disconnect(micHealthConnection);
    healthTimer->stop();
    recordingHealth->stop();
    showHealthWarnings();
}

void SCMainWindow::sampleRecordingHealth()
{
    // Between the stop and the complete file nothing is recorded any more.
    if (!obsWrapper->isRecording())
        return;
    const qint64 now = healthClock.elapsed();
    if (healthWatchesFrames) {
        const uint64_t late = obsWrapper->lateFrames();
        recordingHealth->lateFrames(late > lateFramesAtStart ? late - lateFramesAtStart : 0, now);
    }

    const QString file = obsWrapper->fileBeingWritten();
    const QFileInfo info(file);
    if (!file.isEmpty() && info.exists()) {
        QStorageInfo disk(info.absolutePath());
        recordingHealth->diskSpace(info.size(), disk.isValid() ? disk.bytesAvailable() : -1, now);
    }
    showHealthWarnings();
}

void SCMainWindow::showHealthWarnings()
{
    if (displayGone || !recordingHealth)
        return;
    // A toolbar or frame made during the recording gets them at the next tick.
    const QStringList reasons = recordingHealth->reasons();
    if (fullscreenToolbar)
        fullscreenToolbar->setHealthWarnings(reasons);
    if (drawWindow)
        drawWindow->setHealthWarnings(reasons);
}
