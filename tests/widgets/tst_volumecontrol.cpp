#include "widgets/volumecontrol.h"
#include "support/testenv.h"

#include <QApplication>

#include <cmath>
#include <limits>

// Reads the meter as a user sees it: grab it and look at the middle of every segment.
class TestVolumeControl : public QObject
{
    Q_OBJECT

    static bool isEmptyGrey(QRgb pixel)
    {
        return qAbs(qRed(pixel) - 57) < 8 && qAbs(qGreen(pixel) - 57) < 8 && qAbs(qBlue(pixel) - 61) < 8;
    }

    static QList<QColor> segmentsOf(VolumeControl &meter)
    {
        const QImage image = meter.grab().toImage();
        const VolumeControl::Layout layout = VolumeControl::layoutFor(meter.width(), meter.height(), 0, 0, 0, true);
        QList<QColor> colours;
        for (int i = 0; i < layout.segments; ++i) {
            const int x = int(float(i) * (layout.segmentWidth + 3.0f) + layout.segmentWidth / 2);
            colours << QColor(image.pixel(x, 3));
        }
        return colours;
    }

private Q_SLOTS:
    void litSegments_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<float>("magnitude");
        QTest::addColumn<float>("peak");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("segments");
        QTest::addColumn<int>("lit");
        const float silence = -std::numeric_limits<float>::infinity();
        QTest::newRow("-30 dB") << 100 << -30.0f << -30.0f << true << 17 << 10;
        QTest::newRow("-50 dB scaled down") << 100 << -50.0f << -50.0f << true << 17 << 3;
        QTest::newRow("-59 dB keeps one") << 100 << -59.0f << -59.0f << true << 17 << 1;
        QTest::newRow("-60 dB none") << 100 << -60.0f << -60.0f << true << 17 << 0;
        QTest::newRow("0 dB with a peak") << 100 << 0.0f << -1.0f << true << 17 << 16;
        QTest::newRow("all zero is no signal") << 100 << 0.0f << 0.0f << true << 17 << 0;
        QTest::newRow("inactive") << 100 << -30.0f << -30.0f << false << 17 << 0;
        QTest::newRow("silence") << 100 << silence << silence << true << 17 << 0;
        QTest::newRow("wide meter") << 300 << -10.0f << -10.0f << true << 50 << 44;
    }

    void litSegments()
    {
        QFETCH(int, width);
        QFETCH(float, magnitude);
        QFETCH(float, peak);
        QFETCH(bool, active);
        QFETCH(int, segments);
        QFETCH(int, lit);

        VolumeControl meter;
        meter.resize(width, 5);
        const float m[8] = {magnitude}, p[8] = {peak}, ip[8] = {peak};
        meter.setLevels(m, p, ip);
        meter.setActive(active);
        const QList<QColor> colours = segmentsOf(meter);
        QCOMPARE(colours.size(), segments);
        int litCount = 0;
        for (int i = 0; i < colours.size(); ++i) {
            const bool isLit = !isEmptyGrey(colours[i].rgb());
            if (isLit)
                QCOMPARE(i, litCount); // lit from the left, no holes
            litCount += isLit;
        }
        QCOMPARE(litCount, lit);
    }

    void coloursRunBlueGreenOrange()
    {
        VolumeControl meter;
        meter.resize(100, 5);
        const float m[8] = {0.0f}, p[8] = {-1.0f}, ip[8] = {-1.0f};
        meter.setLevels(m, p, ip);
        const QList<QColor> colours = segmentsOf(meter);
        for (int i = 0; i < 16; ++i) {
            const QColor c = colours[i];
            if (i <= 8)
                QVERIFY2(c.blue() > c.green() && c.blue() > c.red(), qPrintable(QString::number(i)));
            else if (i <= 12)
                QVERIFY2(c.green() > c.red() && c.green() > c.blue(), qPrintable(QString::number(i)));
            else
                QVERIFY2(c.red() > c.green() && c.green() > c.blue(), qPrintable(QString::number(i)));
        }
        QVERIFY(isEmptyGrey(colours[16].rgb()));
        QCOMPARE(VolumeControl::segmentColor(0, 17), QColor(89, 103, 242));
    }

    void resetAndNarrow()
    {
        VolumeControl meter;
        meter.resize(100, 5);
        const float m[8] = {-10.0f}, p[8] = {-10.0f}, ip[8] = {-10.0f};
        meter.setLevels(m, p, ip);
        QVERIFY(!isEmptyGrey(segmentsOf(meter).first().rgb()));
        meter.resetLevels();
        for (const QColor &c : segmentsOf(meter))
            QVERIFY(isEmptyGrey(c.rgb()));

        // Ten pixels or less: background and border only.
        meter.resize(10, 5);
        meter.setLevels(m, p, ip);
        const QImage image = meter.grab().toImage();
        QCOMPARE(QColor(image.pixel(5, 2)), QColor(40, 40, 46));
    }
};

NORVEL_TEST_MAIN(TestVolumeControl, QApplication)
#include "tst_volumecontrol.moc"
