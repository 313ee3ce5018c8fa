#include "gifconverter.h"

#include "avhandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// What a filter graph is given.
struct Picture
{
    int width = 0;
    int height = 0;
    int format = 0; // AVPixelFormat
    AVRational timeBase{1, 1};
    AVRational aspect{1, 1};
};

// Runs a filter graph from "in" (and "palette" when it has one) to "out",
// which gives PAL8 frames when pal8 is set.
struct Graph
{
    std::unique_ptr<AVFilterGraph, GraphCloser> graph;
    AVFilterContext *source = nullptr;
    AVFilterContext *palette = nullptr;
    AVFilterContext *sink = nullptr;

    QString build(const Picture &in, const QByteArray &description, bool withPalette);
};

QString Graph::build(const Picture &in, const QByteArray &description, bool withPalette)
{
    graph.reset(avfilter_graph_alloc());
    // One thread each: the conversion runs several graphs side by side.
    graph->nb_threads = 1;
    const AVRational tb = in.timeBase;
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                .arg(in.width)
                                .arg(in.height)
                                .arg(in.format)
                                .arg(tb.num)
                                .arg(tb.den)
                                .arg(in.aspect.num)
                                .arg(in.aspect.den)
                                .toLatin1();
    int r = avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.constData(), nullptr,
                                         graph.get());
    if (r >= 0 && withPalette)
        r = avfilter_graph_create_filter(&palette, avfilter_get_by_name("buffer"), "palette",
                                         QStringLiteral("video_size=16x16:pix_fmt=%1:time_base=%2/%3")
                                             .arg(int(AV_PIX_FMT_RGB32))
                                             .arg(tb.num)
                                             .arg(tb.den)
                                             .toLatin1()
                                             .constData(),
                                         nullptr, graph.get());
    if (r >= 0)
        r = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph.get());
    if (r < 0)
        return QStringLiteral("cannot set up the palette filters: %1").arg(av::errorText(r));

    AVFilterInOut *inputs = avfilter_inout_alloc();
    AVFilterInOut *outputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    if (withPalette) {
        outputs->next = avfilter_inout_alloc();
        outputs->next->name = av_strdup("palette");
        outputs->next->filter_ctx = palette;
    }
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    r = avfilter_graph_parse_ptr(graph.get(), description.constData(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (r >= 0)
        r = avfilter_graph_config(graph.get(), nullptr);
    if (r < 0)
        return QStringLiteral("cannot set up the palette filters: %1").arg(av::errorText(r));
    return {};
}

using Frame = std::unique_ptr<AVFrame, FrameCloser>;

// Maps frames onto the palette on a thread of its own; frames come out in the
// order they went in.
class Mapper
{
public:
    ~Mapper() { finish(); }
    // palette: the palette input's one frame; null for a graph without one.
    QString start(const Picture &picture, const QByteArray &description, const AVFrame *palette);
    void add(Frame frame); // null: the end
    // The next mapped frame, waiting for it; null at the end or after an error.
    Frame take();
    QString error() const;
    const Graph &filters() const { return graph; }
    void finish();

private:
    void run();

    Graph graph;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Frame> in, out;
    bool inEnded = false;
    bool outEnded = false;
    QString failure;
};

QString Mapper::start(const Picture &picture, const QByteArray &description, const AVFrame *palette)
{
    if (const QString e = graph.build(picture, description, palette != nullptr); !e.isEmpty())
        return e;
    if (palette) {
        // One palette for every frame: given once, then the input ends, which
        // makes the filter keep it for the rest.
        Frame copy(av_frame_clone(palette));
        int r = copy ? av_buffersrc_add_frame(graph.palette, copy.get()) : AVERROR(ENOMEM);
        if (r >= 0)
            r = av_buffersrc_add_frame(graph.palette, nullptr);
        if (r < 0)
            return QStringLiteral("palette filters: %1").arg(av::errorText(r));
    }
    thread = std::thread([this] { run(); });
    return {};
}

void Mapper::add(Frame frame)
{
    {
        // A few frames ahead, no more: they are large.
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return in.size() < 3 || outEnded; });
        if (frame)
            in.push_back(std::move(frame));
        else
            inEnded = true;
    }
    changed.notify_all();
}

Frame Mapper::take()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !out.empty() || outEnded; });
    if (out.empty())
        return nullptr;
    Frame frame = std::move(out.front());
    out.pop_front();
    return frame;
}

QString Mapper::error() const
{
    const std::lock_guard lock(mutex);
    return failure;
}

