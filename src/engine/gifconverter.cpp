#include "gifconverter.h"

#include "avhandles.h"
#include <QDebug>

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

// A frame on its way through a mapper; after the mapper's stage it may be a
// packet instead.
struct Item
{
    Frame frame;
    av::Packet packet;
    bool primer = false; // only sets the stage up for the frame after it; never handed out
};

// Puts frames through a filter graph (and a stage after it) on a thread of its
// own; they come out in the order they went in.
class Mapper
{
public:
    // Runs on the mapper's thread after the filters, in order.
    using Stage = std::function<QString(Item &, const AVFilterContext *sink)>;

    ~Mapper() { finish(); }
    // palette: the palette input's one frame; null for a graph without one.
    QString start(const Picture &picture, const QByteArray &description, const AVFrame *palette, Stage stage,
                  size_t ahead);
    void add(Item item); // an item without a frame: the end
    // The next item, waiting for it; an empty one at the end or after an error.
    Item take();
    QString error() const;
    const Graph &filters() const { return graph; }
    void finish();

private:
    void run();

    Graph graph;
    Stage stage;
    size_t ahead = 3;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> in, out;
    bool inEnded = false;
    bool outEnded = false;
    bool abandoned = false; // nobody takes from out any more
    QString failure;
};

QString Mapper::start(const Picture &picture, const QByteArray &description, const AVFrame *palette, Stage stage_,
                      size_t ahead_)
{
    stage = std::move(stage_);
    ahead = ahead_;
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

void Mapper::add(Item item)
{
    {
        // A few frames ahead, no more: they are large.
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return in.size() < ahead || outEnded; });
        if (item.frame)
            in.push_back(std::move(item));
        else
            inEnded = true;
    }
    changed.notify_all();
}

Item Mapper::take()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return !out.empty() || outEnded; });
    if (out.empty())
        return {};
    Item item = std::move(out.front());
    out.pop_front();
    lock.unlock();
    changed.notify_all();
    return item;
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
    {
        // Nobody takes what is left: let the thread end.
        const std::lock_guard lock(mutex);
        abandoned = true;
        inEnded = true;
        in.clear();
        out.clear();
    }
    changed.notify_all();
    thread.join();
}

