#include "platform/screengrab.h"
#include "platform/platform.h"
#include "platform/x11/captureexclusion_x11.h"
#include "support/testenv.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

// Windows kept out of screen grabs on the real X server, under the session's
// compositor and (second run) with none: a grab with the window excluded must
// match a grab taken while the window is not there at all.
namespace {

class Block : public QWidget
{
public:
    // Two colours side by side, so a patch taken from the wrong place shows.
    Block(QColor leftColour, QColor rightColour, bool translucent = false)
        : left(leftColour), right(rightColour)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        if (translucent)
            setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, width() / 2, height()), left);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), right);
    }

private:
    QColor left, right;
};

void place(QWidget *w, const QRect &geometry)
{
    w->setGeometry(geometry);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(300); // the compositor shows it a frame or two later
}

int differingPixels(const QImage &a, const QImage &b, int tolerance)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > tolerance || qAbs(qGreen(p) - qGreen(q)) > tolerance ||
                qAbs(qBlue(p) - qBlue(q)) > tolerance)
                ++count;
        }
    return count;
}


// An 8 x 8 tile of two colours as the root's background and its wallpaper
// property; it lives as long as this process's connection.
bool publishWallpaper(QColor a, QColor b)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_pixmap_t tile = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, tile, screen->root, 8, 8);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, tile, 0, nullptr);
    for (int half = 0; half < 2; ++half) {
        const uint32_t colour = (half ? b : a).rgb() & 0xffffff;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t r{0, int16_t(half * 4), 8, 4};
        xcb_poly_fill_rectangle(c, tile, gc, 1, &r);
    }
    xcb_free_gc(c, gc);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &tile);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    const QByteArray name = "_XROOTPMAP_ID";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_PIXMAP, 32, 1, &tile);
    std::free(atom);
    xcb_flush(c);
    return true;
}

void clearWallpaper()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const QByteArray name = "_XROOTPMAP_ID";
    auto *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (atom)
        xcb_delete_property(c, screen->root, atom->atom);
    std::free(atom);
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &none);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_flush(c);
}

} // namespace

class TestCaptureExclusion : public QObject
{
    Q_OBJECT

    // Where the excluded window (a toolbar-sized strip) sits, and the area
    // checked around it: its shadow margin included.
    const QRect strip{400, 300, 280, 40};
    const QRect checked = strip.adjusted(-30, -30, 30, 30);

    // Grabs `checked` with the strip excluded and with the strip gone, and
    // returns how many pixels differ.
    int compareWithReference()
    {
        Block excluded(Qt::green, Qt::magenta);
        place(&excluded, strip);
        bool left = false;
        const QImage plain = platform::grabScreen(checked, &left);

        platform::setExcludedFromCapture(&excluded, true);
        QTest::qWait(300); // without a compositor, windows repaint into their new pixmaps
        const QImage without = platform::grabScreen(checked, &left);
        if (!left)
            return -1;
        platform::setExcludedFromCapture(&excluded, false);
        excluded.hide();
        QTest::qWait(300);
        const QImage reference = platform::grabScreen(checked);
        // The strip was really there before it was excluded.
        if (differingPixels(plain, reference, 3) < strip.width() * strip.height() / 2)
            return -2;
        const int differing = differingPixels(without, reference, 3);
        if (differing) {
            const QString folder = qEnvironmentVariable("NORVEL_SESSION", QDir::tempPath());
            without.save(folder + "/exclusion-patched.png");
            reference.save(folder + "/exclusion-reference.png");
        }
        return differing;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        if (!platform::captureExclusionAvailable())
            QFAIL("the session's X server has Composite and Render: exclusion must be available");
        qInfo() << "compositor running:" << platform::x11::ExclusionPatcher().compositorRunning();
    }

    void windowBeneathIsShownInstead()
    {
        Block beneath(QColor(200, 40, 40), QColor(40, 40, 200));
        place(&beneath, checked.adjusted(-100, -100, 100, 100));
        QCOMPARE(compareWithReference(), 0);
    }

    void desktopBackgroundIsShownInstead()
    {
        // A tiled wallpaper, published as desktop programs do (_XROOTPMAP_ID).
        QVERIFY(publishWallpaper(QColor(0x30, 0x60, 0xa0), QColor(0xe0, 0xc0, 0x20)));
        QTest::qWait(300);
        const int differing = compareWithReference();
        clearWallpaper();
        QCOMPARE(differing, 0);
    }

