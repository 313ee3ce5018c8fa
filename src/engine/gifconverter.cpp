#include "gifconverter.h"

#include "avhandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <memory>

namespace gifconverter {

namespace {

struct CodecCloser
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct GraphCloser
{
    void operator()(AVFilterGraph *g) const { avfilter_graph_free(&g); }
};
struct FrameCloser
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct InOutCloser
{
    void operator()(AVFilterInOut *io) const { avfilter_inout_free(&io); }
};

class Converter
{
public:
    QString run(const QString &inputPath, const QString &outputPath);
    Progress progress;

private:
    QString openInput(const QString &path);
    QString buildGraph();
    QString openOutput(const QString &path);
    QString filterAndEncode(AVFrame *frame); // null frame: flush
    QString encode(AVFrame *frame);          // null frame: flush

    av::Input input;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    std::unique_ptr<AVFilterGraph, GraphCloser> graph;
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    av::Output output;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder;
    std::unique_ptr<AVFrame, FrameCloser> filtered{av_frame_alloc()};
    av::Packet packet{av_packet_alloc()};
    QString outputPathPending; // opened once the filters know the frame size
    int videoStream = -1;
    bool headerWritten = false;
    int framesDone = 0;
    int framesTotal = 0;
};

QString Converter::openInput(const QString &path)
{
    AVFormatContext *in = nullptr;
    int r = avformat_open_input(&in, path.toUtf8().constData(), nullptr, nullptr);
    if (r < 0)
        return QStringLiteral("cannot open %1: %2").arg(path, av::errorText(r));
    input.reset(in);
    if ((r = avformat_find_stream_info(in, nullptr)) < 0)
        return QStringLiteral("cannot read %1: %2").arg(path, av::errorText(r));
    const AVCodec *codec = nullptr;
    videoStream = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (videoStream < 0 || !codec)
        return QStringLiteral("%1 has no video").arg(path);
    decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), in->streams[videoStream]->codecpar);
    decoder->pkt_timebase = in->streams[videoStream]->time_base;
    if ((r = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return QStringLiteral("cannot decode %1: %2").arg(path, av::errorText(r));
    return {};
}

QString Converter::buildGraph()
{
    graph.reset(avfilter_graph_alloc());
    const AVRational tb = input->streams[videoStream]->time_base;
    const AVRational sar = decoder->sample_aspect_ratio.num ? decoder->sample_aspect_ratio : AVRational{1, 1};
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                .arg(decoder->width)
                                .arg(decoder->height)
                                .arg(int(decoder->pix_fmt))
                                .arg(tb.num)
                                .arg(tb.den)
                                .arg(sar.num)
                                .arg(sar.den)
                                .toLatin1();
    int r = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                         graph.get());
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph.get());
    if (r < 0)
        return QStringLiteral("cannot set up the palette filters: %1").arg(av::errorText(r));
    const AVPixelFormat pal8 = AV_PIX_FMT_PAL8;
    av_opt_set_bin(sink, "pix_fmts", reinterpret_cast<const uint8_t *>(&pal8), sizeof(pal8), AV_OPT_SEARCH_CHILDREN);

    std::unique_ptr<AVFilterInOut, InOutCloser> outputs(avfilter_inout_alloc());
    std::unique_ptr<AVFilterInOut, InOutCloser> inputs(avfilter_inout_alloc());
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    AVFilterInOut *in = inputs.release();
    AVFilterInOut *out = outputs.release();
    // The engine writes BT.709 full-range YUV: converted to RGB with that
    // matrix (the filters' automatic conversion would assume BT.601 limited),
    // then one palette per frame, made from that frame's own colours.
    const char *matrix = decoder->colorspace == AVCOL_SPC_BT709 ? "bt709" : "bt601";
    const char *range = decoder->color_range == AVCOL_RANGE_JPEG ? "full" : "limited";
    const QByteArray description = QStringLiteral("scale=in_color_matrix=%1:in_range=%2,format=rgb24,split[a][b];"
                                                  "[a]palettegen=stats_mode=single[p];"
                                                  "[b][p]paletteuse=new=1:dither=sierra2_4a")
                                       .arg(QLatin1String(matrix), QLatin1String(range))
                                       .toLatin1();
    r = avfilter_graph_parse_ptr(graph.get(), description.constData(), &in, &out, nullptr);
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    if (r >= 0)
        r = avfilter_graph_config(graph.get(), nullptr);
    if (r < 0)
        return QStringLiteral("cannot set up the palette filters: %1").arg(av::errorText(r));
    return {};
}

