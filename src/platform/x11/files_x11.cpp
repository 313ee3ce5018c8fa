#include "platform/files.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <dirent.h>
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

FileIdentity fileIdentity(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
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

} // namespace platform
