#include "platform/pointer.h"
#include "platform/pointersource.h"

#include <QDebug>

namespace platform {

PointerFeed::PointerFeed(QObject *parent)
    : QObject(parent)
{
    if (!pointersource::available())
        qWarning() << "No system-wide pointer feed:" << pointersource::error();
}

PointerFeed::~PointerFeed()
{
    setEnabled(false);
}

bool PointerFeed::isAvailable() const
{
    return pointersource::available();
}

QString PointerFeed::error() const
{
    return pointersource::error();
}

void PointerFeed::setEnabled(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    pointersource::setFeedEnabled(this, on);
}

} // namespace platform
