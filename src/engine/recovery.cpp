#include "recovery.h"

#include "flaclength.h"
#include "gifconverter.h"
#include "remux.h"

#include "app/settings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace recovery {

namespace {

constexpr qint64 kMaxNoteSize = 64 * 1024;

QString notePath(const QString &folder, const QString &target)
{
    const QByteArray hash = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".json"));
}

const char *muxerName(int format)
{
    switch (format) {
    case options::AVI:
        return "avi";
    case options::FLV:
        return "flv";
    case options::MP3:
        return "mp3";
    case options::AAC:
        return "adts";
    case options::FLAC:
        return "flac";
    default:
        return "mp4";
    }
}

// Stream-copies target into a file beside it and puts that in its place. A
// copy left half-done by a crash is simply made again; one that was complete
// when the crash came between the two steps is put in place.
QString copyInPlace(const QString &target, int format, bool dropTail)
{
    const QString finishing = finishingPath(target);
    if (!QFileInfo::exists(target))
        return QFileInfo::exists(finishing) && QFile::rename(finishing, target)
            ? QString()
            : QStringLiteral("%1 is missing").arg(target);
    QFile::remove(finishing);
    const QString error = remux::copy(target, finishing, muxerName(format), dropTail);
    if (!error.isEmpty()) {
        QFile::remove(finishing);
        return error;
    }
    if (!QFile::remove(target) || !QFile::rename(finishing, target))
        return QStringLiteral("cannot replace %1 with %2").arg(target, finishing);
    return {};
}

} // namespace

QString journalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unfinished");
}

QString finishingPath(const QString &target)
{
    return target + QStringLiteral(".finishing");
}

bool begin(const QString &folder, const Recording &recording)
{
    QDir().mkpath(folder);
    QJsonObject note;
    note.insert(QStringLiteral("target"), recording.target);
    note.insert(QStringLiteral("written"), recording.written);
    note.insert(QStringLiteral("format"), recording.format);
    QSaveFile file(notePath(folder, recording.target));
    const QByteArray json = QJsonDocument(note).toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
        qWarning() << "Could not note the recording in progress" << recording.target << file.errorString();
        return false;
    }
    return true;
}

void end(const QString &folder, const QString &target)
{
    const QString path = notePath(folder, target);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qWarning() << "Could not remove the note of a finished recording:" << path;
}

QList<Recording> unfinished(const QString &folder)
{
    QList<Recording> found;
    const QFileInfoList notes = QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : notes) {
        QFile file(info.filePath());
        if (!info.isFile() || info.size() > kMaxNoteSize || !file.open(QIODevice::ReadOnly)) {
            qWarning() << "Ignoring an unreadable note of a recording:" << info.filePath();
            continue;
        }
        const QJsonObject note = QJsonDocument::fromJson(file.read(kMaxNoteSize)).object();
        Recording recording{note.value(QStringLiteral("target")).toString(),
                            note.value(QStringLiteral("written")).toString(),
                            note.value(QStringLiteral("format")).toInt(-1)};
        // Only what this program would have noted: absolute paths, a known format,
        // and the engine's file beside the target.
        const bool sane = QDir::isAbsolutePath(recording.target) && QDir::isAbsolutePath(recording.written)
            && recording.format >= options::MP4 && recording.format <= options::FLAC
            && recording.target.endsWith(QLatin1Char('.') + options::recordFormatName(recording.format).toLower())
            && (recording.written == recording.target
                || (recording.format == options::GIF
                    && recording.written == gifconverter::intermediatePath(recording.target)));
        if (!sane) {
            qWarning() << "Ignoring a damaged note of a recording:" << info.filePath();
            QFile::remove(info.filePath());
            continue;
        }
        found.append(recording);
    }
    return found;
}

QString finish(const Recording &recording, bool cutOff, const gifconverter::Progress &progress)
{
    switch (recording.format) {
    case options::GIF: {
        if (!QFileInfo::exists(recording.written) && QFileInfo::exists(recording.target))
            return {}; // converted before the crash
        QString error = gifconverter::convert(recording.written, recording.target, progress);
        QFile::remove(error.isEmpty() ? recording.written : recording.target);
        return error;
    }
    case options::MP4:
        return copyInPlace(recording.target, recording.format, cutOff);
    case options::FLAC: {
        QString error = cutOff ? copyInPlace(recording.target, recording.format, true) : QString();
        return error.isEmpty() ? flaclength::write(recording.target) : error;
    }
    default:
        return cutOff ? copyInPlace(recording.target, recording.format, true) : QString();
    }
}

Outcome repair(const Recording &recording)
{
    Outcome outcome;
    outcome.target = recording.target;
    outcome.format = recording.format;
    if (QFileInfo(recording.written).size() <= 0 && !QFileInfo::exists(finishingPath(recording.target))
        && !QFileInfo::exists(recording.target)) {
        outcome.error = QStringLiteral("nothing of %1 reached the disk").arg(recording.target);
        return outcome;
    }
    outcome.error = finish(recording, true);
    outcome.seconds = QFileInfo::exists(recording.target) ? remux::playableSeconds(recording.target) : -1;
    if (outcome.seconds <= 0)
        outcome.seconds = -1;
    return outcome;
}

} // namespace recovery
