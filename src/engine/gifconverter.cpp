#include "gifconverter.h"

#include "avhandles.h"
#include <QDebug>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>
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

// YUV to RGB with the matrix and range the engine wrote (the filters'
// automatic conversion would assume BT.601 limited).
QByteArray conversionFor(bool bt709, bool fullRange)
{
    return QByteArrayLiteral("scale=in_color_matrix=") + (bt709 ? "bt709" : "bt601") + ":in_range="
           + (fullRange ? "full" : "limited");
}

// Gives a frame to a graph with a palettegen at its end, and makes the graph
// count it now instead of queueing it.
QString countFrame(const Graph &stats, AVFrame *frame)
{
    int r = av_buffersrc_add_frame(stats.source, frame);
    Frame none(av_frame_alloc());
    if (r >= 0)
        r = av_buffersink_get_frame(stats.sink, none.get());
    return r < 0 && r != AVERROR(EAGAIN) ? QStringLiteral("palette filters: %1").arg(av::errorText(r)) : QString();
}

// What a filter graph's sink gives, as the input of the next graph.
Picture pictureOf(const AVFilterContext *sink)
{
    Picture p;
    p.width = av_buffersink_get_w(sink);
    p.height = av_buffersink_get_h(sink);
    p.format = av_buffersink_get_format(sink);
    p.timeBase = av_buffersink_get_time_base(sink);
    p.aspect = av_buffersink_get_sample_aspect_ratio(sink);
    if (!p.aspect.num)
        p.aspect = AVRational{1, 1};
    return p;
}

// The palette a palettegen graph holds once its input has ended.
QString takePalette(const Graph &stats, Frame *palette)
{
    int r = av_buffersrc_add_frame(stats.source, nullptr);
    while (r >= 0) {
        Frame frame(av_frame_alloc());
        r = av_buffersink_get_frame(stats.sink, frame.get());
        if (r >= 0)
            *palette = std::move(frame);
    }
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
        return QStringLiteral("palette filters: %1").arg(av::errorText(r));
    if (!*palette)
        return QStringLiteral("no palette came out of the recording");
    return {};
}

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
    Palette given; // made while recording; else made here from the file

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
    // The engine writes BT.709 YUV.
    conversion = conversionFor(decoder->colorspace == AVCOL_SPC_BT709, decoder->color_range == AVCOL_RANGE_JPEG);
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
    // The CPUs this process may run on (hardware_concurrency counts them all).
    const int count = std::clamp(QThread::idealThreadCount(), 1, 8);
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
            if (const QString e = graph.build(pictureOf(sink), "palettegen", false); !e.isEmpty())
                return e;
            first = frame->pts;
        }
        ++framesTotal;
        return countFrame(graph, frame.get());
    });
    if (error.isEmpty() && !graph.graph)
        error = QStringLiteral("the recording holds no picture");
    if (error.isEmpty())
        error = takePalette(graph, palette);
    if (!error.isEmpty())
        return error;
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
    if (error.isEmpty() && given) {
        palette.reset(av_frame_clone(given.get()));
        if (!palette)
            return QStringLiteral("out of memory for the palette");
        // It holds from the first frame on.
        const AVStream *stream = input->streams[videoStream];
        palette->pts = stream->start_time != AV_NOPTS_VALUE ? std::min<int64_t>(0, stream->start_time) : 0;
        const AVRational rate = stream->avg_frame_rate.num ? stream->avg_frame_rate : stream->r_frame_rate;
        if (input->duration > 0 && rate.num > 0)
            framesTotal = int(av_rescale(input->duration, rate.num, int64_t(rate.den) * AV_TIME_BASE));
    } else if (error.isEmpty()) {
        error = makePalette(&palette);
    }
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

int framesIn(const QString &intermediate, QString *why)
{
    AVFormatContext *opened = nullptr;
    int r = avformat_open_input(&opened, intermediate.toUtf8().constData(), nullptr, nullptr);
    if (r < 0) {
        *why = QStringLiteral("cannot open %1: %2").arg(intermediate, av::errorText(r));
        return -1;
    }
    av::Input in(opened);
    const int stream = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        *why = QStringLiteral("%1 has no video").arg(intermediate);
        return -1;
    }
    // Packets only: each is a frame (the intermediate has no delayed frames).
    av::Packet packet(av_packet_alloc());
    int frames = 0;
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        frames += packet->stream_index == stream ? 1 : 0;
        av_packet_unref(packet.get());
    }
    return frames;
}

QString intermediatePath(const QString &gifPath)
{
    return gifPath + QStringLiteral(".part.mkv");
}

QString convert(const QString &intermediate, const QString &gifPath, const Progress &progress, const Palette &palette)
{
    Converter converter;
    converter.progress = progress;
    converter.given = palette;
    return converter.run(intermediate, gifPath);
}

