#include "platform/capture.h"
#include "support/testenv.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstring>

// The direct path's grabber on the real X server: after the first grab it reads
// only what the server reports changed (and what the caller drew over), yet its
// picture must stay what the screen shows.
namespace {

class Patch : public QWidget
{
public:
    Patch()
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setGeometry(kPlace);
    }

    void paintBox(const QRect &rect, QColor colour)
    {
        box = rect;
        boxColour = colour;
        repaint(rect);
    }

    static constexpr QRect kPlace{200, 150, 320, 240};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(90, 90, 90));
        if (!box.isEmpty())
            p.fillRect(box, boxColour);
    }

private:
    QRect box;
    QColor boxColour;
};

QRgb pixel(const platform::GrabbedImage &image, int x, int y)
{
    uint32_t value = 0;
    std::memcpy(&value, image.pixels + size_t(y) * size_t(image.stride) + size_t(x) * 4, 4);
    return value & 0xffffffu;
}

// How many pixels differ between the grabber's picture and a full read now.
int differences(const platform::GrabbedImage &image, const QRect &area)
{
    platform::ScreenGrabber fresh;
    platform::GrabbedImage full;
    if (!fresh.open(QByteArray(), area) || !fresh.grab(&full))
        return -1;
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += pixel(image, x, y) != pixel(full, x, y);
    return count;
}

QRect united(const QList<QRect> &rects)
{
    QRect all;
    for (const QRect &r : rects)
        all |= r;
    return all;
}

} // namespace

class TestDirectGrab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsWhatChangedAndStaysExact()
    {
        Patch window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = Patch::kPlace;
        platform::ScreenGrabber grabber;
        QVERIFY2(grabber.open(QByteArray(), area), qPrintable(grabber.errorText()));
        platform::GrabbedImage image;
        QVERIFY(grabber.grab(&image));
        const QRect whole(QPoint(0, 0), area.size());
        QVERIFY(image.changesKnown);
        QCOMPARE(image.changed, QList<QRect>{whole});

        // Once the window has settled, nothing is reported changed.
        QVERIFY(testenv::waitUntil([&] { return grabber.grab(&image) && image.changed.isEmpty(); }, 5000));
        QCOMPARE(pixel(image, 10, 10), qRgb(90, 90, 90) & 0xffffffu);

        // A small change is read, and reported as a small part of the area.
        const QRect box(40, 60, 50, 20);
        window.paintBox(box, QColor(200, 30, 40));
        QList<QRect> seen;
        QVERIFY(testenv::waitUntil([&] {
            if (!grabber.grab(&image))
                return false;
            seen += image.changed;
            return pixel(image, 60, 70) == (qRgb(200, 30, 40) & 0xffffffu);
        }, 5000));
        QVERIFY2(united(seen).contains(box), qPrintable(QStringLiteral("changes seen: %1 rectangles").arg(seen.size())));
        QVERIFY(!seen.contains(whole));
        QCOMPARE(differences(image, area), 0);

        // What the caller drew over (a cursor) is read again and reported.
        const QRect drawn(5, 5, 12, 12);
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            std::memset(image.pixels + size_t(y) * size_t(image.stride) + size_t(drawn.left()) * 4, 0xff,
                        size_t(drawn.width()) * 4);
        grabber.markDrawn(drawn);
        QVERIFY(grabber.grab(&image));
        QVERIFY(united(image.changed).contains(drawn));
        QCOMPARE(pixel(image, 10, 10), qRgb(90, 90, 90) & 0xffffffu);
        QCOMPARE(differences(image, area), 0);

        // Moved elsewhere, the whole area is read.
        grabber.moveTo(area.topLeft() + QPoint(8, 0));
        QVERIFY(grabber.grab(&image));
        QCOMPARE(image.changed, QList<QRect>{whole});
        QCOMPARE(differences(image, area.translated(8, 0)), 0);
    }
};

NORVEL_TEST_MAIN(TestDirectGrab, QApplication)
#include "tst_directgrab.moc"
