#include "tools/cameraformats.h"

#include <algorithm>
#include <numeric>

namespace cameraformats {

namespace {
qint64 area(const CameraFormatInfo &format)
{
    return qint64(format.resolution.width()) * format.resolution.height();
}
} // namespace

QList<CameraFormatInfo> describe(const QList<QCameraFormat> &formats)
{
    QList<CameraFormatInfo> result;
    result.reserve(formats.size());
    for (const QCameraFormat &format : formats)
        result.append({format.resolution(), format.minFrameRate(), format.maxFrameRate()});
    return result;
}

int largestUsableFormat(const QList<CameraFormatInfo> &formats)
{
    int best = -1;
    for (int i = 0; i < formats.size(); ++i) {
        if (formats[i].maxFrameRate >= kMinimumFrameRate && (best < 0 || area(formats[i]) > area(formats[best])))
            best = i;
    }
    return best;
}

int preferredFormat(const QList<CameraFormatInfo> &formats)
{
    static const QSize preferred[] = {{640, 480}, {800, 600}, {1280, 720}, {320, 240}, {352, 288}, {176, 144}};
    for (const QSize &size : preferred) {
        for (int i = 0; i < formats.size(); ++i) {
            if (formats[i].resolution == size && formats[i].maxFrameRate >= kMinimumFrameRate)
                return i;
        }
    }
    return -1;
}

QList<int> formatsBySmallestArea(const QList<CameraFormatInfo> &formats)
{
    QList<int> order(formats.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return area(formats[a]) < area(formats[b]); });
    return order;
}

} // namespace cameraformats
