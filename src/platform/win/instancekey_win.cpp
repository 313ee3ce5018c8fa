#include "platform/instancekey.h"

namespace platform {

QString singleInstanceKeyFolder()
{
    // Qt's key names a kernel object of the user's session, whatever TMP is.
    return QString();
}

} // namespace platform
