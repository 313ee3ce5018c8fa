#pragma once

#include <QString>

class QImage;
class QMimeData;

namespace desktop {

// What the clipboard gets for a saved screenshot: the picture as image/png
// with the file's own pixels (the file's bytes when it is a PNG), and the
// file's address for file managers (text/uri-list, x-special/gnome-copied-files).
// Null with the reason when the file cannot be read as a picture.
QMimeData *screenshotMimeData(const QString &path, QString *why);

// Puts it on the system clipboard; false with the reason when it cannot.
bool copyScreenshotToClipboard(const QString &path, QString *why);

// A picture that has no file yet, as image/png.
bool copyPictureToClipboard(const QImage &picture, QString *why);

} // namespace desktop
