#include "screencast_wayland.h"

#include <QDebug>

#include <pipewire/pipewire.h>
#include <spa/param/buffers.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace platform::wayland {

struct StreamReceiver::Private
{
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    pw_core *core = nullptr;
    pw_stream *stream = nullptr;
    spa_hook listener{};
    QSize size;

    mutable std::mutex mutex;
    std::condition_variable arrived;
    StreamFrame frame;
    bool active = true;
    QString error;
    bool failed = false;

    void fail(const QString &why)
    {
        const std::lock_guard lock(mutex);
        if (!failed)
            qWarning() << "Screen cast stream:" << why;
        error = why;
        failed = true;
        arrived.notify_all();
    }
    void receive(const spa_buffer *buffer);
};

namespace {

void onStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *error)
{
    auto *d = static_cast<StreamReceiver::Private *>(data);
    if (state == PW_STREAM_STATE_ERROR)
        d->fail(QStringLiteral("the stream failed: %1").arg(QString::fromUtf8(error ? error : "unknown")));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        d->fail(QStringLiteral("the stream was closed by the desktop"));
}

void onParamChanged(void *data, uint32_t id, const spa_pod *param)
{
    auto *d = static_cast<StreamReceiver::Private *>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        d->fail(QStringLiteral("the stream's format cannot be read"));
        return;
    }
    {
        const std::lock_guard lock(d->mutex);
        d->size = QSize(int(info.size.width), int(info.size.height));
    }
    // Frames in memory the process can map; DMA-BUF would need a GPU here.
    uint8_t buffer[256];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_pod_frame f{};
    spa_pod_builder_push_object(&b, &f, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers);
    spa_pod_builder_prop(&b, SPA_PARAM_BUFFERS_dataType, 0);
    spa_pod_builder_int(&b, (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr));
    const spa_pod *params[] = {static_cast<spa_pod *>(spa_pod_builder_pop(&b, &f))};
    pw_stream_update_params(d->stream, params, 1);
}

void onProcess(void *data)
{
    auto *d = static_cast<StreamReceiver::Private *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(d->stream);
    if (!buffer)
        return;
    // Only the newest frame matters; older ones queued meanwhile go back.
    while (pw_buffer *next = pw_stream_dequeue_buffer(d->stream)) {
        pw_stream_queue_buffer(d->stream, buffer);
        buffer = next;
    }
    d->receive(buffer->buffer);
    pw_stream_queue_buffer(d->stream, buffer);
}

const pw_stream_events kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}();

