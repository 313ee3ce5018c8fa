#include "platform/screencast.h"

namespace platform {

// Windows reads the screen directly; there is no portal.
bool isPortalSession()
{
    return false;
}

bool portalWindowSourceAvailable()
{
    return false;
}

void setScreenCastTokenStore(std::function<QString()>, std::function<void(const QString &)>) {}

} // namespace platform
