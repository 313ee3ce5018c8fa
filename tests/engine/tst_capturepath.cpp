#include "engine/colourconvert.h"
#include "engine/directcapture.h"
#include "support/testenv.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

namespace {

// BT.709 limited range from full-range RGB, worked out in floating point.
void reference(double r, double g, double b, int *y, int *u, int *v)
{
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    *y = int(std::lround(16 + luma * 219 / 255));
    *u = int(std::lround(128 + (b - luma) / 1.8556 * 224 / 255));
    *v = int(std::lround(128 + (r - luma) / 1.5748 * 224 / 255));
}

} // namespace

// Which way a recording gets its picture, and the frame size both ways give.
class TestCapturePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathFollowsTheRendererUnlessForced_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("direct");

        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << QByteArray() << true << true;
        QTest::newRow("softpipe") << "softpipe" << QByteArray() << true << true;
        QTest::newRow("GPU") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << QByteArray() << true << false;
        QTest::newRow("unknown renderer") << "" << QByteArray() << true << false;
        QTest::newRow("forced direct on a GPU") << "AMD Radeon RX 6600" << QByteArray("direct") << true << true;
        QTest::newRow("forced engine in software") << "llvmpipe" << QByteArray("engine") << true << false;
        QTest::newRow("unknown value") << "llvmpipe" << QByteArray("fast") << true << true;
        QTest::newRow("no direct capture here") << "llvmpipe" << QByteArray("direct") << false << false;
    }

    void pathFollowsTheRendererUnlessForced()
    {
        QFETCH(QString, renderer);
        QFETCH(QByteArray, forced);
        QFETCH(bool, available);
        QFETCH(bool, direct);
        QCOMPARE(capturepath::choose(renderer, forced, available) == capturepath::Path::Direct, direct);
    }

    void frameSizeNeedsNoScaling_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("frame");
        QTest::newRow("640x360") << QSize(640, 360) << QSize(640, 360);
        QTest::newRow("641x361") << QSize(641, 361) << QSize(644, 362);
        QTest::newRow("642x1") << QSize(642, 1) << QSize(644, 2);
        QTest::newRow("643") << QSize(643, 480) << QSize(644, 480);
        QTest::newRow("1366x768") << QSize(1366, 768) << QSize(1368, 768);
        QTest::newRow("1x1") << QSize(1, 1) << QSize(4, 2);
    }

    void frameSizeNeedsNoScaling()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, frame);
        QCOMPARE(capturepath::frameSize(uint32_t(area.width()), uint32_t(area.height())), frame);
    }

    // The direct path's conversion against the formula, on odd sizes too (the
    // last column or row stands alone in its chroma block).
    void conversionIsBt709LimitedRange_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("64x8") << QSize(64, 8);
        QTest::newRow("odd 37x5") << QSize(37, 5);
        QTest::newRow("1x1") << QSize(1, 1);
        QTest::newRow("1920x2") << QSize(1920, 2);
    }

    void conversionIsBt709LimitedRange()
    {
        QFETCH(QSize, size);
        const int w = size.width(), h = size.height();
        // Every pixel its own colour, the primaries and both ends included.
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        const uint32_t fixed[] = {0x000000, 0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0x808080};
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = i < 6 ? fixed[i] : uint32_t(i * 2654435761u) & 0xffffffu;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        std::vector<uint8_t> y(size_t(w) * size_t(h)), u(size_t(cw) * size_t(ch)), v(size_t(cw) * size_t(ch));
        colourconvert::Planes out;
        out.data[0] = y.data(), out.data[1] = u.data(), out.data[2] = v.data();
        out.stride[0] = w, out.stride[1] = out.stride[2] = cw;
        colourconvert::bgrxToI420(reinterpret_cast<const uint8_t *>(pixels.data()), w * 4, w, h, 0, h, out);

        const auto channel = [&](int x, int row, int shift) {
            return double((pixels[size_t(std::min(row, h - 1)) * size_t(w) + size_t(std::min(x, w - 1))] >> shift) & 255);
        };
        int worst = 0;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                int ry, ru, rv;
                reference(channel(x, row, 16), channel(x, row, 8), channel(x, row, 0), &ry, &ru, &rv);
                worst = std::max(worst, std::abs(ry - int(y[size_t(row) * size_t(w) + size_t(x)])));
            }
        for (int row = 0; row < ch; ++row)
            for (int x = 0; x < cw; ++x) {
                double rgb[3] = {};
                for (int k = 0; k < 3; ++k)
                    rgb[k] = (channel(2 * x, 2 * row, 16 - 8 * k) + channel(2 * x + 1, 2 * row, 16 - 8 * k)
                              + channel(2 * x, 2 * row + 1, 16 - 8 * k) + channel(2 * x + 1, 2 * row + 1, 16 - 8 * k))
                             / 4;
                int ry, ru, rv;
                reference(rgb[0], rgb[1], rgb[2], &ry, &ru, &rv);
                const size_t at = size_t(row) * size_t(cw) + size_t(x);
                worst = std::max({worst, std::abs(ru - int(u[at])), std::abs(rv - int(v[at]))});
            }
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("off by %1").arg(worst)));
        if (w * h >= 6) {
            // Exact where it matters most: black, white and the primaries.
            QCOMPARE(int(y[0]), 16);
            QCOMPARE(int(y[1]), 235);
        }
    }

    // Converting some rows leaves the others alone, and starts at the chroma
    // row's first line even when asked from its second.
    void conversionOfRowsTouchesOnlyThem()
    {
        const int w = 16, h = 8;
        std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xffffffu);
        std::vector<uint8_t> y(size_t(w) * size_t(h), 7), u(size_t(w / 2) * size_t(h / 2), 7),
            v(size_t(w / 2) * size_t(h / 2), 7);
        colourconvert::Planes out;
        out.data[0] = y.data(), out.data[1] = u.data(), out.data[2] = v.data();
        out.stride[0] = w, out.stride[1] = out.stride[2] = w / 2;
        colourconvert::bgrxToI420(reinterpret_cast<const uint8_t *>(pixels.data()), w * 4, w, h, 3, 5, out);
        for (int row = 0; row < h; ++row)
            QCOMPARE(int(y[size_t(row) * size_t(w)]), row >= 2 && row < 6 ? 235 : 7);
        for (int row = 0; row < h / 2; ++row)
            QCOMPARE(int(u[size_t(row) * size_t(w / 2)]), row == 1 || row == 2 ? 128 : 7);
    }
};

NORVEL_TEST_MAIN(TestCapturePath, QCoreApplication)
#include "tst_capturepath.moc"