struct PaletteCollector::Private
{
    // A frame to count; without one, the last frame once more.
    struct Entry
    {
        Frame frame;
        bool repeat = false;
    };
    // The bytes of the copies waiting, and the entries in all: beyond them
    // the collector is too far behind to wait for (about two seconds of
    // moving 720p; a busy machine holds it up that long now and then).
    static constexpr size_t kBytesAhead = size_t(96) << 20;
    static constexpr size_t kEntriesAhead = 150;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Entry> queue;
    size_t bytesQueued = 0;
    bool ended = false;
    QString missed; // why the palette was given up

    // The video thread's side: the last frame copied, to compare with, and
    // the first frames while it is not known which of them the file has.
    Frame last;
    int added = 0;
    static constexpr size_t kHeadFrames = 16;
    std::deque<Entry> head;
    size_t headFrames = 0;
    bool headKnown = false;
    static constexpr size_t kTail = 8;
    std::deque<Entry> tail;
    // To the collector's thread; with regardless, however far behind it is.
    void send(std::deque<Entry> &entries, bool regardless);

    // The collector's thread: YUV to RGB, and the statistics.
    std::thread thread;
    Graph toRgb, stats;
    Frame lastRgb;
    int64_t pts = 0;

    void run();
    QString count(Entry &entry);
    void giveUp(const QString &why)
    {
        const std::lock_guard lock(mutex);
        if (missed.isEmpty())
            missed = why;
    }
};

namespace {

size_t bytesOf(const AVFrame *f)
{
    return size_t(f->linesize[0]) * size_t(f->height) * 3 / 2;
}

bool samePicture(const AVFrame *a, const uint8_t *const planes[3], const uint32_t linesize[3], int width, int height)
{
    for (int p = 0; p < 3; ++p) {
        const int w = p == 0 ? width : (width + 1) / 2, h = p == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < h; ++y)
            if (std::memcmp(a->data[p] + size_t(y) * size_t(a->linesize[p]), planes[p] + size_t(y) * linesize[p],
                            size_t(w)) != 0)
                return false;
    }
    return true;
}

} // namespace

PaletteCollector::PaletteCollector()
    : d(std::make_unique<Private>())
{
    d->thread = std::thread([this] { d->run(); });
}

PaletteCollector::~PaletteCollector()
{
    QString ignored;
    finish(&ignored);
}

void PaletteCollector::add(const uint8_t *const planes[3], const uint32_t linesize[3], int width, int height,
                           bool bt709, bool fullRange, int64_t writerFrames)
{
    {
        const std::lock_guard lock(d->mutex);
        if (d->ended || !d->missed.isEmpty())
            return;
    }
    const AVColorSpace space = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    const AVColorRange range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    const Frame &last = d->last;
    const bool repeat = last && last->width == width && last->height == height && last->colorspace == space
                        && last->color_range == range && samePicture(last.get(), planes, linesize, width, height);
    if (!repeat) {
        Frame copy(av_frame_alloc());
        if (copy) {
            copy->format = AV_PIX_FMT_YUV420P;
            copy->width = width;
            copy->height = height;
            copy->colorspace = space;
            copy->color_range = range;
        }
        if (!copy || av_frame_get_buffer(copy.get(), 0) < 0)
            return d->giveUp(QStringLiteral("out of memory for a frame"));
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : (width + 1) / 2, h = p == 0 ? height : (height + 1) / 2;
            av_image_copy_plane(copy->data[p], copy->linesize[p], planes[p], int(linesize[p]), w, h);
        }
        d->last = std::move(copy);
    }
    Private::Entry entry;
    entry.repeat = repeat;
    entry.frame.reset(av_frame_clone(d->last.get())); // a reference, not a copy
    if (!entry.frame)
        return d->giveUp(QStringLiteral("out of memory for a frame"));

    std::deque<Private::Entry> entries;
    if (writerFrames >= 0 && !d->headKnown) {
        // Held until the writer's first frame is known.
        d->headFrames += repeat ? 0 : 1;
        d->head.push_back(std::move(entry));
        if (writerFrames == 0) {
            if (d->headFrames > Private::kHeadFrames)
                d->giveUp(QStringLiteral("the file's writer had not started after %1 frames").arg(d->head.size()));
            return;
        }
        // This frame is the writer's writerFrames + 1st.
        const int64_t before = int64_t(d->head.size()) - 1 - writerFrames;
        if (before < 0)
            return d->giveUp(QStringLiteral("the file's writer had frames before the palette's first"));
        d->head.erase(d->head.begin(), d->head.begin() + before);
        d->head.front().repeat = false; // it stands for its picture now
        entries = std::move(d->head);
        d->head.clear();
        d->headKnown = true;
    } else {
        entries.push_back(std::move(entry));
    }
    d->added += int(entries.size());
    // The last few wait: the file may lack them (its encoder's last frames).
    for (auto &e : entries)
        d->tail.push_back(std::move(e));
    std::deque<Private::Entry> ready;
    while (d->tail.size() > Private::kTail) {
        ready.push_back(std::move(d->tail.front()));
        d->tail.pop_front();
    }
    d->send(ready, false);
}

