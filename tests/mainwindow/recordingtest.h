#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include "support/messagebox.h"

#include <functional>
#include <memory>

class ObsWrapper;
class QWidget;

// Helpers for the tests that drive the main window through real recordings.
namespace recordingtest {

struct MediaInfo
{
    bool ok = false;
    bool hasVideo = false;
    bool hasAudio = false;
    int width = 0;
    int height = 0;
    QString frameRate; // "30/1"
    double duration = 0;
    QString formatName;
};

MediaInfo probe(const QString &file);

// Mean volume of the file's audio in dB (ffmpeg's volumedetect); -200 when
// there is no audio or it cannot be read.
double meanVolume(const QString &file);

// Runs pactl; true on success.
bool pactl(const QStringList &arguments);

// Plays a sine tone into the default sink while it lives.
class Tone
{
public:
    explicit Tone(int frequency = 1000);
    ~Tone();
    bool isPlaying() const { return !module.isEmpty(); }

private:
    QString module;
};

// Shared with the other tests: support/messagebox.h.
using testenv::MessageBoxAnswer;

// What the engine was given: the crop filter's left, right, top and bottom
// (empty without a filter) and the base video size (the one recorded).
QList<long long> engineCrop(ObsWrapper *engine);
QSize engineVideoSize(ObsWrapper *engine);

// How many of a level meter's segments are lit, read from its picture.
int litSegments(QWidget *meter);

} // namespace recordingtest
