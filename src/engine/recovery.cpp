#include "recovery.h"

#include "flaclength.h"
#include "fragmentedmp4.h"
#include "gifconverter.h"
#include "remux.h"

#include "app/sclogger.h"
#include "app/settings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace recovery {

namespace {

constexpr qint64 kMaxNoteSize = 64 * 1024;
// How long after the note's last update the engine may still have written to
// the file: the update runs on the GUI thread twice a second, which a busy
// machine can hold up for a while; a file changed later was written by someone else.
constexpr qint64 kLastWriteSlackMs = 60 * 1000;

QString noteName(const QString &target)
{
    const QByteArray hash = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(hash) + QStringLiteral(".json");
}

QString notePath(const QString &folder, const QString &target)
{
    return QDir(folder).filePath(noteName(target));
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

// Puts from in the place of to in one step: to is never missing or half there.
QString replaceWith(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(), QFileInfo(to).filesystemFilePath(), error);
    return error ? QStringLiteral("cannot replace %1 with %2: %3").arg(to, from, QString::fromStdString(error.message()))
                 : QString();
}

// Stream-copies target into a file beside it and, once that is complete, puts
// it in its place; on any failure the copy goes and target stays as it was.
QString copyInPlace(const QString &target, int format, bool dropTail)
{
    if (!QFileInfo::exists(target))
        return QStringLiteral("%1 is missing").arg(target);
    const QString finishing = finishingPath(target);
    QFile::remove(finishing);
    QString error = remux::copy(target, finishing, muxerName(format), dropTail);
    if (error.isEmpty() && format == options::FLAC)
        error = flaclength::write(finishing);
    if (error.isEmpty())
        error = replaceWith(finishing, target);
    if (!error.isEmpty())
        QFile::remove(finishing);
    return error;
}

// Converts the intermediate into a GIF beside the target and gives it the
// target's name only if no file has that name: an existing GIF is never replaced.
QString convertGif(const Recording &recording, const gifconverter::Progress &progress,
                   const gifconverter::Palette &palette)
{
    if (QFileInfo(recording.target).exists() || QFileInfo(recording.target).isSymLink())
        return QStringLiteral("%1 is there already").arg(recording.target);
    const QString finishing = finishingPath(recording.target);
    QFile::remove(finishing);
    QString error = gifconverter::convert(recording.written, finishing, progress, palette);
    if (error.isEmpty() && !QFile::rename(finishing, recording.target))
        error = QStringLiteral("cannot name the GIF %1").arg(recording.target);
    if (!error.isEmpty()) {
        QFile::remove(finishing);
        return error;
    }
    QFile::remove(recording.written);
    return {};
}

bool writeNote(const QString &folder, const Recording &recording, bool durably)
{
    QJsonObject note;
    note.insert(QStringLiteral("target"), recording.target);
    note.insert(QStringLiteral("written"), recording.written);
    note.insert(QStringLiteral("format"), recording.format);
    note.insert(QStringLiteral("folder"), recording.folder);
    if (recording.identity.isValid()) {
        // As text: a JSON number holds 53 bits, an inode may need 64.
        note.insert(QStringLiteral("device"), QString::number(recording.identity.volume));
        note.insert(QStringLiteral("inode"), QString::number(recording.identity.file));
        note.insert(QStringLiteral("size"), QString::number(recording.identity.size));
        note.insert(QStringLiteral("noted"), QString::number(recording.notedMs));
    }
    const QByteArray json = QJsonDocument(note).toJson(QJsonDocument::Compact);
    const QString path = notePath(folder, recording.target);
    if (durably) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
            qWarning() << "Could not note the recording in progress" << recording.target << file.errorString();
            return false;
        }
        return true;
    }
    // The updates while recording: replaced in one step, without waiting for
    // the disk (twice a second on the GUI thread); a power cut keeps the last
    // durable one, which only holds less.
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(json) != json.size() || !file.flush()) {
        qWarning() << "Could not bring the note of the recording up to date" << recording.target << file.errorString();
        file.remove();
        return false;
    }
    file.close();
    const QString error = replaceWith(fresh, path);
    if (!error.isEmpty()) {
        qWarning() << "Could not bring the note of the recording up to date:" << error;
        QFile::remove(fresh);
        return false;
    }
    return true;
}

