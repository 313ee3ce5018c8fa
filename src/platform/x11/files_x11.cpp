#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