    void windowsAboveAndTranslucentOnesAreReproduced()
    {
        Block beneath(QColor(200, 40, 40), QColor(40, 40, 200));
        place(&beneath, checked.adjusted(-100, -100, 100, 100));
        // Another window lying over part of the strip, and a translucent one over
        // another part: both stay as the screen shows them.
        Block above(Qt::yellow, Qt::cyan);
        Block glass(QColor(255, 255, 255, 110), QColor(0, 0, 0, 160), true);
        Block excluded(Qt::green, Qt::magenta);
        place(&excluded, strip);
        place(&above, QRect(strip.x() + 40, strip.y() - 10, 60, 60));
        place(&glass, QRect(strip.x() + 150, strip.y() - 20, 90, 70));
        above.raise();
        glass.raise();
        QTest::qWait(300);
        platform::setExcludedFromCapture(&excluded, true);
        QTest::qWait(300);
        bool left = false;
        const QImage without = platform::grabScreen(checked, &left);
        QVERIFY(left);
        platform::setExcludedFromCapture(&excluded, false);
        excluded.hide();
        QTest::qWait(300);
        const QImage reference = platform::grabScreen(checked);
        const int differing = differingPixels(without, reference, 3);
        if (differing)
            without.save(QDir::temp().filePath("exclusion-above.png"));
        QCOMPARE(differing, 0);
        // The window above really covers part of the strip in the picture.
        QCOMPARE(QColor(without.pixel(strip.x() + 50 - checked.x(), strip.y() + 20 - checked.y())),
                 QColor(Qt::yellow));
    }

    void popupsFollowWhileAnythingIsExcluded()
    {
        Block beneath(QColor(200, 40, 40), QColor(40, 40, 200));
        place(&beneath, checked.adjusted(-100, -100, 100, 100));
        Block excluded(Qt::green, Qt::magenta);
        place(&excluded, QRect(100, 100, 50, 50));
        platform::setExcludedFromCapture(&excluded, true);
        QMenu menu;
        for (int i = 0; i < 4; ++i)
            menu.addAction(QStringLiteral("Entry %1").arg(i));
        menu.popup(strip.topLeft());
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QTest::qWait(300);
        bool left = false;
        const QImage withMenu = platform::grabScreen(checked, &left);
        QVERIFY(left);
        menu.hide();
        platform::setExcludedFromCapture(&excluded, false);
        QTest::qWait(300);
        const QImage reference = platform::grabScreen(checked);
        QCOMPARE(differingPixels(withMenu, reference, 3), 0);
    }

    // An area that no excluded window meets is left as it is grabbed, and one
    // it has just moved into is patched from the first grab on.
    void onlyAreasAnExcludedWindowMeetsArePatched()
    {
        Block excluded(Qt::green, Qt::magenta);
        place(&excluded, strip);
        platform::setExcludedFromCapture(&excluded, true);
        const auto release = qScopeGuard([&] { platform::setExcludedFromCapture(&excluded, false); });
        QTest::qWait(300);
        platform::x11::ExclusionPatcher patcher;
        const QRect away(1500, 800, 200, 100);
        QImage image(away.size(), QImage::Format_RGB32);
        QCOMPARE(patcher.patch(image.bits(), int(image.bytesPerLine()), away), 0);
        QVERIFY(patcher.lastPatched().isEmpty());
        QImage near(checked.size(), QImage::Format_RGB32);
        QVERIFY(patcher.patch(near.bits(), int(near.bytesPerLine()), checked) >= 1);

        place(&excluded, QRect(away.topLeft() + QPoint(20, 20), strip.size()));
        QVERIFY(patcher.patch(image.bits(), int(image.bytesPerLine()), away) >= 1);
    }

    void notExcludedWindowStaysInThePicture()
    {
        Block shown(Qt::green, Qt::magenta);
        place(&shown, strip);
        bool left = true;
        const QImage grab = platform::grabScreen(checked, &left);
        QCOMPARE(QColor(grab.pixel(strip.x() + 10 - checked.x(), strip.y() + 10 - checked.y())), QColor(Qt::green));
    }
};

NORVEL_TEST_MAIN(TestCaptureExclusion, QApplication)
#include "tst_captureexclusion.moc"