quint64 number(const QJsonObject &note, const char *key)
{
    return note.value(QLatin1String(key)).toString().toULongLong();
}

// What this program would have noted: absolute clean paths, the target
// directly inside the folder, a known format with its extension, and the
// engine's file beside the target. Empty when so.
QString malformed(const Recording &recording)
{
    const QString &folder = recording.folder;
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || QDir::cleanPath(folder) != folder)
        return QStringLiteral("no save folder given by a full path");
    const QString name = QFileInfo(recording.target).fileName();
    if (QDir::cleanPath(recording.target) != recording.target || name.isEmpty()
        || recording.target != QDir(folder).filePath(name))
        return QStringLiteral("%1 is not a file of its own in %2").arg(recording.target, folder);
    if (recording.format < options::MP4 || recording.format > options::FLAC
        || !recording.target.endsWith(QLatin1Char('.') + options::recordFormatName(recording.format).toLower()))
        return QStringLiteral("no recording format of this program's");
    if (recording.written != recording.target
        && !(recording.format == options::GIF && recording.written == gifconverter::intermediatePath(recording.target)))
        return QStringLiteral("the engine's file is not beside the recording");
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

bool begin(const QString &folder, Recording &recording)
{
    QDir().mkpath(folder);
    recording.folder = QFileInfo(recording.target).absolutePath();
    recording.identity = {};
    recording.notedMs = 0;
    return writeNote(folder, recording, true);
}

bool refresh(const QString &folder, Recording &recording)
{
    const platform::FileIdentity now = platform::fileIdentity(recording.written);
    if (!now.isValid())
        return true; // not made yet (or gone: the stop says so)
    if (recording.identity.isValid()
        && (now.volume != recording.identity.volume || now.file != recording.identity.file)) {
        qWarning() << "The recording's file was replaced while it was written:" << recording.written;
        return false;
    }
    const bool first = !recording.identity.isValid();
    if (!first && now.size == recording.identity.size && now.modifiedMs <= recording.notedMs)
        return true; // nothing new
    recording.identity = now;
    recording.notedMs = QDateTime::currentMSecsSinceEpoch();
    return writeNote(folder, recording, first);
}

void end(const QString &folder, const QString &target)
{
    const QString path = notePath(folder, target);
    QFile::remove(path + QStringLiteral(".new"));
    if (QFileInfo::exists(path) && !QFile::remove(path))
        qWarning() << "Could not remove the note of a finished recording:" << path;
}

QString refusal(const Recording &recording)
{
    if (const QString error = malformed(recording); !error.isEmpty())
        return error;
    if (!recording.identity.isValid())
        return QStringLiteral("the program never saw %1 made").arg(recording.written);
    const platform::FileIdentity now = platform::fileIdentity(recording.written);
    if (!now.isValid())
        return QStringLiteral("%1 is not a file of its own (missing or a link)").arg(recording.written);
    if (now.volume != recording.identity.volume || now.file != recording.identity.file)
        return QStringLiteral("%1 is another file than the one recorded").arg(recording.written);
    if (now.size < recording.identity.size)
        return QStringLiteral("%1 is smaller than when it was last recorded").arg(recording.written);
    if (now.modifiedMs > recording.notedMs + kLastWriteSlackMs)
        return QStringLiteral("%1 was changed after the recording ended").arg(recording.written);
    // A file the engine wrote into, which it holds no more.
    if (platform::isOpenElsewhere(recording.written))
        return QStringLiteral("another program has %1 open").arg(recording.written);
    if (recording.format == options::GIF && (QFileInfo(recording.target).exists() || QFileInfo(recording.target).isSymLink()))
        return QStringLiteral("%1 is there already").arg(recording.target);
    return {};
}

