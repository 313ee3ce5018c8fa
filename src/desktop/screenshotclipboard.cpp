#include "desktop/screenshotclipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

namespace desktop {

QMimeData *screenshotMimeData(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        *why = reader.errorString();
        return nullptr;
    }
    // A PNG goes as it is (no decoding on the way); any other file is given as
    // the PNG of what it decodes to.
    QByteArray png = bytes;
    if (reader.format() != "png") {
        const QImage image = reader.read();
        if (image.isNull()) {
            *why = reader.errorString();
            return nullptr;
        }
        png.clear();
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "png");
        if (!writer.write(image)) {
            *why = writer.errorString();
            return nullptr;
        }
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setUrls({url});
    // GNOME's and its followers' file managers paste a file from this form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    return data;
}

bool copyScreenshotToClipboard(const QString &path, QString *why)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        *why = QStringLiteral("no clipboard");
        return false;
    }
    QMimeData *data = screenshotMimeData(path, why);
    if (!data)
        return false;
    clipboard->setMimeData(data); // the clipboard owns it
    return true;
}

bool copyPictureToClipboard(const QImage &picture, QString *why)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        *why = QStringLiteral("no clipboard");
        return false;
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(picture)) {
        *why = writer.errorString();
        return false;
    }
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    clipboard->setMimeData(data); // the clipboard owns it
    return true;
}

} // namespace desktop
