#pragma once

#include <QCameraFormat>
#include <QList>
#include <QSize>
#include <QString>

// What the camera window's format rules look at in a camera format.
struct CameraFormatInfo
{
    QSize resolution;
    float minFrameRate = 0;
    float maxFrameRate = 0;
    // As Qt names it ("YUYV", "NV12"); part of the kept choice, not of the rules.
    QString pixelFormat;
};

namespace cameraformats {

// Formats slower than this are not chosen on their own.
inline constexpr float kMinimumFrameRate = 15.0f;

QList<CameraFormatInfo> describe(const QList<QCameraFormat> &formats);

// The format with the largest area among those reaching 15 fps (the first of
// equal areas); -1 when none does.
int largestUsableFormat(const QList<CameraFormatInfo> &formats);

// The first format, in device order, of the first preferred resolution (640x480,
// 800x600, 1280x720, 320x240, 352x288, 176x144) that some format offers at 15 fps
// or more; -1 when none does.
int preferredFormat(const QList<CameraFormatInfo> &formats);

// Every format's index, smallest area first (device order among equal areas).
QList<int> formatsBySmallestArea(const QList<CameraFormatInfo> &formats);

// A frame rate as its shortest decimal form (30, 29.97).
QString rateText(float rate);

// A format as the settings keep it: "1280x720@30:YUYV" (its largest frame rate).
QString formatKey(const CameraFormatInfo &format);

// The format a kept key names: the same key, else the same size and frame rate
// in another pixel format (the first in device order); -1 when neither is offered.
int findFormat(const QList<CameraFormatInfo> &formats, const QString &key);

} // namespace cameraformats
