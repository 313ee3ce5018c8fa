#include "platform/platform.h"
#include "platform/win/win32core.h"

#include <QDir>

namespace platform {

bool installCrashHandler(const QString &folder)
{
    // The wide path is made now, while the process is sound; the filter only
    // adds the time to it.
    return win32::installCrashFilter(QDir::toNativeSeparators(folder).toStdWString().c_str());
}

bool writeCrashDump(void *exceptionPointers)
{
    return win32::writeCrashDump(static_cast<EXCEPTION_POINTERS *>(exceptionPointers));
}

} // namespace platform