void Mapper::run()
{
    const auto fail = [this](const QString &why) {
        const std::lock_guard lock(mutex);
        failure = why;
        outEnded = true;
        changed.notify_all();
    };
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !in.empty() || inEnded; });
            if (!in.empty()) {
                item = std::move(in.front());
                in.pop_front();
            }
        }
        changed.notify_all();
        const bool end = !item.frame;
        int r = av_buffersrc_add_frame(graph.source, item.frame.get()); // null: the end
        while (r >= 0) {
            Item mapped;
            mapped.primer = item.primer;
            mapped.frame.reset(av_frame_alloc());
            r = av_buffersink_get_frame(graph.sink, mapped.frame.get());
            if (r < 0)
                break;
            if (stage) {
                if (const QString e = stage(mapped, graph.sink); !e.isEmpty())
                    return fail(e);
            }
            if (!mapped.primer) {
                // Held back while the taker is behind: mapped frames are larger still.
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return out.size() < ahead || abandoned; });
                out.push_back(std::move(mapped));
                changed.notify_all();
            }
        }
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            return fail(QStringLiteral("palette filters: %1").arg(av::errorText(r)));
        if (end) {
            const std::lock_guard lock(mutex);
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
    // Decodes every frame, puts each through description and stage on several
    // threads and hands the results to use on one more thread, in their order.
    // The frames are dealt out in runs of chunk; with primed, each run but the
    // first comes after the frame before it, as a primer for the stage.
    using Use = std::function<QString(Item, const AVFilterContext *sink)>;
    using MakeStage = std::function<Mapper::Stage()>;
    QString mapAll(const QByteArray &description, const AVFrame *palette, int chunk, bool primed,
                   const MakeStage &makeStage, const Use &use);
    QString makePalette(Frame *palette);
    QString openOutput(const QString &path, const AVFilterContext *sink);
    QString write(AVPacket *packet);

    av::Input input;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder;
    av::Output output;
    std::unique_ptr<AVCodecContext, CodecCloser> encoder; // its settings name the stream
    av::Packet packet{av_packet_alloc()}; // read on the decoding thread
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
    decoder->thread_count = 0; // as many as it can use: decoding feeds several threads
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

QString Converter::mapAll(const QByteArray &description, const AVFrame *palette, int chunk, bool primed,
                          const MakeStage &makeStage, const Use &use)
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
        const QString e = mappers.back()->start(in, description, palette, makeStage ? makeStage() : Mapper::Stage(),
                                                size_t(chunk) + 2);
        if (!e.isEmpty())
            return e;
    }
    const auto mapperOf = [&](qint64 frame) -> Mapper & { return *mappers[size_t(frame / chunk % count)]; };
    std::atomic<bool> usingFailed{false};
    QString usingError;
    qint64 dealt = 0, taken = 0;
    std::thread using_([&] {
        for (;; ++taken) {
            Mapper &mapper = mapperOf(taken);
            Item item = mapper.take();
            if (!item.frame && !item.packet) {
                usingError = mapper.error();
                break;
            }
            if (!(usingError = use(std::move(item), mapper.filters().sink)).isEmpty())
                break;
        }
        usingFailed = !usingError.isEmpty();
    });
    Frame previous;
    QString error = decodeAll([&](Frame frame) -> QString {
        if (usingFailed)
            return QStringLiteral("stopped");
        Mapper &mapper = mapperOf(dealt);
        if (primed && previous && dealt % chunk == 0) {
            Item primer;
            primer.frame = std::move(previous);
            primer.primer = true;
            mapper.add(std::move(primer));
        }
        if (primed)
            previous.reset(av_frame_clone(frame.get()));
        Item item;
        item.frame = std::move(frame);
        mapper.add(std::move(item));
        ++dealt;
        return {};
    });
    for (auto &mapper : mappers)
        mapper->add({});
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
    // RGB as the recipe makes it, then packed as the palette filter takes it.
    QString error = mapAll(conversion + ",format=rgb24,format=bgra", nullptr, 1, false, {},
                           [&](Item item, const AVFilterContext *sink) {
        const Frame &frame = item.frame;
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
        int r = av_buffersrc_add_frame(graph.source, frame.get());
        // Pulling makes the graph count the frame now instead of queueing it.
        Frame none(av_frame_alloc());
        if (r >= 0)
            r = av_buffersink_get_frame(graph.sink, none.get());
        return r < 0 && r != AVERROR(EAGAIN) ? QStringLiteral("palette filters: %1").arg(av::errorText(r)) : QString();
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

// A GIF encoder for the frames that the sink gives.
std::unique_ptr<AVCodecContext, CodecCloser> gifEncoder(const AVFilterContext *sink, QString *error)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) {
        *error = QStringLiteral("no GIF encoder");
        return nullptr;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> encoder(avcodec_alloc_context3(codec));
    encoder->width = av_buffersink_get_w(sink);
    encoder->height = av_buffersink_get_h(sink);
    encoder->pix_fmt = AV_PIX_FMT_PAL8;
    encoder->time_base = av_buffersink_get_time_base(sink);
    encoder->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
    if (const int r = avcodec_open2(encoder.get(), codec, nullptr); r < 0) {
        *error = QStringLiteral("cannot start the GIF encoder: %1").arg(av::errorText(r));
        return nullptr;
    }
    return encoder;
}

QString Converter::openOutput(const QString &path, const AVFilterContext *sink)
{
    AVFormatContext *out = nullptr;
    int r = avformat_alloc_output_context2(&out, nullptr, "gif", path.toUtf8().constData());
    if (r < 0 || !out)
        return QStringLiteral("cannot create %1: %2").arg(path, av::errorText(r));
    output.reset(out);
    AVStream *stream = avformat_new_stream(out, nullptr);
    QString error;
    if (stream)
        encoder = gifEncoder(sink, &error);
    if (!stream || !encoder)
        return error.isEmpty() ? QStringLiteral("cannot create %1").arg(path) : error;
    avcodec_parameters_from_context(stream->codecpar, encoder.get());
    stream->time_base = encoder->time_base;
    if ((r = avio_open(&out->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, av::errorText(r));
    if ((r = avformat_write_header(out, nullptr)) < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, av::errorText(r));
    headerWritten = true;
    return {};
}

QString Converter::write(AVPacket *p)
{
    p->stream_index = 0;
    av_packet_rescale_ts(p, encoder->time_base, output->streams[0]->time_base);
    const int r = av_interleaved_write_frame(output.get(), p);
    return r < 0 ? QStringLiteral("cannot write the GIF: %1").arg(av::errorText(r)) : QString();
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
    // work and needs nothing of the frames before. The encoding needs the
    // frame before (it writes only what changed): each mapper encodes runs of
    // frames with an encoder of its own, given the frame before the run first,
    // so that every frame is written as one encoder would write it.
    constexpr int kRun = 8;
    int done = 0;
    const auto makeStage = [] {
        auto runEncoder = std::make_shared<std::unique_ptr<AVCodecContext, CodecCloser>>();
        return [runEncoder](Item &item, const AVFilterContext *sink) -> QString {
            QString why;
            if (!*runEncoder && !(*runEncoder = gifEncoder(sink, &why)))
                return why;
            item.packet.reset(av_packet_alloc());
            int r = avcodec_send_frame(runEncoder->get(), item.frame.get());
            if (r >= 0)
                r = avcodec_receive_packet(runEncoder->get(), item.packet.get());
            item.frame.reset();
            return r < 0 ? QStringLiteral("cannot encode the GIF: %1").arg(av::errorText(r)) : QString();
        };
    };
    error = mapAll(conversion + ",format=rgb24[rgb];[rgb][palette]paletteuse", palette.get(), kRun, true, makeStage,
                   [&](Item item, const AVFilterContext *sink) {
                       if (!output) {
                           if (const QString e = openOutput(outputPath, sink); !e.isEmpty())
                               return e;
                       }
                       const QString e = write(item.packet.get());
                       if (e.isEmpty() && progress)
                           progress(++done, framesTotal);
                       return e;
                   });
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
