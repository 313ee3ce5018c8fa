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

} // namespace platform
