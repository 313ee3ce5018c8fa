#include "platform/files.h"
#include "platform/win/win32core.h"

#include <windows.h>
#include <io.h>
#include <QDir>
#include <QFileInfo>

#include <shellapi.h>

namespace platform {

bool isValidFileName(const QString &name)
{
    return win32::isValidFileName(name.toStdWString());
}

QString fileNameRule()
{
    return QStringLiteral("a file name must not contain any of these characters: <>:\"/\\|?*, must not be a device "
                          "name such as CON, NUL, COM1 or LPT1 (also with an extension) and must not end in a dot "
                          "or a blank");
}

// Windows refuses to remove a folder while a file in it is open (a sharing
// violation), so a recording's file never loses its name while it is written.
RemovedFileHold::~RemovedFileHold() = default;

bool RemovedFileHold::take(const QString &path, QString *why)
{
    *why = QStringLiteral("%1: a file that is open keeps its name on this system").arg(path);
    return false;
}

QString RemovedFileHold::writeBack(const QString &path) const
{
    return QStringLiteral("nothing is held for %1").arg(path);
}

FileIdentity fileIdentity(const QString &path)
{
    // No access asked beyond the attributes, everything shared: another
    // program's open file is still identified. A link is opened as itself.
    const std::wstring name = path.toStdWString();
    HANDLE handle = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!read || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return {};
    // FILETIME counts 100 ns steps from 1601; the epoch is 11644473600 s later.
    const quint64 written = (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow),
            qint64(written / 10000) - qint64(11644473600000LL)};
}

bool flushToDisk(QFile &file, QString *why)
{
    if (!file.flush()) {
        *why = file.errorString();
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        *why = QStringLiteral("FlushFileBuffers failed (error %1)").arg(GetLastError());
        return false;
    }
    return true;
}

bool isOpenElsewhere(const QString &path)
{
    // Sharing only reading: the open fails while another process writes to
    // the file or may delete it.
    const std::wstring name = path.toStdWString();
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

bool hasTrashFor(const QString &path)
{
    const std::wstring native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    wchar_t root[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(native.c_str(), root, MAX_PATH))
        return false;
    // Only fixed drives have a Recycle Bin; on others the shell deletes at once.
    if (GetDriveTypeW(root) != DRIVE_FIXED)
        return false;
    SHQUERYRBINFO info{};
    info.cbSize = sizeof(info);
    return SUCCEEDED(SHQueryRecycleBinW(root, &info));
}

} // namespace platform
