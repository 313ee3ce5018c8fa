#include "flaclength.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>

#include <array>

namespace flaclength {

namespace {

// Total samples from the packets' durations (the FLAC parser times each frame).
qint64 countSamples(const QString &path, QString *error)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        *error = QStringLiteral("cannot open %1").arg(path);
        return -1;
    }
    qint64 samples = -1;
    const int stream = in && avformat_find_stream_info(in, nullptr) >= 0
                           ? av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0) {
        const AVRational perSample{1, in->streams[stream]->codecpar->sample_rate};
        AVPacket *packet = av_packet_alloc();
        qint64 duration = 0;
        while (av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == stream)
                duration += packet->duration;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        samples = av_rescale_q(duration, in->streams[stream]->time_base, perSample);
    } else {
        *error = QStringLiteral("%1 has no FLAC stream").arg(path);
    }
    avformat_close_input(&in);
    return samples;
}

} // namespace

QString write(const QString &path)
{
    QString error;
    const qint64 samples = countSamples(path, &error);
    if (samples < 0)
        return error;

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // "fLaC", then the STREAMINFO block: a 4-byte header and 34 bytes of data;
    // the total sample count is the low 36 bits of data bytes 13 to 17.
    std::array<char, 8 + 34> head{};
    if (file.read(head.data(), qint64(head.size())) != qint64(head.size()) || QByteArray(head.data(), 4) != "fLaC"
        || (head[4] & 0x7F) != 0)
        return QStringLiteral("%1 does not start with a FLAC STREAMINFO block").arg(path);
    char *count = head.data() + 8 + 13;
    count[0] = char((count[0] & 0xF0) | ((samples >> 32) & 0x0F));
    for (int i = 1; i <= 4; ++i)
        count[i] = char((samples >> (8 * (4 - i))) & 0xFF);
    if (!file.seek(8 + 13) || file.write(count, 5) != 5 || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace flaclength
