#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class ObsWrapper;

// Helpers for tests that record for real and read the files back with ffprobe/ffmpeg.
namespace enginetest {

struct Stream
{
    QString type;  // "video" or "audio"
    QString codec; // ffprobe's codec_name
    int width = 0;
    int height = 0;
};

struct Probe
{
    bool ok = false;
    QString formatName;
    double duration = 0;
    QList<Stream> streams;
    QString codecs() const; // "aac+h264": the codec names, sorted
};

Probe probe(const QString &file);

// True when ffmpeg decodes the whole file without a single error.
bool decodesCleanly(const QString &file, QString *errors = nullptr);

// The file's sound, mixed to one channel of 16-bit samples at kSoundRate.
constexpr int kSoundRate = 48000;
QList<qint16> decodeSound(const QString &file);

// Every video frame of the file, scaled down to w x h; at fps frames a second
// when given (a GIF's frames last as long as the picture stands still).
QList<QImage> decodeFrames(const QString &file, int w, int h, int fps = 0);

// The file's frame at the given time, at its own size.
QImage frameAt(const QString &file, double seconds);

// True when c is within tolerance of the expected colour on each channel.
bool nearColour(QColor c, QColor expected, int tolerance = 24);

// A window without frame or window manager at an exact place on the screen,
// painted in solid colour quadrants (one colour when all four are equal).
class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect &geometry, QList<QColor> quadrants);
    void setColours(QList<QColor> quadrants);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QColor> colours;
};

// A window at an exact place that shows new random noise at every frame: a
// picture no encoder can make small.
class NoiseWindow : public QWidget
{
public:
    explicit NoiseWindow(const QRect &geometry);

protected:
    void paintEvent(QPaintEvent *) override;
};

// Sets up and starts a recording of format into base (without extension), runs
// during() once it records (status 0) and for ms milliseconds from then, stops
// and waits for status 2.
// Returns the statuses seen.
QList<int> record(ObsWrapper &obs, const QString &base, int w, int h, int format, int ms,
                  const std::function<void()> &during = {});

// Seconds from the last record()'s start request to its status 2: the most
// time its file can hold however late a busy machine delivers the statuses.
double lastRecordSpan();

} // namespace enginetest
