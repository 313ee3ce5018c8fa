#include "tools/cameraformats.h"

#include <QVideoFrameFormat>

#include <algorithm>
#include <charconv>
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
        result.append({format.resolution(), format.minFrameRate(), format.maxFrameRate(),
                       QVideoFrameFormat::pixelFormatToString(format.pixelFormat())});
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

QString rateText(float rate)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, rate).ptr;
    return QString::fromLatin1(text, int(end - text));
}

QString formatKey(const CameraFormatInfo &format)
{
    return QStringLiteral("%1x%2@%3:%4")
        .arg(format.resolution.width())
        .arg(format.resolution.height())
        .arg(rateText(format.maxFrameRate), format.pixelFormat);
}

int findFormat(const QList<CameraFormatInfo> &formats, const QString &key)
{
    if (key.isEmpty())
        return -1;
    const QString sizeAndRate = key.section(QLatin1Char(':'), 0, 0);
    int sameSize = -1;
    for (int i = 0; i < formats.size(); ++i) {
        const QString candidate = formatKey(formats[i]);
        if (candidate == key)
            return i;
        if (sameSize < 0 && candidate.section(QLatin1Char(':'), 0, 0) == sizeAndRate)
            sameSize = i;
    }
    return sameSize;
}

} // namespace cameraformats
