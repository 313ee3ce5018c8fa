#include "remux.h"

#include "avhandles.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDebug>
#include <QFile>

#include <memory>
#include <vector>

namespace remux {

namespace {


av::Input openInput(const QString &path, QString *error)
{
    AVFormatContext *in = nullptr;
    int r = avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (r < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, av::errorText(r));
        return nullptr;
    }
    av::Input input(in);
    if ((r = avformat_find_stream_info(in, nullptr)) < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, av::errorText(r));
        return nullptr;
    }
    return input;
}

bool isMedia(const AVStream *stream)
{
    const AVMediaType type = stream->codecpar->codec_type;
    return type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
}

} // namespace

QString copy(const QString &inputPath, const QString &outputPath, const char *muxerName, bool dropTail)
{
    QString error;
    av::Input input = openInput(inputPath, &error);
    if (!input)
        return error;

    AVFormatContext *out = nullptr;
    int r = avformat_alloc_output_context2(&out, nullptr, muxerName, QFile::encodeName(outputPath).constData());
    if (r < 0 || !out)
        return QStringLiteral("cannot create %1: %2").arg(outputPath, av::errorText(r));
    av::Output output(out);

    std::vector<int> mapped(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream *in = input->streams[i];
        if (!isMedia(in))
            continue;
        AVStream *stream = avformat_new_stream(out, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, in->codecpar) < 0)
            return QStringLiteral("cannot copy the streams of %1").arg(inputPath);
        stream->codecpar->codec_tag = 0; // the muxer picks its own tag
        stream->time_base = in->time_base;
        stream->disposition = in->disposition;
        mapped[i] = stream->index;
    }
    if (out->nb_streams == 0)
        return QStringLiteral("%1 holds no picture and no sound").arg(inputPath);
    if ((r = avio_open(&out->pb, QFile::encodeName(outputPath).constData(), AVIO_FLAG_WRITE)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(outputPath, av::errorText(r));
    if ((r = avformat_write_header(out, nullptr)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(outputPath, av::errorText(r));

    // With dropTail each stream's packet is held back until the next one comes,
    // so the last one is never written; an attached picture is written at once.
    std::vector<av::Packet> held(input->nb_streams);
    av::Packet packet(av_packet_alloc());
    auto write = [&](AVPacket *p) {
        const unsigned from = unsigned(p->stream_index);
        p->stream_index = mapped[from];
        av_packet_rescale_ts(p, input->streams[from]->time_base, out->streams[p->stream_index]->time_base);
        p->pos = -1;
        return av_interleaved_write_frame(out, p);
    };
    for (;;) {
        r = av_read_frame(input.get(), packet.get());
        if (r < 0)
            break; // the end, or the point where a cut-off file stops making sense
        const auto index = unsigned(packet->stream_index);
        if (index >= mapped.size() || mapped[index] < 0 || (dropTail && (packet->flags & AV_PKT_FLAG_CORRUPT))) {
            av_packet_unref(packet.get());
            continue;
        }
        if (!dropTail || (input->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            r = write(packet.get());
        } else {
            std::swap(held[index], packet);
            r = packet ? write(packet.get()) : 0;
            if (!packet)
                packet.reset(av_packet_alloc());
        }
        av_packet_unref(packet.get());
        if (r < 0)
            return QStringLiteral("cannot write %1: %2").arg(outputPath, av::errorText(r));
    }
    if ((r = av_write_trailer(out)) < 0 || (r = out->pb->error) < 0)
        return QStringLiteral("cannot finish %1: %2").arg(outputPath, av::errorText(r));
    if ((r = avio_closep(&out->pb)) < 0)
        return QStringLiteral("cannot finish %1: %2").arg(outputPath, av::errorText(r));
    return {};
}

QString keepWholeFragments(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    const qint64 size = file.size();
    qint64 pos = 0;
    qint64 whole = 0; // the end of the last box that belongs to a whole part of the file
    bool fragmented = false;
    bool inFragment = false; // a moof read, its mdat not yet
    while (pos + 8 <= size) {
        if (!file.seek(pos))
            return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        const auto byte = [&](int i) { return quint64(quint8(header.at(i))); };
        quint64 length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const QByteArray type = header.mid(4, 4);
        if (length == 1) { // a 64-bit size follows the type
            if (header.size() < 16)
                break;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = length << 8 | byte(i);
        }
        fragmented |= type == "moof";
        // 0 means "to the end of the file", which a cut file cannot be trusted with.
        if (length < 8 || length > quint64(size - pos))
            break;
        pos += qint64(length);
        if (type == "moof") {
            inFragment = true;
        } else if (type == "mdat" || !inFragment) {
            inFragment = false;
            whole = pos;
        }
    }
    if (!fragmented || whole == size)
        return {};
    qInfo() << "Dropping the last" << size - whole << "bytes of" << path << "(a fragment cut off)";
    if (!file.resize(whole))
        return QStringLiteral("cannot shorten %1: %2").arg(path, file.errorString());
    return {};
}

double playableSeconds(const QString &path)
{
    QString error;
    av::Input input = openInput(path, &error);
    if (!input)
        return -1;
    std::vector<int64_t> end(input->nb_streams, 0);
    av::Packet packet(av_packet_alloc());
    bool any = false;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const auto index = unsigned(packet->stream_index);
        const AVStream *stream = input->streams[index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (isMedia(stream) && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && ts != AV_NOPTS_VALUE
            && !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
            const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            end[index] = std::max(end[index], ts - start + packet->duration);
            any = true;
        }
        av_packet_unref(packet.get());
    }
    if (!any)
        return 0;
    double seconds = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        seconds = std::max(seconds, double(end[i]) * av_q2d(input->streams[i]->time_base));
    return seconds;
}

} // namespace remux
