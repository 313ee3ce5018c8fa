#include "widgets/scswitchwidget.h"
#include "support/testenv.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>

class TestSCSwitchWidget : public QObject
{
    Q_OBJECT

    // The switch painted at its size on a background no switch colour uses.
    static QImage paint(SCSwitchWidget &w)
    {
        QImage image(w.size(), QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static bool waitForPosition(SCSwitchWidget &w, double value)
    {
        return testenv::waitUntil([&] { return w.position() == value; }, 2000);
    }

private Q_SLOTS:
    void defaults()
    {
        SCSwitchWidget w;
        QCOMPARE(w.isChecked(), false);
        QCOMPARE(w.position(), 0.0);
        QCOMPARE(w.sizeHint(), QSize(25, 12));
        QCOMPARE(w.minimumSizeHint(), QSize(25, 12));
        QCOMPARE(w.activeColor(), QColor("#BC382F"));
        QCOMPARE(w.inactiveColor(), QColor("#1E1E1E"));
        QCOMPARE(w.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(w.focusPolicy(), Qt::StrongFocus);
    }

    void setCheckedSignalsOnlyChanges()
    {
        SCSwitchWidget w;
        QSignalSpy spy(&w, &SCSwitchWidget::checkedChanged);
        w.setChecked(true);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(w.position(), 0.0); // the signal comes before the knob has moved
        w.setChecked(true);
        QCOMPARE(spy.size(), 1);
        QVERIFY(waitForPosition(w, 1.0));
        QVERIFY(w.property("checked").toBool());
    }

    void mouseClicks_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("emitted");
        QTest::newRow("left toggles") << Qt::LeftButton << 1;
        QTest::newRow("right does nothing") << Qt::RightButton << 0;
        QTest::newRow("middle does nothing") << Qt::MiddleButton << 0;
    }

    void mouseClicks()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, emitted);
        SCSwitchWidget w;
        w.resize(w.sizeHint());
        QSignalSpy spy(&w, &SCSwitchWidget::checkedChanged);
        QTest::mouseClick(&w, button);
        QCOMPARE(spy.size(), emitted);
        QCOMPARE(w.isChecked(), emitted == 1);
    }

    void quickSecondClickReversesFromMidway()
    {
        SCSwitchWidget w;
        w.resize(w.sizeHint());
        QSignalSpy spy(&w, &SCSwitchWidget::checkedChanged);
        QTest::mouseClick(&w, Qt::LeftButton);
        // In mid-animation (InOutExpo over 150 ms): somewhere strictly between the ends.
        QVERIFY(testenv::waitUntil([&] { return w.position() > 0.05; }, 1000));
        const double midway = w.position();
        QVERIFY(midway < 1.0);
        QTest::mouseClick(&w, Qt::LeftButton);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        // The knob goes back from where it was, never jumping to the far end first.
        double highest = w.position();
        QVERIFY(testenv::waitUntil([&] {
            highest = std::max(highest, w.position());
            return w.position() == 0.0;
        }, 2000));
        QVERIFY(highest <= midway + 0.2);
        QVERIFY(!w.isChecked());
    }

    void paintGeometry_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("knobLeft");
        QTest::addColumn<QColor>("track");
        QTest::addColumn<QColor>("knob");
        QTest::newRow("off") << 0.0 << 2 << QColor(0x1E, 0x1E, 0x1E) << QColor(0xAA, 0xAA, 0xAA);
        QTest::newRow("on") << 1.0 << 13 << QColor(0xBC, 0x38, 0x2F) << QColor(0xFF, 0xFF, 0xFF);
        // Channel-wise blend, truncated: (188+30)/2, (56+30)/2, (47+30)/2; knob (255+170)/2.
        QTest::newRow("half-way") << 0.5 << 7 << QColor(109, 43, 38) << QColor(212, 212, 212);
    }

    void paintGeometry()
    {
        QFETCH(double, position);
        QFETCH(int, knobLeft);
        QFETCH(QColor, track);
        QFETCH(QColor, knob);
        SCSwitchWidget w;
        w.resize(25, 12);
        w.setPosition(position);
        QVERIFY(!w.isChecked());
        const QImage image = paint(w);
        const QColor background(0, 0, 255);
        // Knob: a 10 x 10 circle at y 1, x from 2 (off) to 13 (on).
        QCOMPARE(image.pixelColor(knobLeft + 5, 6), knob);
        QCOMPARE(image.pixelColor(knobLeft + 5, 1 + 1), knob);
        QCOMPARE(image.pixelColor(knobLeft + 5, 0), background);
        QCOMPARE(image.pixelColor(knobLeft + 5, 11), background);
        // Track: (2, 2, 21, 8) with radius 4, painted where the knob is not.
        const int trackX = knobLeft > 7 ? 7 : 18;
        QCOMPARE(image.pixelColor(trackX, 6), track);
        QCOMPARE(image.pixelColor(trackX, 2), track);
        QCOMPARE(image.pixelColor(trackX, 1), background);
        QCOMPARE(image.pixelColor(trackX, 10), background);
        QCOMPARE(image.pixelColor(0, 6), background);
        QCOMPARE(image.pixelColor(24, 6), background);
    }

    void lowWidgetKnobIsAsHighAsTheWidget()
    {
        SCSwitchWidget w;
        w.resize(25, 6);
        const QImage image = paint(w);
        // d = 6 at y 0 (its top and bottom rows mostly covered); track t = 4 at y 1.
        QCOMPARE(image.pixelColor(5, 2), QColor(0xAA, 0xAA, 0xAA));
        QVERIFY(image.pixelColor(5, 0).red() > 0x80);
        QVERIFY(image.pixelColor(5, 5).red() > 0x80);
        QCOMPARE(image.pixelColor(18, 2), QColor(0x1E, 0x1E, 0x1E));
        QCOMPARE(image.pixelColor(18, 0), QColor(0, 0, 255));
    }

    void sameColourDoesNotRepaint()
    {
        SCSwitchWidget w;
        w.resize(w.sizeHint());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(200); // the first paints after mapping are over
        int paints = 0;
        struct Counter : QObject
        {
            int *count;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } counter;
        counter.count = &paints;
        w.installEventFilter(&counter);
        w.setActiveColor(QColor("#BC382F"));
        QTest::qWait(50);
        QCOMPARE(paints, 0);
        w.setActiveColor(QColor("#00FF00"));
        QVERIFY(testenv::waitUntil([&] { return paints > 0; }, 5000));
    }
};

NORVEL_TEST_MAIN(TestSCSwitchWidget, QApplication)
#include "tst_scswitchwidget.moc"
