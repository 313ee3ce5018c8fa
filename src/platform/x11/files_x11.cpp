#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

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

} // namespace platform