QList<Recording> unfinished(const QString &folder)
{
    static const QRegularExpression ownName(QStringLiteral("^[0-9a-f]{40}\\.json$"));
    QList<Recording> found;
    // Updates that a crash cut short; their note holds the one before.
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.json.new")}, QDir::Files | QDir::Hidden))
        QFile::remove(info.filePath());
    const QFileInfoList notes =
        QDir(folder).entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &info : notes) {
        const auto drop = [&info](const QString &why) {
            SCLogger *log = SCLogger::instance();
            log->warning(QStringLiteral("Removed the note %1 without touching what it names: %2").arg(info.filePath(), why));
            if (!QFile::remove(info.filePath()))
                log->error(QStringLiteral("Could not remove the note %1").arg(info.filePath()));
        };
        if (!ownName.match(info.fileName()).hasMatch() || info.isSymLink() || !info.isFile()) {
            drop(QStringLiteral("not a note this program writes (left unread)"));
            continue;
        }
        QFile file(info.filePath());
        if (info.size() > kMaxNoteSize || !file.open(QIODevice::ReadOnly)) {
            drop(QStringLiteral("unreadable"));
            continue;
        }
        const QJsonObject note = QJsonDocument::fromJson(file.read(kMaxNoteSize)).object();
        file.close();
        Recording recording;
        recording.target = note.value(QStringLiteral("target")).toString();
        recording.written = note.value(QStringLiteral("written")).toString();
        recording.format = note.value(QStringLiteral("format")).toInt(-1);
        recording.folder = note.value(QStringLiteral("folder")).toString();
        recording.identity.volume = number(note, "device");
        recording.identity.file = number(note, "inode");
        recording.identity.size = qint64(number(note, "size"));
        recording.notedMs = qint64(number(note, "noted"));
        if (info.fileName() != noteName(recording.target)) {
            drop(QStringLiteral("its name is not the one of the recording it names"));
            continue;
        }
        if (const QString why = refusal(recording); !why.isEmpty()) {
            drop(why);
            continue;
        }
        found.append(recording);
    }
    return found;
}

QString finish(const Recording &recording, bool cutOff, const gifconverter::Progress &progress,
               const gifconverter::Palette &palette)
{
    switch (recording.format) {
    case options::GIF:
        return convertGif(recording, progress, palette);
    case options::MP4: {
        if (cutOff) {
            // A fragment cut off in the middle names samples that are not there.
            if (const QString cut = remux::keepWholeFragments(recording.target); !cut.isEmpty())
                return cut;
        }
        QString error;
        if (fragmentedmp4::finishInPlace(recording.target, &error) != fragmentedmp4::Finish::Failed)
            return {};
        // A file laid out otherwise than the engine writes it: a copy can still read it.
        qWarning() << "Finishing the MP4 in place failed, copying it instead:" << error;
        return copyInPlace(recording.target, recording.format, cutOff);
    }
    case options::FLAC:
        // A file the engine has just closed only needs its length; a cut-off one is copied first.
        return cutOff ? copyInPlace(recording.target, recording.format, true) : flaclength::write(recording.target);
    default:
        return cutOff ? copyInPlace(recording.target, recording.format, true) : QString();
    }
}

Outcome repair(const Recording &recording)
{
    Outcome outcome;
    outcome.target = recording.target;
    outcome.format = recording.format;
    if (QFileInfo(recording.written).size() <= 0) {
        outcome.error = QStringLiteral("nothing of %1 reached the disk").arg(recording.target);
        return outcome;
    }
    if (const QString why = refusal(recording); !why.isEmpty()) {
        outcome.error = why;
        return outcome;
    }
    // On failure the target is as the engine left it, and may well play as it is.
    outcome.error = finish(recording, true);
    outcome.seconds = QFileInfo::exists(recording.target) ? remux::playableSeconds(recording.target) : -1;
    if (outcome.seconds <= 0)
        outcome.seconds = -1;
    return outcome;
}

} // namespace recovery
