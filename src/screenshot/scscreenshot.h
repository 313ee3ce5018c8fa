#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QImage;
class QPixmap;
class QSettings;

// Turns a grabbed image into a file in the screenshot folder, in the format of
// the settings; remembers the last file written and reports through signals.
class SCScreenshot : public QObject
{
    Q_OBJECT

public:
    explicit SCScreenshot(QObject *parent = nullptr);
    ~SCScreenshot() override;

    // Writes the image; an empty path makes it generate one that names no
    // existing file. False (and error emitted) when nothing was written.
    bool savePixmap(const QPixmap &pixmap, const QString &filePath);
    // fileFormat ("PNG", "JPG") overrides the settings' format, for a name the user chose.
    bool saveImage(const QImage &image, const QString &filePath, const QByteArray &fileFormat = {});
    QString lastSavedPath() const { return lastSaved; }
    // "Screenshot_yyyy-MM-dd_hh-mm-ss.<format>", without folder.
    QString generateFileName() const;

    // How long the last successful save spent encoding and writing, in ms.
    qint64 lastEncodeMs() const { return encodeMs; }
    qint64 lastWriteMs() const { return writeMs; }

Q_SIGNALS:
    void screenshotSaved(const QString &path);
    void error(const QString &errorMessage);

private:
    QString formatName() const;
    void readSaveLocation();
    bool fail(const QString &message, const QString &detail);

    QString saveLocation;
    QString lastSaved;
    std::unique_ptr<QSettings> settings;
    qint64 encodeMs = 0;
    qint64 writeMs = 0;
};
