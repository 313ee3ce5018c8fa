// The camera window's right-click menu, driven with the real pointer against the
// session's test camera: two cameras with their formats, a colour-bar picture
// (white on the left, blue on the right) to see the mirror, and a third camera
// plugged in and out through the test camera's folder.
#include "app/settings.h"
#include "cameratest.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "tools/sccamerawindow.h"

#include <QAction>
#include <QApplication>
#include <QCamera>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>

#include <memory>

namespace {
const QString kFront = QStringLiteral("Front Camera");
const QString kSide = QStringLiteral("Side Camera");
const QString kDesk = QStringLiteral("Desk Camera");
const QString kLost = QStringLiteral("The camera was disconnected");

bool isBlue(const QColor &c)
{
    return c.blue() > 140 && c.red() < 60 && c.green() < 60;
}
bool isGrey(const QColor &c)
{
    return c.red() > 140 && c.green() > 140 && c.blue() > 140;
}
} // namespace

class TestCameraMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir cameraFolder;
    std::unique_ptr<SCCameraWindow> window;

    QLabel *label() const { return window->findChild<QLabel *>(QStringLiteral("loadingLabel")); }
    QVideoSink *pictureSink() const { return window->findChild<QVideoWidget *>()->videoSink(); }

    // Frames of this size reach the picture, live.
    bool showsFramesOf(const QSize &size)
    {
        return testenv::waitUntil([&] { return pictureSink()->videoFrame().size() == size; }, 15000) &&
               cameratest::waitForLiveFrames(window.get()) && pictureSink()->videoFrame().size() == size;
    }

    // The colours the screen shows at a tenth and nine tenths of the window's width.
    QPair<QColor, QColor> leftAndRight() const
    {
        const QRect area = window->geometry();
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 .toImage();
        const int y = image.height() * 3 / 10;
        return {image.pixelColor(image.width() / 10, y), image.pixelColor(image.width() * 9 / 10, y)};
    }
    bool showsBars(bool mirrored) const
    {
        return testenv::waitUntil(
            [&] {
                const auto [left, right] = leftAndRight();
                return mirrored ? isBlue(left) && isGrey(right) : isGrey(left) && isBlue(right);
            },
            5000);
    }

    // Right-clicks the window with the pointer and returns the menu it opens.
    QMenu *openMenu()
    {
        testenv::mouse::click(window->geometry().center(), 3);
        QMenu *menu = nullptr;
        testenv::waitUntil(
            [&] {
                menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            },
            5000);
        return menu;
    }

    // As a user closes it: Escape. A right-click at once after that opened no menu
    // here (Qt 6.4 takes it as the one that closed the popup); a person is slower.
    static void closeMenu(QMenu *menu)
    {
        QTest::keyClick(menu, Qt::Key_Escape);
        testenv::waitUntil([menu] { return !menu->isVisible(); }, 5000);
        QTest::qWait(500);
    }

    static QStringList entries(QMenu *menu, bool checkedOnly = false)
    {
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && (!checkedOnly || action->isChecked()))
                texts << action->text();
        }
        return texts;
    }

    // Opens the menu and clicks the entry with the pointer.
    bool choose(const QString &text)
    {
        QMenu *menu = openMenu();
        if (!menu)
            return false;
        for (QAction *action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                testenv::mouse::click(menu->mapToGlobal(menu->actionGeometry(action).center()));
                return testenv::waitUntil([menu] { return !menu->isVisible(); }, 5000);
            }
        }
        closeMenu(menu);
        qWarning() << "no entry" << text << "in" << entries(menu);
        return false;
    }

    // The screen as it is, into $NORVEL_SHOT_DIR when set (to look at by hand).
    static void saveShot(const QString &name)
    {
        if (const QByteArray shots = qgetenv("NORVEL_SHOT_DIR"); !shots.isEmpty()) {
            QTest::qWait(300); // a popup just shown is painted and composited
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shots) + "/" + name);
        }
    }

    static QVariant stored(const QString &key) { return settings::openSettings()->value(key); }

    void openWindow()
    {
        window.reset();
        window = std::make_unique<SCCameraWindow>();
        window->show();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(testenv::inSession());
        QVERIFY(cameraFolder.isValid());
        // Read when Qt Multimedia first looks for cameras, which is below.
        qputenv("NORVEL_TESTCAM_DIR", cameraFolder.path().toLocal8Bit());
        qputenv("NORVEL_TESTCAM_DEVICES", "Front Camera=640x480@30,1280x720@30:I420;Side Camera=320x240@30");
        qputenv("NORVEL_TESTCAM_PATTERN", "smpte");
        qputenv("NORVEL_TESTCAM_DELAY_MS", "0");
        cameratest::startLog();
        openWindow();
        QVERIFY2(cameratest::waitForLiveFrames(window.get()), qPrintable(cameratest::logText().right(3000)));
    }

    void cleanupTestCase() { window.reset(); }

    // Both cameras by name, the running one's formats from the device, the mirror;
    // what runs is ticked.
    void menuListsCamerasAndFormats()
    {
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Camera", kFront, kSide, "Format", "640 × 480 at 30 fps",
                                             "1280 × 720 at 30 fps", "Mirror"}));
        QCOMPARE(entries(menu, true), (QStringList{kFront, "1280 × 720 at 30 fps"}));
        saveShot("camera-menu.png");
        closeMenu(menu);
        QVERIFY(showsBars(false));
    }

    void chooseOtherCamera()
    {
        QVERIFY(choose(kSide));
        QVERIFY2(showsFramesOf(QSize(320, 240)), qPrintable(cameratest::logText().right(3000)));
        QCOMPARE(window->currentCamera()->cameraDevice().description(), kSide);
        QCOMPARE(stored(settings::key::cameraName).toString(), kSide);
        QCOMPARE(window->size().width() * 3, window->size().height() * 4);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Camera", kFront, kSide, "Format", "320 × 240 at 30 fps", "Mirror"}));
        QCOMPARE(entries(menu, true), (QStringList{kSide, "320 × 240 at 30 fps"}));
        closeMenu(menu);
    }

    void chooseFormat()
    {
        QVERIFY(choose(kFront));
        QVERIFY(showsFramesOf(QSize(1280, 720)));
        QVERIFY(choose("640 × 480 at 30 fps"));
        QVERIFY2(showsFramesOf(QSize(640, 480)), qPrintable(cameratest::logText().right(3000)));
        QCOMPARE(window->currentCamera()->cameraFormat().resolution(), QSize(640, 480));
        QCOMPARE(stored(settings::key::cameraName).toString(), kFront);
        QCOMPARE(stored(settings::key::cameraFormat).toString(), "640x480@30:YUYV");
        QVERIFY(showsBars(false));
    }

    // The picture on the screen is flipped left-right, and back.
    void mirrorFlipsThePicture()
    {
        QVERIFY(choose("Mirror"));
        QVERIFY(window->isMirrored());
        QVERIFY2(showsBars(true), qPrintable(leftAndRight().first.name() + " " + leftAndRight().second.name()));
        QVERIFY(settings::readBool(*settings::openSettings(), settings::key::cameraMirror, false));
        QVERIFY(choose("Mirror"));
        QVERIFY(showsBars(false));
        QVERIFY(choose("Mirror"));
        QVERIFY(showsBars(true));
    }

    // A new window (as after a restart) starts the kept camera, format and mirror.
    void choiceSurvivesReopening()
    {
        QVERIFY(window->close());
        openWindow();
        QVERIFY2(showsFramesOf(QSize(640, 480)), qPrintable(cameratest::logText().right(3000)));
        QCOMPARE(window->currentCamera()->cameraDevice().description(), kFront);
        QVERIFY(window->isMirrored());
        QVERIFY(showsBars(true));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu, true), (QStringList{kFront, "640 × 480 at 30 fps", "Mirror"}));
        closeMenu(menu);
    }

    // A kept camera that is not there: the first one, with its own format rule, logged.
    // The kept choice stays for when that camera is back.
    void keptCameraMissingFallsBack_data()
    {
        QTest::addColumn<QString>("keptName");
        QTest::addColumn<QString>("keptFormat");
        QTest::addColumn<QString>("started");
        QTest::addColumn<QSize>("frames");
        QTest::addColumn<QString>("logged");
        QTest::newRow("camera missing") << "Gone Camera" << "1920x1080@30:YUYV" << kFront << QSize(1280, 720)
                                        << "Warning: The kept camera Gone Camera is not connected; using Front Camera";
        QTest::newRow("format missing") << kSide << "1920x1080@30:YUYV" << kSide << QSize(320, 240)
                                        << "Warning: Camera Side Camera does not offer the kept format "
                                           "1920x1080@30:YUYV; choosing one";
        QTest::newRow("pixel format differs") << kFront << "640x480@30:NV12" << kFront << QSize(640, 480) << "";
    }
    void keptCameraMissingFallsBack()
    {
        QFETCH(QString, keptName);
        QFETCH(QString, keptFormat);
        QFETCH(QString, started);
        QFETCH(QSize, frames);
        QFETCH(QString, logged);
        window->hideCameraWindow();
        {
            const auto store = settings::openSettings();
            store->setValue(settings::key::cameraId, "99");
            store->setValue(settings::key::cameraName, keptName);
            store->setValue(settings::key::cameraFormat, keptFormat);
        }
        const int before = logged.isEmpty() ? 0 : cameratest::logCount(logged);
        window->show();
        QVERIFY2(showsFramesOf(frames), qPrintable(cameratest::logText().right(3000)));
        QCOMPARE(window->currentCamera()->cameraDevice().description(), started);
        if (!logged.isEmpty())
            QVERIFY(cameratest::logCount(logged) > before);
        QCOMPARE(stored(settings::key::cameraName).toString(), keptName);
        QCOMPARE(stored(settings::key::cameraFormat).toString(), keptFormat);
    }

    // The camera in use goes: the window says so, starts none in its place, and
    // its menu offers the others; choosing one starts it.
    void lostCameraOffersTheOthers()
    {
        QVERIFY(cameratest::plugCamera(cameraFolder.path(), kDesk, QStringLiteral("800x600@30")));
        QVERIFY(testenv::waitUntil([this] { return window->cameraList().size() == 3; }, 15000));
        QVERIFY(choose(kDesk));
        QVERIFY2(showsFramesOf(QSize(800, 600)), qPrintable(cameratest::logText().right(3000)));

        QVERIFY(cameratest::unplugCamera(cameraFolder.path(), kDesk));
        const auto showsLost = [this] {
            return label()->isVisible() && label()->text() == kLost && !window->isShowingFrames();
        };
        QVERIFY2(testenv::waitUntil(showsLost, 20000), qPrintable(cameratest::logText().right(3000)));
        // The frame check and the device check come round meanwhile.
        QTest::qWait(4500);
        QVERIFY(showsLost());
        QVERIFY(!window->currentCamera() || !window->currentCamera()->isActive());
        // On the screen: the note's dark panel, not the last picture.
        QVERIFY2(testenv::waitUntil(
                     [this] {
                         const auto [left, right] = leftAndRight();
                         return qGray(left.rgb()) < 60 && qGray(right.rgb()) < 60;
                     },
                     3000),
                 qPrintable(leftAndRight().first.name() + " " + leftAndRight().second.name()));
        QVERIFY(cameratest::whitePixels(window->geometry()) > 50);

        QMenu *menu = openMenu();
        QVERIFY(menu);
        QCOMPARE(entries(menu), (QStringList{"Camera", kFront, kSide, "Mirror"}));
        saveShot("camera-lost-menu.png");
        QCOMPARE(entries(menu, true), QStringList{"Mirror"});
        closeMenu(menu);
        QVERIFY(choose(kSide));
        QVERIFY2(showsFramesOf(QSize(320, 240)), qPrintable(cameratest::logText().right(3000)));
        QVERIFY(!label()->isVisible());
        QCOMPARE(stored(settings::key::cameraName).toString(), kSide);
    }
};

NORVEL_TEST_MAIN(TestCameraMenu, QApplication)
#include "tst_cameramenu.moc"
