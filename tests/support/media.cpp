#include "support/media.h"

#include <QProcess>

namespace media {

namespace {

double probeSeconds(const QString &file, const QStringList &which)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), QStringList{"-v", "error"} + which + QStringList{"-of", "csv=p=0", file});
    if (!p.waitForFinished(30000))
        return 0;
    bool ok = false;
    const double value = QString::fromUtf8(p.readAllStandardOutput()).trimmed().section('\n', 0, 0).toDouble(&ok);
    return ok ? value : 0;
}

QImage decodeAt(const QString &file, double seconds)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds, 'f', 3), "-i", file, "-frames:v",
                                       "1", "-f", "image2pipe", "-vcodec", "png", "-"});
    if (!p.waitForFinished(30000))
        return {};
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
}

} // namespace

double videoSeconds(const QString &file)
{
    const double stream = probeSeconds(file, {"-select_streams", "v:0", "-show_entries", "stream=duration"});
    return stream > 0 ? stream : probeSeconds(file, {"-show_entries", "format=duration"});
}

QImage frameAt(const QString &file, double seconds)
{
    const double length = videoSeconds(file);
    // A seek past the last frame decodes nothing: take the last one instead.
    const double at = length > 0 ? qMax(0.0, qMin(seconds, length - 0.1)) : seconds;
    QImage frame = decodeAt(file, at);
    if (frame.isNull() && at > 0)
        frame = decodeAt(file, 0);
    return frame;
}

QImage frameNearEnd(const QString &file, double secondsFromEnd)
{
    return frameAt(file, videoSeconds(file) - secondsFromEnd);
}

} // namespace media