// What we take: BGRx or BGRA (the grabbed image's layout) of any size.
const spa_pod *formatParam(spa_pod_builder *b)
{
    spa_pod_frame object{}, choice{};
    spa_pod_builder_push_object(b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_prop(b, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(b, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(b, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(b, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(b, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(b, SPA_VIDEO_FORMAT_BGRx);
    spa_pod_builder_id(b, SPA_VIDEO_FORMAT_BGRx);
    spa_pod_builder_id(b, SPA_VIDEO_FORMAT_BGRA);
    spa_pod_builder_pop(b, &choice);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_push_choice(b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_rectangle(b, 1920, 1080);
    spa_pod_builder_rectangle(b, 1, 1);
    spa_pod_builder_rectangle(b, 16384, 16384);
    spa_pod_builder_pop(b, &choice);
    spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_push_choice(b, &choice, SPA_CHOICE_Range, 0);
    spa_pod_builder_fraction(b, 30, 1);
    spa_pod_builder_fraction(b, 0, 1);
    spa_pod_builder_fraction(b, 360, 1);
    spa_pod_builder_pop(b, &choice);
    return static_cast<spa_pod *>(spa_pod_builder_pop(b, &object));
}

} // namespace

void StreamReceiver::Private::receive(const spa_buffer *buffer)
{
    if (!buffer || buffer->n_datas < 1)
        return;
    const spa_data &data = buffer->datas[0];
    if (!data.data || !data.chunk || data.chunk->size == 0 || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED))
        return;
    const std::lock_guard lock(mutex);
    if (!active)
        return;
    const int srcStride = data.chunk->stride > 0 ? data.chunk->stride : size.width() * 4;
    // A buffer shorter than its format says is skipped, not read past.
    const size_t needed = size_t(size.height() - 1) * size_t(srcStride) + size_t(size.width()) * 4;
    if (size.isEmpty() || srcStride < size.width() * 4 || data.chunk->offset > data.maxsize
        || needed > data.maxsize - data.chunk->offset)
        return;
    // The whole frame is kept: a still screen sends no new one after the area moves.
    const uint8_t *src = static_cast<const uint8_t *>(data.data) + data.chunk->offset;
    frame.stride = size.width() * 4;
    frame.size = size;
    frame.pixels.resize(size_t(frame.stride) * size_t(size.height()));
    for (int y = 0; y < size.height(); ++y)
        std::memcpy(frame.pixels.data() + size_t(y) * size_t(frame.stride), src + size_t(y) * size_t(srcStride),
                    size_t(frame.stride));
    ++frame.sequence;
    arrived.notify_all();
}

StreamReceiver::StreamReceiver()
    : d(std::make_unique<Private>())
{
}

StreamReceiver::~StreamReceiver()
{
    if (d->loop)
        pw_thread_loop_lock(d->loop);
    if (d->stream)
        pw_stream_destroy(d->stream);
    if (d->core)
        pw_core_disconnect(d->core);
    if (d->loop) {
        pw_thread_loop_unlock(d->loop);
        pw_thread_loop_stop(d->loop);
    }
    if (d->context)
        pw_context_destroy(d->context);
    if (d->loop)
        pw_thread_loop_destroy(d->loop);
}

bool StreamReceiver::start(int fd, uint32_t node)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { pw_init(nullptr, nullptr); });
    d->loop = pw_thread_loop_new("norvel-cast", nullptr);
    d->context = d->loop ? pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0) : nullptr;
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        ::close(fd);
        d->error = QStringLiteral("PipeWire could not be set up");
        return false;
    }
    pw_thread_loop_lock(d->loop);
    d->core = pw_context_connect_fd(d->context, fd, nullptr, 0);
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        d->error = QStringLiteral("cannot connect to PipeWire through the portal");
        return false;
    }
    d->stream = pw_stream_new(d->core, "Norvel screen",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!d->stream) {
        pw_thread_loop_unlock(d->loop);
        d->error = QStringLiteral("no PipeWire stream");
        return false;
    }
    pw_stream_add_listener(d->stream, &d->listener, &kEvents, d.get());
    uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    const spa_pod *params[] = {formatParam(&b)};
    const int result = pw_stream_connect(d->stream, PW_DIRECTION_INPUT, node,
                                         pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                         params, 1);
    pw_thread_loop_unlock(d->loop);
    if (result < 0) {
        d->error = QStringLiteral("the stream cannot be connected: %1").arg(QString::fromUtf8(strerror(-result)));
        return false;
    }
    return true;
}

bool StreamReceiver::waitForFrame(int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    return d->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->failed || d->frame.sequence > 0; })
           && !d->failed;
}

bool StreamReceiver::latest(StreamFrame *frame, const QRect &crop)
{
    const std::lock_guard lock(d->mutex);
    if (d->failed || d->frame.sequence == 0)
        return false;
    cropFrame(d->frame, crop, frame);
    return true;
}

void StreamReceiver::setActive(bool active)
{
    // The stream itself runs on: xdg-desktop-portal-wlr 0.7 sent no frame
    // after a pause while a copy waited for the screen to change. Idle, the
    // frames are only handed back; the desktop copies only what changes.
    const std::lock_guard lock(d->mutex);
    d->active = active;
    // What was kept before going idle is not the screen now.
    if (active)
        d->frame.sequence = 0;
}

bool StreamReceiver::failed() const
{
    const std::lock_guard lock(d->mutex);
    return d->failed;
}

void cropFrame(const StreamFrame &from, const QRect &crop, StreamFrame *to)
{
    const QRect area = crop.intersected(QRect(QPoint(0, 0), from.size));
    to->stride = area.width() * 4;
    to->size = area.size();
    to->sequence = from.sequence;
    to->pixels.resize(size_t(to->stride) * size_t(area.height()));
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(to->pixels.data() + size_t(y) * size_t(to->stride),
                    from.pixels.data() + size_t(area.y() + y) * size_t(from.stride) + size_t(area.x()) * 4,
                    size_t(to->stride));
}

QString StreamReceiver::errorText() const
{
    const std::lock_guard lock(d->mutex);
    if (!d->error.isEmpty())
        return d->error;
    return d->frame.sequence == 0 ? QStringLiteral("no frame from the screen cast") : QString();
}

} // namespace platform::wayland
