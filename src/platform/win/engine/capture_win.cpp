#include "platform/capture.h"

namespace platform {

// Windows records through the engine's own (Direct3D) path only.

QString graphicsRendererName()
{
    return {};
}

bool directCaptureAvailable()
{
    return false;
}

QByteArray captureDisplayName()
{
    return {};
}

QRect captureMonitorGeometry(const QString &)
{
    return {};
}

struct ScreenGrabber::Private
{
};

ScreenGrabber::ScreenGrabber()
    : d(std::make_unique<Private>())
{
}

ScreenGrabber::~ScreenGrabber() = default;

bool ScreenGrabber::open(const QByteArray &, const QRect &, bool)
{
    return false;
}

QRect ScreenGrabber::area() const
{
    return {};
}

void ScreenGrabber::moveTo(const QPoint &)
{
}

bool ScreenGrabber::grab(GrabbedImage *)
{
    return false;
}

void ScreenGrabber::markDrawn(const QRect &)
{
}

QString ScreenGrabber::errorText() const
{
    return QStringLiteral("no direct capture on this platform");
}

struct PointerWatcher::Private
{
};

PointerWatcher::PointerWatcher()
    : d(std::make_unique<Private>())
{
}

PointerWatcher::~PointerWatcher() = default;

bool PointerWatcher::open(const QByteArray &)
{
    return false;
}

bool PointerWatcher::read(PointerState *, bool)
{
    return false;
}

} // namespace platform
