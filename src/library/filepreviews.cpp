#include "library/filepreviews.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

namespace {

// Stored in the cached picture's text chunks.
const QString kDurationKey = QStringLiteral("NorvelDurationMs");
const QString kNoPictureKey = QStringLiteral("NorvelNoPicture");

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

QSize fitted(const QSize &size)
{
    if (size.isEmpty())
        return {};
    return size.scaled(FilePreviews::ThumbnailWidth, FilePreviews::ThumbnailHeight, Qt::KeepAspectRatio)
        .expandedTo(QSize(1, 1));
}

// The file's name in the cache: its path, size and time of change, so an edited
// or replaced file is made anew.
QString cacheName(const QFileInfo &file)
{
    const QByteArray key = file.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(file.size()) + '\n'
        + QByteArray::number(file.lastModified().toMSecsSinceEpoch());
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) + QStringLiteral(".png");
}

QImage frameToImage(const AVFrame *frame)
{
    const QSize target = fitted(QSize(frame->width, frame->height));
    if (target.isEmpty())
        return {};
    SwsContext *scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                        target.width(), target.height(), AV_PIX_FMT_RGB32, SWS_AREA, nullptr,
                                        nullptr, nullptr);
    if (!scaler)
        return {};
    QImage image(target, QImage::Format_RGB32);
    uint8_t *planes[1] = {image.bits()};
    const int strides[1] = {static_cast<int>(image.bytesPerLine())};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scaler);
    return image;
}

// The duration, and for a video its first picture; false with the reason when
// the file cannot be read as media at all.
bool readMedia(const QString &path, bool wantPicture, FilePreview *preview, QString *why)
{
    AVFormatContext *format = nullptr;
    int rc = avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0) {
        *why = avError(rc);
        return false;
    }
    const auto closeFormat = qScopeGuard([&] { avformat_close_input(&format); });
    if ((rc = avformat_find_stream_info(format, nullptr)) < 0) {
        *why = avError(rc);
        return false;
    }
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        preview->durationMs = format->duration / (AV_TIME_BASE / 1000);
    if (!wantPicture)
        return true;

    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return true; // nothing to show
    AVCodecContext *context = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto freeAll = qScopeGuard([&] {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    });
    if (!context || !packet || !frame || avcodec_parameters_to_context(context, format->streams[stream]->codecpar) < 0)
        return true;
    context->thread_count = 1;
    if ((rc = avcodec_open2(context, codec, nullptr)) < 0) {
        *why = avError(rc);
        return false;
    }
    bool got = false;
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0)
            got = avcodec_receive_frame(context, frame) == 0;
        av_packet_unref(packet);
    }
    if (!got && avcodec_send_packet(context, nullptr) >= 0) // a short file: the frames still in the decoder
        got = avcodec_receive_frame(context, frame) == 0;
    if (got)
        preview->thumbnail = frameToImage(frame);
    return true;
}

bool readPicture(const QString &path, FilePreview *preview, QString *why)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = fitted(reader.size());
    if (size.isValid())
        reader.setScaledSize(size); // decodes at the small size where the format allows
    QImage image = reader.read();
    if (image.isNull()) {
        *why = reader.errorString();
        return false;
    }
    if (image.width() > FilePreviews::ThumbnailWidth || image.height() > FilePreviews::ThumbnailHeight)
        image = image.scaled(fitted(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview->thumbnail = image;
    return true;
}

bool loadCached(const QString &file, FilePreview *preview)
{
    QImageReader reader(file, "png");
    QImage image = reader.read();
    if (image.isNull())
        return false;
    bool ok = false;
    const qint64 duration = image.text(kDurationKey).toLongLong(&ok);
    preview->durationMs = ok ? duration : -1;
    preview->thumbnail = image.text(kNoPictureKey).isEmpty() ? image : QImage();
    return true;
}

void storeCached(const QString &file, const FilePreview &preview)
{
    // A sound file has no picture but its duration is worth keeping: a dot of a
    // picture carries it.
    QImage image = preview.thumbnail.isNull() ? QImage(1, 1, QImage::Format_ARGB32) : preview.thumbnail;
    if (preview.thumbnail.isNull()) {
        image.fill(Qt::transparent);
        image.setText(kNoPictureKey, QStringLiteral("1"));
    }
    if (preview.durationMs >= 0)
        image.setText(kDurationKey, QString::number(preview.durationMs));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !QImageWriter(&out, "png").write(image) || !out.commit())
        qWarning() << "Could not write preview to the cache:" << file << out.errorString();
}

} // namespace

FilePreviews::FilePreviews(QObject *parent)
    : QObject(parent),
      m_cacheFolder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/thumbnails"))
{
    // Two threads at most, and below the interface and the engine: previews are a nicety.
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 2));
    pool.setThreadPriority(QThread::LowPriority);
    // Pictures of files long gone or changed would pile up: only the newest stay.
    const QString folder = m_cacheFolder;
    pool.start([folder] { pruneCache(folder, CacheLimit); });
}

FilePreviews::~FilePreviews()
{
    pool.clear();
    pool.waitForDone();
}

FilePreview FilePreviews::make(const QString &path, const QString &type, const QString &cacheFolder)
{
    FilePreview preview;
    const QFileInfo info(path);
    if (!info.isFile())
        return preview;
    preview.fileSize = info.size();
    preview.fileModified = info.lastModified().toMSecsSinceEpoch();
    const QString cached = QDir(cacheFolder).filePath(cacheName(info));
    if (loadCached(cached, &preview))
        return preview;

    QString why;
    const bool screenshot = type == QLatin1String("screenshot");
    const bool ok = screenshot ? readPicture(path, &preview, &why)
                               : readMedia(path, type != QLatin1String("audio"), &preview, &why);
    // A file that cannot be read now may be one still being recorded: not cached.
    if (!ok) {
        qDebug() << "No preview for" << path << "-" << why;
        return preview;
    }
    storeCached(cached, preview);
    return preview;
}

const FilePreview *FilePreviews::preview(const QString &path, const QString &type)
{
    const auto found = done.constFind(path);
    if (found != done.constEnd())
        return &found.value();
    if (pending.contains(path))
        return nullptr;
    pending.insert(path);
    const QString folder = m_cacheFolder;
    pool.start([this, path, type, folder] {
        const FilePreview made = make(path, type, folder);
        QMetaObject::invokeMethod(
            this,
            [this, path, made] {
                pending.remove(path);
                done.insert(path, made);
                Q_EMIT ready(path);
            },
            Qt::QueuedConnection);
    });
    return nullptr;
}

void FilePreviews::renamed(const QString &from, const QString &to)
{
    const auto found = done.constFind(from);
    if (found != done.constEnd())
        done.insert(to, found.value());
}

void FilePreviews::refresh()
{
    done.removeIf([](QHash<QString, FilePreview>::iterator it) {
        if (it->thumbnail.isNull() && it->durationMs < 0)
            return true;
        const QFileInfo file(it.key());
        return file.size() != it->fileSize || file.lastModified().toMSecsSinceEpoch() != it->fileModified;
    });
}

void FilePreviews::pruneCache(const QString &cacheFolder, int keep)
{
    QDir folder(cacheFolder);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
    for (qsizetype i = keep; i < files.size(); ++i) {
        if (!QFile::remove(files.at(i).absoluteFilePath()))
            qWarning() << "Could not remove an old preview from the cache:" << files.at(i).absoluteFilePath();
    }
}
