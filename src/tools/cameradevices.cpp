#include "tools/cameradevices.h"

#include <QMediaDevices>

#include <algorithm>
#include <utility>

namespace {
bool containsId(const QList<QCameraDevice> &devices, const QByteArray &id)
{
    return std::any_of(devices.cbegin(), devices.cend(), [&](const QCameraDevice &d) { return d.id() == id; });
}
} // namespace

bool CameraDevices::sameCamera(const QCameraDevice &a, const QCameraDevice &b)
{
    return a.description() == b.description() && a.videoFormats() == b.videoFormats();
}

bool CameraDevices::isListed(const QByteArray &id)
{
    return containsId(QMediaDevices::videoInputs(), id);
}

int CameraDevices::find(const QList<QCameraDevice> &devices, const QByteArray &id, const QString &name)
{
    int sameName = -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices[i].description() != name)
            continue;
        if (devices[i].id() == id)
            return i;
        if (sameName < 0)
            sameName = i;
    }
    return sameName;
}

QList<QCameraDevice> CameraDevices::refresh()
{
    const QList<QCameraDevice> listed = QMediaDevices::videoInputs();
    for (const QCameraDevice &old : std::as_const(lastListed)) {
        if (containsId(listed, old.id()))
            continue;
        goneIds.insert(old.id());
        for (const QCameraDevice &twin : std::as_const(lastListed))
            if (sameCamera(twin, old))
                goneIds.insert(twin.id());
    }
    lastListed = listed;

    QList<QCameraDevice> usable;
    for (const QCameraDevice &device : listed) {
        if (goneIds.contains(device.id()))
            continue;
        const bool duplicate = std::any_of(usable.cbegin(), usable.cend(),
                                           [&](const QCameraDevice &kept) { return sameCamera(kept, device); });
        if (!duplicate)
            usable.append(device);
    }
    return usable;
}