void PaletteCollector::Private::send(std::deque<Entry> &entries, bool regardless)
{
    if (entries.empty())
        return;
    {
        const std::lock_guard lock(mutex);
        for (auto &e : entries) {
            if (e.repeat)
                e.frame.reset(); // the worker has the picture already
            const bool full = queue.size() >= kEntriesAhead || (e.frame && bytesQueued + bytesOf(e.frame.get()) > kBytesAhead);
            if (full && !regardless) {
                missed = QStringLiteral("the palette's statistics fell behind the recording at frame %1").arg(added);
                queue.clear();
                bytesQueued = 0;
                break;
            }
            bytesQueued += e.frame ? bytesOf(e.frame.get()) : 0;
            queue.push_back(std::move(e));
        }
    }
    changed.notify_all();
}

int PaletteCollector::framesAdded() const
{
    return d->added;
}

Palette PaletteCollector::finish(QString *why, int fileFrames)
{
    if (fileFrames >= 0) {
        const int counted = d->added - int(d->tail.size());
        const int keep = fileFrames - counted;
        if (keep < 0 || keep > int(d->tail.size()))
            d->giveUp(QStringLiteral("the file holds %1 frames of the %2 recorded").arg(fileFrames).arg(d->added));
        else
            d->tail.resize(size_t(keep));
    }
    d->send(d->tail, true);
    d->tail.clear();
    {
        const std::lock_guard lock(d->mutex);
        d->ended = true;
    }
    d->changed.notify_all();
    if (d->thread.joinable())
        d->thread.join();
    d->last.reset();
    d->lastRgb.reset();
    d->head.clear();
    d->tail.clear();
    QString missed;
    {
        const std::lock_guard lock(d->mutex);
        missed = d->missed;
    }
    if (missed.isEmpty() && !d->stats.graph)
        missed = QStringLiteral("no frame was recorded");
    Frame palette;
    if (missed.isEmpty())
        missed = takePalette(d->stats, &palette);
    d->toRgb.graph.reset();
    d->stats.graph.reset();
    if (!missed.isEmpty()) {
        *why = missed;
        return {};
    }
    return Palette(palette.release(), [](const AVFrame *f) {
        AVFrame *owned = const_cast<AVFrame *>(f);
        av_frame_free(&owned);
    });
}

void PaletteCollector::Private::run()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return !queue.empty() || ended || !missed.isEmpty(); });
            if (!missed.isEmpty() || queue.empty())
                return; // given up, or ended with everything counted
            entry = std::move(queue.front());
            queue.pop_front();
            bytesQueued -= entry.frame ? bytesOf(entry.frame.get()) : 0;
        }
        if (const QString e = count(entry); !e.isEmpty())
            return giveUp(e);
    }
}

QString PaletteCollector::Private::count(Entry &entry)
{
    if (entry.frame) {
        // RGB exactly as the conversion from the file makes it.
        if (!toRgb.graph) {
            Picture in;
            in.width = entry.frame->width;
            in.height = entry.frame->height;
            in.format = AV_PIX_FMT_YUV420P;
            in.timeBase = AVRational{1, 1000};
            const bool bt709 = entry.frame->colorspace == AVCOL_SPC_BT709;
            const bool full = entry.frame->color_range == AVCOL_RANGE_JPEG;
            if (const QString e = toRgb.build(in, conversionFor(bt709, full) + ",format=rgb24,format=bgra", false);
                !e.isEmpty())
                return e;
        }
        entry.frame->pts = pts;
        Frame rgb(av_frame_alloc());
        int r = av_buffersrc_add_frame(toRgb.source, entry.frame.get());
        if (r >= 0)
            r = av_buffersink_get_frame(toRgb.sink, rgb.get());
        if (r < 0)
            return QStringLiteral("palette filters: %1").arg(av::errorText(r));
        lastRgb = std::move(rgb);
        if (!stats.graph) {
            if (const QString e = stats.build(pictureOf(toRgb.sink), "palettegen", false); !e.isEmpty())
                return e;
        }
    }
    if (!lastRgb)
        return QStringLiteral("a repeated frame came first");
    Frame again(av_frame_clone(lastRgb.get()));
    if (!again)
        return QStringLiteral("out of memory for a frame");
    again->pts = pts++;
    return countFrame(stats, again.get());
}

} // namespace gifconverter
