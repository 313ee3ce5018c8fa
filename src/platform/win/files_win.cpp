#include "platform/files.h"
#include "platform/win/win32core.h"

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
