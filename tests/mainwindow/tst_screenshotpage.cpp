#include "mainwindow/scmainwindow.h"

#include "app/settings.h"
#include "recording/scfullscreentoolbar.h"
#include "screenshot/screenshotcountdown.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"
#include "support/mainwindow.h"
#include "support/mouse.h"
#include "support/patternwindow.h"
#include "tools/areaselector.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

qreal ratio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// The screen's size in physical pixels, from the X server: the toolkit's logical
// size times the ratio can be a pixel more (2560 / 1.5 shows as 1707).
QSize screenPixels()
{
    const QStringList size = testenv::run("xdotool", {"getdisplaygeometry"}).split(' ', Qt::SkipEmptyParts);
    return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
}

// Answers the next message box with its default button; first hands it to look.
void answerNextBox(std::function<void(QMessageBox *)> look)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, look] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            timer->deleteLater();
            look(box);
            box->defaultButton() ? box->defaultButton()->click() : box->buttons().value(0)->click();
            return;
        }
    });
    timer->start(30);
}

} // namespace

// The Screenshot page driven as a user drives it, with a window of known pixels
// under everything. Runs at a device pixel ratio of 1 and of 1.5.
class TestScreenshotPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(pattern.showAndWait());
    }

    void init()
    {
        QVERIFY(folder.isValid());
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        // Two levels that do not exist yet: made on the first save.
        store->setValue(settings::key::screenshotSaveLocation, folder.path() + "/two/levels");
        store->setValue(settings::key::screenshotFormat, "PNG");
        store->setValue(settings::key::screenshotDelay, 0);
        store->setValue(settings::key::screenshotStill, false);
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->move(500, 200);
        QVERIFY(QTest::qWaitFor([&] { return window->pos() == QPoint(500, 200); }, 3000));
        QTest::mouseClick(child<QPushButton>("screenshotTab"), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>("mainFunctionPages")->currentWidget(), child<QWidget>("screenshotPage"));
    }

    void cleanup()
    {
        window.reset();
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }

    void fullScreenTileSavesTheScreenAndShowsItInTheLibrary()
    {
        QCOMPARE(child<QLineEdit>("screenshotFileLocationLineEdit")->text(), folder.path() + "/two/levels");
        // The recording page's full-screen mode shows its toolbar: it must stay out too.
        QTest::mouseClick(child<QPushButton>("recordingTab"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
        QVERIFY(window->toolbar() && QTest::qWaitForWindowExposed(window->toolbar()));
        QTest::mouseClick(child<QPushButton>("screenshotTab"), Qt::LeftButton);
        SCScreenshotWindow *frame = startFullScreen();
        QVERIFY(frame);

        QString boxText;
        bool filesPageBeforeBoxClosed = true;
        answerNextBox([&](QMessageBox *box) {
            boxText = box->text();
            filesPageBeforeBoxClosed = page() == child<QWidget>("filesPage");
        });
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        QVERIFY(!filesPageBeforeBoxClosed);

        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString path = folder.path() + "/two/levels/" + files.first();
        QCOMPARE(boxText, "Screenshot saved to: " + path);

        // The file holds the screen only: no frame, toolbar or main window.
        const QImage image(path);
        QCOMPARE(image.size(), screenPixels());
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, QPoint(0, 0), &report) == 0, qPrintable(report));

        // The library has it as a screenshot; the Files page shows it, selected.
        QVERIFY(QTest::qWaitFor([&] { return page() == child<QWidget>("filesPage"); }, 3000));
        QVERIFY(child<QPushButton>("fileTab")->isChecked());
        QVERIFY(child<QPushButton>("imageTab")->isChecked());
        QVERIFY(!child<QPushButton>("videoTab")->isChecked());
        auto *list = child<QListView>("fileListView");
        QCOMPARE(list->model()->rowCount(), 1);
        const QModelIndexList selected = list->selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), 0);
        QCOMPARE(selected.first().data(SCFileManager::PathRole).toString(), path);

        // The main window is back where it was; the frame is gone.
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), QPoint(500, 200));
        QVERIFY(!frame->isVisible());
    }

    // A delay chosen on the page: Full Screen shows the seconds left over the
    // screen, without a frame or the keyboard, then saves the screen alone;
    // the choice is kept for the next start.
    void delayedFullScreenShotCountsThenSaves()
    {
        auto *delay = child<QComboBox>("screenshotDelayComboBox");
        QCOMPARE(delay->currentIndex(), 0);
        delay->setCurrentIndex(1);
        QCOMPARE(delay->currentText(), "3 s");
        QCOMPARE(settings::openSettings()->value(settings::key::screenshotDelay).toInt(), 3);

        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QWidget>("fullScreenShotWidget"), Qt::LeftButton);
        auto *countdown = window->findChild<ScreenshotCountdown *>();
        QVERIFY(countdown);
        QVERIFY(QTest::qWaitForWindowExposed(countdown));
        QCOMPARE(countdown->text(), "3");
        QVERIFY(QGuiApplication::primaryScreen()->geometry().contains(countdown->geometry()));
        QTRY_COMPARE_WITH_TIMEOUT(countdown->text(), "2", 2000);
        QVERIFY(!window->currentScreenshotWindow() || !window->currentScreenshotWindow()->isVisible());
        QVERIFY(QApplication::activeWindow() != countdown);

        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage image(folder.path() + "/two/levels/" + files.first());
        QCOMPARE(image.size(), screenPixels());
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, QPoint(0, 0), &report) == 0, qPrintable(report));
        QTRY_VERIFY(!window->findChild<ScreenshotCountdown *>());

        window.reset();
        window = std::make_unique<SCMainWindow>();
        QCOMPARE(child<QComboBox>("screenshotDelayComboBox")->currentIndex(), 1);
    }

    // Select Region with the real pointer, strokes drawn with it too: the file is
    // the framed area in physical pixels, the strokes where they were drawn.
    void regionTileFramesTheDraggedArea_data()
    {
        QTest::addColumn<QPoint>("from"); // physical, as the pointer moves
        QTest::addColumn<QPoint>("to");
        QTest::newRow("whole logical pixels at 1 and 1.5") << QPoint(300, 240) << QPoint(900, 600);
        QTest::newRow("thirds of a logical pixel at 1.5") << QPoint(300, 200) << QPoint(899, 599);
    }
    void regionTileFramesTheDraggedArea()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        // Twice: still one selection, one frame, nothing left connected.
        QTest::mouseClick(child<QWidget>("selectRegionShotWidget"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("selectRegionShotWidget"), Qt::LeftButton);
        AreaSelector *selector = testenv::visibleAreaSelector();
        QVERIFY(selector);
        QVERIFY(QTest::qWaitForWindowExposed(selector));
        testenv::mouse::drag(from, to);
        const QRect area = AreaSelector::spannedArea((QPointF(from) / ratio()).toPoint(), (QPointF(to) / ratio()).toPoint());
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow(); }, 5000));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY(QTest::qWaitFor([&] { return frame->geometry() == area; }, 3000));
        QVERIFY(!selector->isVisible());
        QCOMPARE(visibleFrames(), 1);
        Q_EMIT selector->areaSelected(QRect(10, 10, 200, 200));
        QCOMPARE(window->currentScreenshotWindow(), frame);

        QTest::mouseClick(frame->toolbarWindow()->findChild<QPushButton *>("drawButton"), Qt::LeftButton);
        const QPoint strokeFrom = area.topLeft() + QPoint(40, 100), strokeTo = area.topLeft() + QPoint(300, 100);
        testenv::mouse::drag((QPointF(strokeFrom) * ratio()).toPoint(), (QPointF(strokeTo) * ratio()).toPoint(), 20);

        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QVERIFY(QTest::qWaitForWindowActive(frame));
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage image(folder.path() + "/two/levels/" + files.first());
        // Exactly the pixels the pointer spanned, both ends included.
        QCOMPARE(image.size(), QSize(to.x() - from.x() + 1, to.y() - from.y() + 1));
        const int y = qRound(100 * ratio());
        for (int x : {60, 150, 280})
            QCOMPARE(image.pixelColor(qRound(x * ratio()), y), QColor(255, 0, 0));
        // Elsewhere the screen's own pixels from where the drag began: compare
        // the part above the stroke.
        QString report;
        QVERIFY2(PatternWindow::mismatches(image.copy(0, 0, image.width(), y - 6), from, &report) == 0,
                 qPrintable(report));
    }

    // Select Window: hover and click another window with the real pointer; the
    // frame takes that window's rectangle, decorations included.
    void windowTileFramesTheClickedWindow()
    {
        QWidget target;
        target.setWindowTitle("target");
        target.setAutoFillBackground(true);
        QPalette palette = target.palette();
        palette.setColor(QPalette::Window, QColor(20, 160, 90));
        target.setPalette(palette);
        target.setGeometry(700, 300, 400, 260);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QVERIFY(QTest::qWaitFor([&] { return target.frameGeometry() != target.geometry(); }, 10000)); // framed (the window manager may be slow on a busy machine)

        QTest::mouseClick(child<QWidget>("selectWindowShotWidget"), Qt::LeftButton);
        const QPoint centre = (QPointF(target.geometry().center()) * ratio()).toPoint();
        testenv::mouse::moveTo(centre);
        QTest::qWait(300);
        testenv::mouse::click(centre);
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow(); }, 5000));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QRect wanted = target.frameGeometry();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QRect got = frame->geometry();
                         return (got.topLeft() - wanted.topLeft()).manhattanLength() <= 2
                             && qAbs(got.width() - wanted.width()) <= 1 && qAbs(got.height() - wanted.height()) <= 1;
                     },
                     3000),
                 qPrintable(QString("%1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));

        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QTest::keyClick(frame, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage image(folder.path() + "/two/levels/" + files.first());
        QCOMPARE(image.size(), QSize(int(frame->width() * ratio()), int(frame->height() * ratio())));
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(20, 160, 90));
    }

    // Our own main window picked: the user wants it in the picture, so it is
    // neither hidden nor filled with what lies beneath it for the grab.
    void pickedMainWindowIsInThePicture()
    {
        QTest::mouseClick(child<QWidget>("selectWindowShotWidget"), Qt::LeftButton);
        const QRect own = window->frameGeometry();
        const QPoint centre = (QPointF(own.center()) * ratio()).toPoint();
        testenv::mouse::moveTo(centre);
        QTest::qWait(300);
        testenv::mouse::click(centre);
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow(); }, 5000));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY2(QTest::qWaitFor([&] { return (frame->geometry().topLeft() - own.topLeft()).manhattanLength() <= 2; }, 3000),
                 qPrintable(QString("%1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));
        const QImage rendered = window->grab().toImage();

        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QTest::keyClick(frame, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage image(folder.path() + "/two/levels/" + files.first());
        // Hardly a pixel of the wallpaper: the window covers it.
        const QPoint origin = (QPointF(frame->geometry().topLeft()) * ratio()).toPoint();
        QVERIFY2(PatternWindow::mismatches(image, origin) > image.width() * image.height() * 9 / 10,
                 "the file shows the wallpaper behind the main window");
        // And the window as it paints itself: nearly every pixel (the tile under
        // the pointer may show its hover a moment later, the edges are rounded).
        const QPoint shift = (QPointF(window->geometry().topLeft()) * ratio()).toPoint() - origin;
        int same = 0, compared = 0;
        for (int y = 2; y < image.height() - 2; y += 3) {
            for (int x = 2; x < image.width() - 2; x += 3) {
                const QPoint at = QPoint(x, y) - shift;
                if (!rendered.rect().contains(at))
                    continue;
                ++compared;
                const QColor a = image.pixelColor(x, y), b = rendered.pixelColor(at);
                same += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= 12;
            }
        }
        QVERIFY2(compared > 0 && same >= compared * 9 / 10,
                 qPrintable(QString("%1 of %2 pixels as the window paints them").arg(same).arg(compared)));
        QVERIFY(window->isVisible());
        // The pick was only a pick: the tile under the pointer (Select Region)
        // did not start its own selection.
        QVERIFY(!testenv::visibleAreaSelector());
    }

    // The picker reports physical pixels: 300, 150, 900 x 600 is 200, 100,
    // 600 x 400 at 1.5.
    void pickedRectangleBecomesLogical()
    {
        window->onScreenshotWindowSelected(QRect(300, 150, 900, 600));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QRect expected = ratio() == 1 ? QRect(300, 150, 900, 600) : QRect(200, 100, 600, 400);
        QVERIFY(QTest::qWaitFor([&] { return frame->geometry() == expected; }, 3000));
    }

    void jpgFormatWritesJpeg()
    {
        child<QComboBox>("screenshotFormatComboBox")->setCurrentText("JPG");
        QCOMPARE(settings::openSettings()->value(settings::key::screenshotFormat).toString(), QString("JPG"));
        SCScreenshotWindow *frame = startFullScreen();
        QVERIFY(frame);
        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QTest::keyClick(frame, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith(".jpg"));
        QImageReader reader(folder.path() + "/two/levels/" + files.first());
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
    }

    void failedSaveShowsTheErrorAndKeepsTheFrame()
    {
        QFile blocker(folder.path() + "/a-file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        settings::openSettings()->setValue(settings::key::screenshotSaveLocation, folder.path() + "/a-file/shots");
        SCScreenshotWindow *frame = startFullScreen();
        QVERIFY(frame);

        QString boxText;
        bool frameShownWithTheBox = false;
        answerNextBox([&](QMessageBox *box) {
            boxText = box->text();
            frameShownWithTheBox = frame->isVisible() && frame->toolbarWindow()->isVisible();
        });
        QTest::keyClick(frame, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        QVERIFY2(boxText.startsWith("Screenshot error: Failed to save screenshot to " + folder.path() + "/a-file/shots/"),
                 qPrintable(boxText));
        QVERIFY(frameShownWithTheBox);
        QTest::qWait(100);
        QVERIFY(frame->isVisible());
        QCOMPARE(page(), child<QWidget>("screenshotPage"));
        QVERIFY(window->isVisible());
    }

    // Still Screen, kept in the settings: Full Screen and Select Region take the
    // screen when they start, so another program's window closed before the
    // area is chosen is still in the file (and our main window is not); off,
    // the file holds the screen at the capture. Prints the time from the tile
    // to the frame (or the area selector) and the picture on the screen.
    void stillScreenTilesKeepTheMomentTheyStarted_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<bool>("region");
        QTest::newRow("still, full screen") << true << false;
        QTest::newRow("still, region") << true << true;
        QTest::newRow("live, full screen") << false << false;
        QTest::newRow("live, region") << false << true;
    }
    void stillScreenTilesKeepTheMomentTheyStarted()
    {
        QFETCH(bool, still);
        QFETCH(bool, region);
        auto *option = child<QCheckBox>("screenshotStillCheckBox");
        QVERIFY(option && !option->isChecked());
        option->setChecked(still);
        QCOMPARE(settings::openSettings()->value(settings::key::screenshotStill, false).toBool(), still);

        // Even logical values: whole physical pixels at 1 and 1.5; clear of the main window.
        const QRect otherArea(60, 560, 200, 120);
        const QRect otherPixels((QPointF(otherArea.topLeft()) * ratio()).toPoint(),
                                (QSizeF(otherArea.size()) * ratio()).toSize());
        const QColor colour(30, 140, 220);
        SolidWindow other(otherArea, colour);
        QVERIFY(other.showActive());
        QTest::qWait(200); // on the screen

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QWidget>(region ? "selectRegionShotWidget" : "fullScreenShotWidget"), Qt::LeftButton);
        QWidget *shown = region ? static_cast<QWidget *>(testenv::visibleAreaSelector()) : window->currentScreenshotWindow();
        QVERIFY(shown && QTest::qWaitForWindowExposed(shown));
        QList<QWidget *> pictures = stillWindows();
        QCOMPARE(pictures.size(), still ? QGuiApplication::screens().size() : 0);
        for (QWidget *picture : std::as_const(pictures))
            QVERIFY(QTest::qWaitForWindowExposed(picture));
        qInfo("%s, %s: %lld ms from the tile to the %s shown", still ? "still" : "live",
              region ? "region" : "full screen", clock.elapsed(), region ? "area selector" : "frame");
        other.hide(); // closed before the area is chosen
        if (!still)
            QTest::qWait(300); // what lay beneath repaints there (without a compositor it must)

        const QPoint from = (QPointF(40, 540) * ratio()).toPoint(), to = (QPointF(400, 700) * ratio()).toPoint();
        if (region)
            testenv::mouse::drag(from, to);
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow(); }, 5000));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QCOMPARE(bool(frame->stillScreen()), still);
        // The desktop here is this process's own window: it repaints where the
        // selector lay only while the event loop runs, never during the grab.
        if (!still)
            QTest::qWait(300);
        if (still && !region) {
            // Select Region while this frame is open: its picture is taken anew,
            // without this frame's picture in it.
            QTest::mouseClick(child<QWidget>("selectRegionShotWidget"), Qt::LeftButton);
            AreaSelector *selector = testenv::visibleAreaSelector();
            QVERIFY(selector && QTest::qWaitForWindowExposed(selector));
            QCOMPARE(stillWindows().size(), 2 * QGuiApplication::screens().size());
            QWidget *fresh = nullptr;
            for (QWidget *picture : stillWindows()) {
                if (!frame->stillScreen()->windows().contains(picture) && picture->geometry().topLeft() == QPoint(0, 0))
                    fresh = picture;
            }
            QVERIFY(fresh);
            const QPoint centre = otherPixels.center();
            QCOMPARE(fresh->grab().toImage().pixel(centre) & 0xffffff, PatternWindow::colourAt(centre.x(), centre.y()) & 0xffffff);
            QTest::keyClick(selector, Qt::Key_Escape);
            QCOMPARE(stillWindows().size(), QGuiApplication::screens().size());
            frame->activateWindow();
        }
        QString boxText;
        answerNextBox([&](QMessageBox *box) { boxText = box->text(); });
        QTest::keyClick(frame, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 10000));
        QVERIFY(stillWindows().isEmpty());
        const QStringList files = QDir(folder.path() + "/two/levels").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QImage image(folder.path() + "/two/levels/" + files.first());
        const QPoint origin = region ? from : QPoint(0, 0);
        QCOMPARE(image.size(), region ? QSize(to.x() - from.x() + 1, to.y() - from.y() + 1) : screenPixels());
        int wrong = 0;
        QRect wrongArea;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPoint at = origin + QPoint(x, y);
                const QRgb expected = still && otherPixels.contains(at) ? colour.rgb() : PatternWindow::colourAt(at.x(), at.y());
                if ((image.pixel(x, y) & 0xffffff) != (expected & 0xffffff)) {
                    ++wrong;
                    wrongArea |= QRect(at, QSize(1, 1));
                }
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels wrong within %2,%3 %4x%5 (the other window: %6,%7 %8x%9)")
                                            .arg(wrong).arg(wrongArea.x()).arg(wrongArea.y()).arg(wrongArea.width())
                                            .arg(wrongArea.height()).arg(otherPixels.x()).arg(otherPixels.y())
                                            .arg(otherPixels.width()).arg(otherPixels.height())));
        if (!still)
            return;

        if (region) {
            // Escape on the area selector: no file, and the picture goes.
            QTest::mouseClick(child<QWidget>("selectRegionShotWidget"), Qt::LeftButton);
            AreaSelector *selector = testenv::visibleAreaSelector();
            QVERIFY(selector && QTest::qWaitForWindowExposed(selector));
            QCOMPARE(stillWindows().size(), QGuiApplication::screens().size());
            QTest::keyClick(selector, Qt::Key_Escape);
            QVERIFY(stillWindows().isEmpty());
            QCOMPARE(QDir(folder.path() + "/two/levels").entryList(QDir::Files).size(), 1);
        }
        window.reset();
        window = std::make_unique<SCMainWindow>();
        QVERIFY(child<QCheckBox>("screenshotStillCheckBox")->isChecked());
    }

    // A delay with Still Screen: the picture is taken when the count ends,
    // without the count in it, and the frame opens on it instead of saving.
    void delayedStillShotOpensTheFrameOnThePicture()
    {
        child<QComboBox>("screenshotDelayComboBox")->setCurrentIndex(1);
        child<QCheckBox>("screenshotStillCheckBox")->setChecked(true);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QWidget>("fullScreenShotWidget"), Qt::LeftButton);
        QVERIFY(window->findChild<ScreenshotCountdown *>());
        SCScreenshotWindow *frame = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (frame = window->currentScreenshotWindow()) && frame->isVisible(); }, 8000));
        QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(frame->stillScreen());
        QTRY_VERIFY(!window->findChild<ScreenshotCountdown *>());
        QString report;
        const QImage picture = frame->stillScreen()->area(QRect(QPoint(0, 0), screenPixels()));
        QVERIFY2(PatternWindow::mismatches(picture, QPoint(0, 0), &report) == 0, qPrintable(report));
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(frame, Qt::Key_Escape);
        QVERIFY(stillWindows().isEmpty());
        QCOMPARE(QDir(folder.path() + "/two/levels").entryList(QDir::Files).size(), 0);
    }

private:
    // The still picture's windows on the screen.
    static QList<QWidget *> stillWindows()
    {
        QList<QWidget *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "stillScreen" && widget->isVisible())
                found.append(widget);
        }
        return found;
    }

    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    static int visibleFrames()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<SCScreenshotWindow *>(widget) && widget->isVisible();
        return count;
    }

    QWidget *page() const { return child<QStackedWidget>("mainFunctionPages")->currentWidget(); }

    // Clicks the Full Screen tile and waits until the frame takes the keyboard.
    SCScreenshotWindow *startFullScreen()
    {
        QTest::mouseClick(child<QWidget>("fullScreenShotWidget"), Qt::LeftButton);
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        if (!frame || !QTest::qWaitForWindowExposed(frame) || !QTest::qWaitForWindowActive(frame))
            return nullptr;
        if (frame->geometry() != QGuiApplication::primaryScreen()->geometry())
            return nullptr;
        return frame;
    }

    PatternWindow pattern;
    QTemporaryDir folder;
    std::unique_ptr<SCMainWindow> window;
};

NORVEL_TEST_MAIN(TestScreenshotPage, QApplication)
#include "tst_screenshotpage.moc"