void Mapper::finish()
{
    if (!thread.joinable())
        return;
    add(nullptr);
    {
        // Nobody takes what is left: let the thread end.
        const std::lock_guard lock(mutex);
        out.clear();
    }
    thread.join();
}

void Mapper::run()
{
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !in.empty() || inEnded; });
            if (!in.empty()) {
                frame = std::move(in.front());
                in.pop_front();
            }
        }
        changed.notify_all();
        int r = av_buffersrc_add_frame(graph.source, frame.get()); // null: the end
        while (r >= 0) {
            Frame mapped(av_frame_alloc());
            r = av_buffersink_get_frame(graph.sink, mapped.get());
            if (r >= 0) {
                const std::lock_guard lock(mutex);
                out.push_back(std::move(mapped));
                changed.notify_all();
            }
        }
        if ((r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) || !frame) {
            const std::lock_guard lock(mutex);
            if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
                failure = QStringLiteral("palette filters: %1").arg(av::errorText(r));
            outEnded = true;
            changed.notify_all();
            return;
        }
    }
}

class Converter
{
public:
    QString run(const QString &inputPath, const QString &outputPath);
    Progress progress;

private:
    QString openInput(const QString &path);
    // Decodes every frame of the input from its start, handing each to use.
    QString decodeAll(const std::function<QString(Frame)> &use);
    // Decodes every frame, puts each through description on several threads
    // (frames dealt out in turn) and hands the results to use on one more
    // thread, in their order.
    using Use = std::function<QString(Frame, const AVFilterContext *sink)>;
    QString mapAll(const QByteArray &description, const AVFrame *palette, const Use &use);
    QString makePalette(Frame *palette);
    QString openOutput(const QString &path, const AVFilterContext *sink);
    QString encode(AVFrame *frame); // null frame: flush

    av::Input input;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    av::Output output;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder;
    av::Packet packet{av_packet_alloc()};  // read on the decoding thread
    av::Packet encoded{av_packet_alloc()}; // written on the encoding thread
    int videoStream = -1;
    bool headerWritten = false;
    int framesTotal = 0;
    QByteArray conversion; // YUV to RGB with the matrix and range the engine wrote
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
    // The engine writes BT.709 YUV: converted to RGB with that matrix (the
    // filters' automatic conversion would assume BT.601 limited).
    const char *matrix = decoder->colorspace == AVCOL_SPC_BT709 ? "bt709" : "bt601";
    const char *range = decoder->color_range == AVCOL_RANGE_JPEG ? "full" : "limited";
    conversion = QStringLiteral("scale=in_color_matrix=%1:in_range=%2").arg(QLatin1String(matrix), QLatin1String(range)).toLatin1();
    return {};
}

