#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

// What a row shows of its file beyond the name: a small picture (a video's
// first frame, the screenshot itself) and, for recordings, the duration. Made
// on worker threads and kept on disk under the cache folder, so a later start
// reads them back instead of decoding again.
struct FilePreview
{
    QImage thumbnail;      // null for sound files and files that could not be read
    qint64 durationMs = -1; // -1 where there is none (screenshots) or it is unknown
    // The file as it was when this was made: a recording still being written changes.
    qint64 fileSize = -1;
    qint64 fileModified = -1;
};

class FilePreviews : public QObject
{
    Q_OBJECT

public:
    // The picture's largest size in pixels; drawn at half that on an ordinary
    // screen, so it stays sharp at a scale of 2.
    static constexpr int ThumbnailWidth = 80;
    static constexpr int ThumbnailHeight = 48;

    explicit FilePreviews(QObject *parent = nullptr);
    ~FilePreviews() override;

    // The preview if it is ready; otherwise starts making it (once) and returns
    // null. ready(path) follows on this object's thread.
    const FilePreview *preview(const QString &path, const QString &type);
    // A renamed file keeps what was made for it.
    void renamed(const QString &from, const QString &to);
    // Drops the previews that came out empty or whose file changed since, so
    // they are made again (a recording that was still being written).
    void refresh();
    // Keeps the cache folder to its newest files; runs on a worker thread.
    static void pruneCache(const QString &cacheFolder, int keep);
    static constexpr int CacheLimit = 5000;
    QString cacheFolder() const { return m_cacheFolder; }

    // The work itself, on any thread: the cached file if it matches, else decoded
    // and stored. Public for the bench and the tests.
    static FilePreview make(const QString &path, const QString &type, const QString &cacheFolder);

Q_SIGNALS:
    void ready(const QString &path);

private:
    QThreadPool pool;
    QString m_cacheFolder;
    QHash<QString, FilePreview> done;
    QSet<QString> pending;
};
