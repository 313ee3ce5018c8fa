#include "scscreenshot.h"

#include "app/filenames.h"
#include "app/settings.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>

namespace {

// Qt maps a PNG "quality" q to zlib level (100 - q) * 9 / 91: 80 is level 1.
// Qt's default (level 6 and more) took 1.3 s for a busy 1920 x 1080 screen and
// level 1 150 ms, for a file 16 % larger (Qt 6.4, bench/screenshot.sh); JPG
// keeps Qt's default quality.
constexpr int kPngQuality = 80;

// Creates the folder with all missing parents; a failure is logged, and the
// write that follows reports it to the user.
void ensureFolder(const QString &folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    if (!QDir(folder).mkpath(QStringLiteral(".")))
        qWarning() << "Cannot create screenshot folder:" << folder;
}

} // namespace

SCScreenshot::SCScreenshot(QObject *parent) : QObject(parent), settings(settings::openSettings())
{
    readSaveLocation();
}

SCScreenshot::~SCScreenshot() = default;

void SCScreenshot::readSaveLocation()
{
    saveLocation = settings->value(settings::key::screenshotSaveLocation).toString();
    ensureFolder(saveLocation);
}

QString SCScreenshot::formatName() const
{
    return settings->value(settings::key::screenshotFormat).toString();
}

QString SCScreenshot::generateFileName() const
{
    return QStringLiteral("Screenshot_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"))
        + QLatin1Char('.') + formatName().toLower();
}

bool SCScreenshot::savePixmap(const QPixmap &pixmap, const QString &filePath)
{
    return saveImage(pixmap.isNull() ? QImage() : pixmap.toImage(), filePath);
}

bool SCScreenshot::saveImage(const QImage &image, const QString &filePath, const QByteArray &fileFormat)
{
    settings->sync(); // another window of this process may have changed the folder or format
    readSaveLocation();
    if (image.isNull())
        return fail(QStringLiteral("Cannot save empty screenshot"), QString());

    QString path = filePath;
    if (path.isEmpty()) {
        const QString name = generateFileName();
        const QString extension = QLatin1Char('.') + QFileInfo(name).suffix();
        path = filenames::firstFreeBase(saveLocation, QFileInfo(name).completeBaseName(), extension) + extension;
    }
    ensureFolder(QFileInfo(path).absolutePath());

    const QByteArray format = fileFormat.isEmpty() ? formatName().toUpper().toLatin1() : fileFormat.toUpper();
    const QString failed = QStringLiteral("Failed to save screenshot to ") + path;
    QElapsedTimer clock;
    clock.start();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "PNG")
        writer.setQuality(kPngQuality);
    if (!writer.write(image))
        return fail(failed, writer.errorString());
    const qint64 encodeTime = clock.restart();

    // Written whole or not at all: a failed or interrupted write leaves no half file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit())
        return fail(failed, file.errorString());
    encodeMs = encodeTime;
    writeMs = clock.elapsed();

    lastSaved = path;
    qDebug() << "Screenshot saved to:" << path << "encode" << encodeMs << "ms, write" << writeMs << "ms";
    Q_EMIT screenshotSaved(path);
    return true;
}

bool SCScreenshot::fail(const QString &message, const QString &detail)
{
    qWarning() << message << (detail.isEmpty() ? QString() : QStringLiteral("(%1)").arg(detail));
    Q_EMIT error(message);
    return false;
}