QString Converter::openOutput(const QString &path)
{
    AVFormatContext *out = nullptr;
    int r = avformat_alloc_output_context2(&out, nullptr, "gif", path.toUtf8().constData());
    if (r < 0 || !out)
        return QStringLiteral("cannot create %1: %2").arg(path, av::errorText(r));
    output.reset(out);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    AVStream *stream = codec ? avformat_new_stream(out, nullptr) : nullptr;
    if (!stream)
        return QStringLiteral("no GIF encoder");
    encoder.reset(avcodec_alloc_context3(codec));
    encoder->width = av_buffersink_get_w(sink);
    encoder->height = av_buffersink_get_h(sink);
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = av_buffersink_get_time_base(sink);
    encoder->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
    if ((r = avcodec_open2(encoder.get(), codec, nullptr)) < 0)
        return QStringLiteral("cannot start the GIF encoder: %1").arg(av::errorText(r));
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    stream->time_base = encoder->time_base;
    if ((r = avio_open(&out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, av::errorText(r));
    if ((r = avformat_write_header(out, nullptr)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, av::errorText(r));
    headerWritten = true;
    return {};
}

QString Converter::encode(AVFrame *frame)
{
    int r = avcodec_send_frame(encoder.get(), frame);
    while (r >= 0) {
        r = avcodec_receive_packet(encoder.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return {};
        if (r < 0)
            break;
        packet->stream_index = 0;
        av_packet_rescale_ts(packet.get(), encoder->time_base, output->streams[0]->time_base);
        r = av_interleaved_write_frame(output.get(), packet.get());
    }
    return r < 0 && r != AVERROR_EOF ? QStringLiteral("cannot write the GIF: %1").arg(av::errorText(r)) : QString();
}

QString Converter::filterAndEncode(AVFrame *frame)
{
    int r = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
    if (r < 0)
        return QStringLiteral("palette filters: %1").arg(av::errorText(r));
    for (;;) {
        r = av_buffersink_get_frame(sink, filtered.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0)
            return QStringLiteral("palette filters: %1").arg(av::errorText(r));
        if (!encoder) {
            const QString error = openOutput(outputPathPending);
            if (!error.isEmpty())
                return error;
        }
        const QString error = encode(filtered.get());
        av_frame_unref(filtered.get());
        if (!error.isEmpty())
            return error;
        if (progress)
            progress(++framesDone, framesTotal);
    }
    return frame ? QString() : (encoder ? encode(nullptr) : QString());
}

QString Converter::run(const QString &inputPath, const QString &outputPath)
{
    outputPathPending = outputPath;
    QString error = openInput(inputPath);
    if (error.isEmpty())
        error = buildGraph();
    if (error.isEmpty()) {
        const AVStream *stream = input->streams[videoStream];
        const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
        if (input->duration > 0 && rate.num > 0)
            framesTotal = int(double(input->duration) / AV_TIME_BASE * av_q2d(rate) + 0.5);
    }
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    while (error.isEmpty()) {
        const int r = av_read_frame(input.get(), packet.get());
        if (r < 0)
            break; // the end, or a recording cut short: what could be read is converted
        if (packet->stream_index == videoStream && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            while (error.isEmpty() && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                frame->pts = frame->best_effort_timestamp;
                error = filterAndEncode(frame.get());
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(packet.get());
    }
    if (error.isEmpty()) {
        avcodec_send_packet(decoder.get(), nullptr);
        while (error.isEmpty() && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            frame->pts = frame->best_effort_timestamp;
            error = filterAndEncode(frame.get());
            av_frame_unref(frame.get());
        }
    }
    if (error.isEmpty())
        error = filterAndEncode(nullptr);
    if (error.isEmpty() && !headerWritten)
        error = QStringLiteral("%1 holds no picture").arg(inputPath);
    if (headerWritten) {
        const int r = av_write_trailer(output.get());
        if (error.isEmpty() && r < 0)
            error = QStringLiteral("cannot finish the GIF: %1").arg(av::errorText(r));
    }
    return error;
}

} // namespace

QString intermediatePath(const QString &gifPath)
{
    return gifPath + QStringLiteral(".part.mkv");
}

QString convert(const QString &intermediate, const QString &gifPath, const Progress &progress)
{
    Converter converter;
    converter.progress = progress;
    return converter.run(intermediate, gifPath);
}

} // namespace gifconverter
