#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isWritableFolder(const QByteArray &native, dev_t device)
{
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device
        && ::access(native.constData(), W_OK | X_OK) == 0;
}

// A folder that is there, or can be made in a parent that is, on the given drive:
// moving into the trash is a rename, which never crosses drives.
bool isUsableFolder(const QString &folder, dev_t device)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0)
        return isWritableFolder(native, device);
    return errno == ENOENT && isWritableFolder(QFile::encodeName(QFileInfo(folder).absolutePath()), device);
}

// A trash folder with its "files" part (Qt makes "files" and "info" when missing).
bool isUsableTrash(const QString &trash, dev_t device)
{
    if (!isUsableFolder(trash, device))
        return false;
    const QString files = trash + QStringLiteral("/files");
    return !QFileInfo::exists(trash) || isUsableFolder(files, device);
}

} // namespace

bool isValidFileName(const QString &name)
{
    // The kernel refuses only "/" (and NUL); "\" is refused too, so a name never
    // means a path on the other platform.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'/' || c == u'\\' || c < u' '; });
}

QString fileNameRule()
{
    return QStringLiteral("a file name must not contain any of these characters: /\\");
}

RemovedFileHold::~RemovedFileHold()
{
    if (handle >= 0)
        ::close(int(handle));
}

bool RemovedFileHold::take(const QString &path, QString *why)
{
    // The kernel names an open file whose last name went "<path> (deleted)" in
    // /proc/self/fd; the path as it was opened may differ from ours (a link on
    // the way), so the file's own name and a link count of 0 decide.
    const QByteArray suffix = '/' + QFile::encodeName(QFileInfo(path).fileName()) + " (deleted)";
    const QDir fds(QStringLiteral("/proc/self/fd"));
    const QStringList entries = fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    if (entries.isEmpty()) {
        *why = QStringLiteral("the open files of this process cannot be listed (/proc/self/fd)");
        return false;
    }
    for (const QString &entry : entries) {
        const QByteArray link = QFile::encodeName(fds.filePath(entry));
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || !QByteArray::fromRawData(target, int(length)).endsWith(suffix))
            continue;
        // A descriptor of our own on the same file: it stays readable after the
        // writer closes its descriptor.
        const int fd = ::open(link.constData(), O_RDONLY | O_CLOEXEC);
        struct stat info{};
        if (fd < 0)
            continue;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 0) {
            ::close(fd);
            continue;
        }
        if (handle >= 0)
            ::close(int(handle));
        handle = fd;
        return true;
    }
    *why = QFileInfo::exists(path) ? QStringLiteral("%1 is still in place").arg(path)
                                   : QStringLiteral("no open file of this process was %1").arg(path);
    return false;
}

QString RemovedFileHold::writeBack(const QString &path) const
{
    if (handle < 0)
        return QStringLiteral("nothing is held for %1").arg(path);
    if (QFileInfo::exists(path))
        return QStringLiteral("another file now has the name %1").arg(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be made again").arg(folder);
    QFile in;
    if (!in.open(int(handle), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !in.seek(0))
        return QStringLiteral("the removed file cannot be read: %1").arg(in.errorString());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    QByteArray chunk(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(chunk.data(), chunk.size());
        if (read < 0)
            return QStringLiteral("the removed file cannot be read: %1").arg(in.errorString());
        if (read == 0)
            break;
        if (out.write(chunk.constData(), read) != read)
            return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    }
    if (!out.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
    return {};
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
}

bool flushToDisk(QFile &file, QString *why)
{
    if (!file.flush() || ::fdatasync(file.handle()) != 0) {
        *why = file.error() != QFileDevice::NoError ? file.errorString() : QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

bool isOpenElsewhere(const QString &path)
{
    struct stat wanted{};
    if (::stat(QFile::encodeName(path).constData(), &wanted) != 0)
        return false;
    // Every descriptor the other processes of this user hold (those of other
    // users cannot be read, nor can they write into the user's folders as a rule).
    const QString self = QString::number(::getpid());
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        if (pid == self || pid.front() < u'0' || pid.front() > u'9')
            continue;
        const QByteArray fds = QFile::encodeName(QStringLiteral("/proc/%1/fd").arg(pid));
        DIR *dir = ::opendir(fds.constData());
        if (!dir)
            continue;
        bool found = false;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat st{};
            if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0
                && st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
        if (found)
            return true;
    }
    return false;
}

// The same choice of trash as Qt 6.4's freedesktop trash (qfilesystemengine_unix.cpp):
// another drive than the home's uses $topdir/.Trash/$uid (an administrator's
// sticky folder, not a link) or else $topdir/.Trash-$uid; failing those, and for
// the home's drive, $XDG_DATA_HOME/Trash.
bool hasTrashFor(const QString &path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const QStorageInfo storage(path);
    const QString uid = QString::number(::getuid());
    if (storage.isValid() && storage != QStorageInfo(QDir::home())) {
        const QString top = storage.rootPath();
        struct stat shared {};
        if (::lstat(QFile::encodeName(top + QStringLiteral("/.Trash")).constData(), &shared) == 0
            && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)
            && isUsableTrash(top + QStringLiteral("/.Trash/") + uid, file.st_dev))
            return true;
        if (isUsableTrash(top + QStringLiteral("/.Trash-") + uid, file.st_dev))
            return true;
    }
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return !home.isEmpty() && isUsableTrash(home + QStringLiteral("/Trash"), file.st_dev);
}

} // namespace platform