QString Converter::decodeAll(const std::function<QString(Frame)> &use)
{
    int r = av_seek_frame(input.get(), videoStream, std::numeric_limits<int64_t>::min(), AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        return QStringLiteral("cannot read the recording again: %1").arg(av::errorText(r));
    avcodec_flush_buffers(decoder.get());
    QString error;
    const auto drain = [&] {
        for (;;) {
            Frame frame(av_frame_alloc());
            if (avcodec_receive_frame(decoder.get(), frame.get()) < 0)
                return;
            frame->pts = frame->best_effort_timestamp;
            if (!(error = use(std::move(frame))).isEmpty())
                return;
        }
    };
    while (error.isEmpty()) {
        if (av_read_frame(input.get(), packet.get()) < 0)
            break; // the end, or a recording cut short: what could be read is converted
        if (packet->stream_index == videoStream && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (error.isEmpty()) {
        avcodec_send_packet(decoder.get(), nullptr);
        drain();
    }
    return error;
}

QString Converter::mapAll(const QByteArray &description, const AVFrame *palette, const Use &use)
{
    Picture in;
    in.width = decoder->width;
    in.height = decoder->height;
    in.format = decoder->pix_fmt;
    in.timeBase = input->streams[videoStream]->time_base;
    if (decoder->sample_aspect_ratio.num)
        in.aspect = decoder->sample_aspect_ratio;
    const int count = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    std::vector<std::unique_ptr<Mapper>> mappers;
    for (int i = 0; i < count; ++i) {
        mappers.push_back(std::make_unique<Mapper>());
        if (const QString e = mappers.back()->start(in, description, palette); !e.isEmpty())
            return e;
    }
    std::atomic<bool> usingFailed{false};
    QString usingError;
    qint64 dealt = 0, taken = 0;
    std::thread using_([&] {
        for (;; ++taken) {
            Mapper &mapper = *mappers[size_t(taken % count)];
            Frame mapped = mapper.take();
            if (!mapped) {
                usingError = mapper.error();
                break;
            }
            if (!(usingError = use(std::move(mapped), mapper.filters().sink)).isEmpty())
                break;
        }
        usingFailed = !usingError.isEmpty();
    });
    QString error = decodeAll([&](Frame frame) -> QString {
        if (usingFailed)
            return QStringLiteral("stopped");
        mappers[size_t(dealt++ % count)]->add(std::move(frame));
        return {};
    });
    for (auto &mapper : mappers)
        mapper->add(nullptr);
    using_.join();
    for (auto &mapper : mappers)
        mapper->finish();
    if (!usingError.isEmpty())
        return usingError;
    if (error.isEmpty() && taken != dealt)
        error = QStringLiteral("%1 of %2 frames were lost in the palette filters").arg(dealt - taken).arg(dealt);
    return error;
}

// One palette for the whole GIF, made as ffmpeg's two-pass recipe makes it
// (every frame, every pixel: screen pictures have few colours, and a palette
// from fewer pixels misses some and makes the GIF larger); the conversion to
// RGB, most of the work, runs on several threads.
QString Converter::makePalette(Frame *palette)
{
    Graph graph;
    int64_t first = 0;
    QString error = mapAll(conversion + ",format=rgb24", nullptr, [&](Frame frame, const AVFilterContext *sink) {
        if (!graph.graph) {
            Picture rgb;
            rgb.width = av_buffersink_get_w(sink);
            rgb.height = av_buffersink_get_h(sink);
            rgb.format = av_buffersink_get_format(sink);
            rgb.timeBase = av_buffersink_get_time_base(sink);
            rgb.aspect = av_buffersink_get_sample_aspect_ratio(sink);
            if (!rgb.aspect.num)
                rgb.aspect = AVRational{1, 1};
            if (const QString e = graph.build(rgb, "palettegen", false); !e.isEmpty())
                return e;
            first = frame->pts;
        }
        ++framesTotal;
        const int r = av_buffersrc_add_frame(graph.source, frame.get());
        return r < 0 ? QStringLiteral("palette filters: %1").arg(av::errorText(r)) : QString();
    });
    if (error.isEmpty() && !graph.graph)
        error = QStringLiteral("the recording holds no picture");
    if (!error.isEmpty())
        return error;
    int r = av_buffersrc_add_frame(graph.source, nullptr);
    while (r >= 0) {
        Frame frame(av_frame_alloc());
        r = av_buffersink_get_frame(graph.sink, frame.get());
        if (r >= 0)
            *palette = std::move(frame);
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
        return QStringLiteral("palette filters: %1").arg(av::errorText(r));
    if (!*palette)
        return QStringLiteral("no palette came out of the recording");
    (*palette)->pts = first; // it holds from the first frame on
    return {};
}

QString Converter::openOutput(const QString &path, const AVFilterContext *sink)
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
        r = avcodec_receive_packet(encoder.get(), encoded.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return {};
        if (r < 0)
            break;
        encoded->stream_index = 0;
        av_packet_rescale_ts(encoded.get(), encoder->time_base, output->streams[0]->time_base);
        r = av_interleaved_write_frame(output.get(), encoded.get());
    }
    return r < 0 && r != AVERROR_EOF ? QStringLiteral("cannot write the GIF: %1").arg(av::errorText(r)) : QString();
}

QString Converter::run(const QString &inputPath, const QString &outputPath)
{
    Frame palette;
    QString error = openInput(inputPath);
    if (error.isEmpty())
        error = makePalette(&palette);
    if (!error.isEmpty())
        return error;

    // Mapping a frame onto the palette (the dithering) is nearly all of the
    // work and needs nothing of the frames before; the encoder (whose
    // compression needs the frame before) takes the frames in their order.
    int done = 0;
    error = mapAll(conversion + ",format=rgb24[rgb];[rgb][palette]paletteuse", palette.get(),
                   [&](Frame mapped, const AVFilterContext *sink) {
                       if (!encoder) {
                           if (const QString e = openOutput(outputPath, sink); !e.isEmpty())
                               return e;
                       }
                       const QString e = encode(mapped.get());
                       if (e.isEmpty() && progress)
                           progress(++done, framesTotal);
                       return e;
                   });
    if (error.isEmpty() && encoder)
        error = encode(nullptr);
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
