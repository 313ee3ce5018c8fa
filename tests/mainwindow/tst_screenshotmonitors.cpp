#include "mainwindow/scmainwindow.h"

#include "app/settings.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"
#include "support/desktop.h"
#include "support/mainwindow.h"
#include "support/messagebox.h"
#include "support/testenv.h"
#include "tools/areaselector.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

using namespace testenv;

// Screenshots on an X screen of two monitors (1920x1080 primary, 1280x720 to
// its right) over a wallpaper whose every pixel differs: each file must be the
// root window's pixels at exactly the framed rectangle.
class TestScreenshotMonitors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        // The wallpaper first: hsetroot lays it out anew in each monitor it finds.
        wallpaper = std::make_unique<desktop::Wallpaper>();
        QVERIFY2(wallpaper->isShown(), qPrintable(wallpaper->error()));
        monitors = std::make_unique<desktop::Monitors>(desktop::primaryAndSmallerRight());
        QVERIFY2(monitors->waitUntilListed(), qPrintable(monitors->error()));
        // The screen before any window of ours: what every grab must show.
        screen = desktop::rootPixels(QRect(0, 0, 3200, 1080));
        QString report;
        QVERIFY2(desktop::mismatches(screen, desktop::wallpaperImage(screen.size()), &report) == 0, qPrintable(report));

        QVERIFY(folder.isValid());
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::screenshotSaveLocation, folder.path());
        store->setValue(settings::key::screenshotFormat, "PNG");
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->findChild<QPushButton *>("screenshotTab"), Qt::LeftButton);
    }

    void cleanupTestCase()
    {
        window.reset();
        monitors.reset();
    }

    void shotIsTheRootAtItsRectangle_data()
    {
        QTest::addColumn<bool>("perMonitorWallpaper");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("still"); // chosen on a picture of the whole desktop taken at the start
        // Then the wallpaper set again with the monitors there: hsetroot lays a
        // copy out in each, and the root at (1700, 300) shows the image's
        // (740, 480), at (0, 0) its (640, 0). The files must follow the root.
        for (const bool perMonitor : {false, true}) {
            const char *laidOut = perMonitor ? ", wallpaper per monitor" : "";
            QTest::addRow("region on the primary%s", laidOut) << perMonitor << false << QRect(200, 100, 600, 300) << false;
            QTest::addRow("region on the second monitor%s", laidOut)
                << perMonitor << false << QRect(2100, 150, 700, 400) << false;
            QTest::addRow("region spanning both%s", laidOut) << perMonitor << false << QRect(1700, 300, 801, 301) << false;
            QTest::addRow("region at the second monitor's corner%s", laidOut)
                << perMonitor << false << QRect(2900, 420, 300, 300) << false;
            QTest::addRow("full screen%s", laidOut) << perMonitor << true << QRect(0, 0, 1920, 1080) << false;
        }
        QTest::addRow("still: region on the second monitor") << true << false << QRect(2100, 150, 700, 400) << true;
        QTest::addRow("still: region spanning both") << true << false << QRect(1700, 300, 801, 301) << true;
        QTest::addRow("still: full screen") << true << true << QRect(0, 0, 1920, 1080) << true;
    }

    void shotIsTheRootAtItsRectangle()
    {
        QFETCH(bool, perMonitorWallpaper);
        QFETCH(bool, fullScreen);
        QFETCH(QRect, area);
        QFETCH(bool, still);
        window->findChild<QCheckBox *>("screenshotStillCheckBox")->setChecked(still);
        if (perMonitorWallpaper && !wallpaperPerMonitor) {
            window->hide();
            wallpaper = std::make_unique<desktop::Wallpaper>(desktop::Wallpaper::Layout::PerMonitor);
            QVERIFY2(wallpaper->isShown(), qPrintable(wallpaper->error()));
            screen = desktop::rootPixels(QRect(0, 0, 3200, 1080));
            QVERIFY(!screen.isNull());
            wallpaperPerMonitor = true;
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        }
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());

        SCScreenshotWindow *frame = nullptr;
        if (fullScreen) {
            QTest::mouseClick(window->findChild<QWidget *>("fullScreenShotWidget"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return (frame = window->currentScreenshotWindow()) && frame->isVisible(); },
                                    5000));
        } else {
            QTest::mouseClick(window->findChild<QWidget *>("selectRegionShotWidget"), Qt::LeftButton);
            AreaSelector *selector = testenv::visibleAreaSelector();
            QVERIFY(selector);
            Q_EMIT selector->areaSelected(QRect(300, 300, 200, 150));
            QVERIFY(QTest::qWaitFor([&] { return (frame = window->currentScreenshotWindow()) && frame->isVisible(); },
                                    5000));
            // Where the user drags it, onto any monitor, once the window manager
            // has placed it (a late answer to the first placement undoes a move).
            QVERIFY(QTest::qWaitForWindowExposed(frame));
            QTest::qWait(300);
            frame->setGeometry(area);
        }
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY2(QTest::qWaitFor([&] { return frame->geometry() == area; }, 5000),
                 qPrintable(QStringLiteral("the frame is at %1,%2 %3x%4")
                                .arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));
        QVERIFY(QTest::qWaitForWindowActive(frame));
        // The window manager has had its say: the frame stays where it was put.
        QTest::qWait(300);
        QVERIFY2(frame->geometry() == area, qPrintable(QStringLiteral("the frame went to %1,%2 %3x%4")
                                                         .arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));

        QCOMPARE(bool(frame->stillScreen()), still);
        if (still) {
            QCOMPARE(frame->stillScreen()->picture().size(), screen.size());
            if (fullScreen) {
                // The second monitor shows its part of the picture, pixel for pixel.
                const QRect second(1920, 0, 1280, 720);
                QString shownReport;
                QVERIFY2(desktop::mismatches(desktop::rootPixels(second), screen.copy(second), &shownReport) == 0,
                         qPrintable(shownReport));
            }
        }

        const MessageBoxAnswer box;
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return box.seen(); }, 15000));
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(box.shownText(), "Screenshot saved to: " + folder.path() + "/" + files.first());

        const QImage image(folder.path() + "/" + files.first());
        QString report;
        QVERIFY2(desktop::mismatches(image, screen.copy(area), &report) == 0, qPrintable(report));
    }

private:
    std::unique_ptr<desktop::Monitors> monitors;
    std::unique_ptr<desktop::Wallpaper> wallpaper;
    std::unique_ptr<SCMainWindow> window;
    QTemporaryDir folder;
    QImage screen;
    bool wallpaperPerMonitor = false;
};

NORVEL_TEST_MAIN(TestScreenshotMonitors, QApplication)
#include "tst_screenshotmonitors.moc"
