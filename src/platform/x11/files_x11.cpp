#include "platform/files.h"

#include <algorithm>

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

} // namespace platform
