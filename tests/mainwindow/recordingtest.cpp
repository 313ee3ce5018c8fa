#include "recordingtest.h"

#include "engine/obswrapper.h"
#include "support/testenv.h"
#include "widgets/volumecontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

namespace recordingtest {

MediaInfo probe(const QString &file)
{
    MediaInfo info;
    const QString out = testenv::run("ffprobe", {"-v", "error", "-print_format", "json", "-show_format",
                                                 "-show_streams", file});
    const QJsonObject root = QJsonDocument::fromJson(out.toUtf8()).object();
    if (root.isEmpty())
        return info;
    info.ok = true;
    info.formatName = root["format"].toObject()["format_name"].toString();
    info.duration = root["format"].toObject()["duration"].toString().toDouble();
    for (const QJsonValue &value : root["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        if (stream["codec_type"].toString() == "video" && stream["disposition"].toObject()["attached_pic"].toInt() == 0) {
            info.hasVideo = true;
            info.width = stream["width"].toInt();
            info.height = stream["height"].toInt();
            info.frameRate = stream["r_frame_rate"].toString();
        } else if (stream["codec_type"].toString() == "audio") {
            info.hasAudio = true;
        }
    }
    return info;
}

double meanVolume(const QString &file)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-i", file, "-vn", "-af", "volumedetect", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return -200;
    const QString log = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    const auto match = QRegularExpression("mean_volume: (-?[0-9.]+|-inf) dB").match(log);
    if (!match.hasMatch())
        return -200;
    return match.captured(1) == "-inf" ? -200 : match.captured(1).toDouble();
}

bool pactl(const QStringList &arguments)
{
    QProcess process;
    process.start("pactl", arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

Tone::Tone(int frequency)
{
    module = testenv::run("pactl", {"load-module", "module-sine", "sink=@DEFAULT_SINK@",
                                    QStringLiteral("frequency=%1").arg(frequency)});
}

Tone::~Tone()
{
    if (!module.isEmpty())
        pactl({"unload-module", module});
}


QList<long long> engineCrop(ObsWrapper *engine)
{
    OBSSourceAutoRelease crop = obs_source_get_filter_by_name(engine->captureSourceHandle(),
                                                              obs_source_get_display_name("crop_filter"));
    if (!crop)
        return {};
    OBSDataAutoRelease s = obs_source_get_settings(crop);
    return {obs_data_get_int(s, "left"), obs_data_get_int(s, "right"), obs_data_get_int(s, "top"),
            obs_data_get_int(s, "bottom")};
}

QSize engineVideoSize(ObsWrapper *engine)
{
    if (engine->capturePath() == capturepath::Path::Direct)
        return engine->videoSize(); // the engine itself draws nothing then
    obs_video_info video{};
    return obs_get_video_info(&video) ? QSize(int(video.base_width), int(video.base_height)) : QSize();
}

int litSegments(QWidget *meter)
{
    const QImage image = meter->grab().toImage();
    const VolumeControl::Layout layout = VolumeControl::layoutFor(meter->width(), meter->height(), 0, 0, 0, true);
    int lit = 0;
    for (int i = 0; i < layout.segments; ++i) {
        const int x = int(float(i) * (layout.segmentWidth + 3.0f) + layout.segmentWidth / 2);
        const QColor c(image.pixel(x, qMin(3, image.height() - 1)));
        lit += !(qAbs(c.red() - 57) < 8 && qAbs(c.green() - 57) < 8 && qAbs(c.blue() - 61) < 8);
    }
    return lit;
}

} // namespace recordingtest
