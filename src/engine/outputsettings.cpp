#include "outputsettings.h"

#include "gifconverter.h"

#include "app/settings.h"

#include <QDebug>

namespace outputsettings {

namespace {

struct Video
{
    const char *encoder;
    int encoderId;
};

struct Audio
{
    const char *encoder;
    int encoderId;
};

// What survives a crash depends on what the muxer has handed to the system when
// the process dies: every packet is written out at once (a killed process keeps
// what the kernel holds), and an MP4 is written in fragments of half a second,
// each playable on its own, and made an ordinary MP4 at the stop.
const char *muxerSettings(const char *format)
{
    if (qstrcmp(format, "mp4") == 0)
        return "movflags=frag_keyframe+empty_moov+default_base_moof frag_duration=500000 flush_packets=1";
    if (qstrcmp(format, "matroska") == 0)
        return "cluster_time_limit=1000 flush_packets=1";
    return "flush_packets=1";
}

OBSDataAutoRelease containerSettings(const QString &basePath, const char *label, const char *format,
                                     const char *mime)
{
    const QString url = basePath + QLatin1Char('.') + QString::fromLatin1(format);
    qDebug() << label << url;
    OBSDataAutoRelease s = obs_data_create();
    obs_data_set_string(s, "url", url.toUtf8().constData());
    obs_data_set_string(s, "format_name", format);
    obs_data_set_string(s, "format_mime_type", mime);
    obs_data_set_string(s, "muxer_settings", muxerSettings(format));
    return s;
}

OBSDataAutoRelease videoSettings(const QString &basePath, const char *label, const char *format, const char *mime,
                                 uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h, Video video)
{
    OBSDataAutoRelease s = containerSettings(basePath, label, format, mime);
    obs_data_set_int(s, "gop_size", fps * 10);
    obs_data_set_bool(s, "video", true);
    obs_data_set_int(s, "video_bitrate", bitRate * 1024);
    obs_data_set_string(s, "video_encoder", video.encoder);
    obs_data_set_int(s, "video_encoder_id", video.encoderId);
    obs_data_set_int(s, "scale_width", w);
    obs_data_set_int(s, "scale_height", h);
    return s;
}

void setAudio(obs_data_t *s, Audio audio)
{
    obs_data_set_int(s, "audio_bitrate", 192);
    obs_data_set_string(s, "audio_encoder", audio.encoder);
    obs_data_set_int(s, "audio_encoder_id", audio.encoderId);
}

// The audio-only formats that keep a 2 x 2 picture stream.
OBSDataAutoRelease pictureAudioSettings(const QString &basePath, const char *label, const char *format,
                                        const char *mime, Audio audio)
{
    OBSDataAutoRelease s = containerSettings(basePath, label, format, mime);
    obs_data_set_int(s, "video_bitrate", 1024);
    obs_data_set_string(s, "video_encoder", "png");
    obs_data_set_int(s, "video_encoder_id", 61);
    obs_data_set_int(s, "scale_width", 2);
    obs_data_set_int(s, "scale_height", 2);
    setAudio(s, audio);
    return s;
}

constexpr Audio kAac{"aac", 86018};
constexpr Audio kMp3{"libmp3lame", 86017};
constexpr Audio kFlac{"flac", 86028};

} // namespace

OBSDataAutoRelease makeMP4Settings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h)
{
    OBSDataAutoRelease s =
        videoSettings(basePath, "Output file path (MP4):", "mp4", "video/mp4", fps, bitRate, w, h, {"libx264", 27});
    setAudio(s, kAac);
    // libobs 29 writes the trailer without draining the encoder, so x264's
    // look-ahead and B-frame delay (about a second) is lost at every stop.
    obs_data_set_string(s, "video_settings", "tune=zerolatency");
    return s;
}

OBSDataAutoRelease makeAVISettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h)
{
    OBSDataAutoRelease s =
        videoSettings(basePath, "Output file path (AVI):", "avi", "video/avi", fps, bitRate, w, h, {"mpeg4", 12});
    setAudio(s, kMp3);
    return s;
}

OBSDataAutoRelease makeFLVSettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h)
{
    OBSDataAutoRelease s =
        videoSettings(basePath, "Output file path (FLV):", "flv", "video/flv", fps, bitRate, w, h, {"flv", 21});
    setAudio(s, kMp3);
    return s;
}

OBSDataAutoRelease makeGIFSettings(const QString &basePath, uint32_t fps, uint32_t bitRate, uint32_t w, uint32_t h)
{
    // libobs 29 can only give the "gif" encoder a fixed 3-3-2 palette; the
    // recording goes to a lossless intermediate that is turned into the GIF,
    // with a palette fitted to each frame, when the output stops.
    const QString gif = basePath + QStringLiteral(".gif");
    qDebug() << "Output file path (GIF):" << gif;
    OBSDataAutoRelease s = obs_data_create();
    obs_data_set_string(s, "url", gifconverter::intermediatePath(gif).toUtf8().constData());
    obs_data_set_string(s, "format_name", "matroska");
    obs_data_set_string(s, "format_mime_type", "video/x-matroska");
    obs_data_set_string(s, "muxer_settings", muxerSettings("matroska"));
    obs_data_set_int(s, "gop_size", fps * 10);
    obs_data_set_bool(s, "video", true);
    obs_data_set_int(s, "video_bitrate", bitRate * 1024);
    obs_data_set_string(s, "video_encoder", "utvideo");
    obs_data_set_int(s, "scale_width", w);
    obs_data_set_int(s, "scale_height", h);
    obs_data_set_bool(s, "audio", false);
    // Matroska always gets a sound track from ffmpeg_output; the GIF leaves it out.
    obs_data_set_string(s, "audio_encoder", "pcm_s16le");
    return s;
}

OBSDataAutoRelease makeMP3Settings(const QString &basePath)
{
    return pictureAudioSettings(basePath, "Output file path (MP3):", "mp3", "audio/mpeg", kMp3);
}

OBSDataAutoRelease makeAACSettings(const QString &basePath)
{
    OBSDataAutoRelease s = containerSettings(basePath, "Output file path (AAC):", "aac", "audio/aac");
    obs_data_set_bool(s, "video", false);
    obs_data_set_string(s, "video_encoder", "none");
    setAudio(s, kAac);
    return s;
}

OBSDataAutoRelease makeFLACSettings(const QString &basePath)
{
    return pictureAudioSettings(basePath, "Output file path (FLAC):", "flac", "audio/flac", kFlac);
}

int effectiveFormat(int format)
{
    return format >= options::MP4 && format <= options::FLAC ? format : options::MP4;
}

uint32_t evenSize(uint32_t size)
{
    return size % 2 ? size + 1 : size;
}

OBSDataAutoRelease makeSettings(int format, const QString &basePath, uint32_t srcWidth, uint32_t srcHeight,
                                uint32_t fps, uint32_t bitRate)
{
    const uint32_t w = evenSize(srcWidth);
    const uint32_t h = evenSize(srcHeight);
    switch (effectiveFormat(format)) {
    case options::AVI:
        return makeAVISettings(basePath, fps, bitRate, w, h);
    case options::FLV:
        return makeFLVSettings(basePath, fps, bitRate, w, h);
    case options::GIF:
        return makeGIFSettings(basePath, fps, bitRate, w, h);
    case options::MP3:
        return makeMP3Settings(basePath);
    case options::AAC:
        return makeAACSettings(basePath);
    case options::FLAC:
        return makeFLACSettings(basePath);
    default:
        return makeMP4Settings(basePath, fps, bitRate, w, h);
    }
}

} // namespace outputsettings
