#include "platform/files.h"
#include "platform/win/win32core.h"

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

} // namespace platform
