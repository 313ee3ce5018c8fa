#include "platform/settingsfile.h"

namespace platform {

QString settingsFilePath(const QString &, const QString &)
{
    return QString(); // the registry
}

} // namespace platform
