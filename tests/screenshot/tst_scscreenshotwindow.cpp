#include "screenshot/scscreenshot.h"
#include "screenshot/scscreenshotwindow.h"

#include "app/settings.h"
#include "support/patternwindow.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

qreal ratio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// Logical to physical as Qt places windows: each value scaled and rounded.
QPoint physical(QPoint logical)
{
    return QPoint(qRound(logical.x() * ratio()), qRound(logical.y() * ratio()));
}

// A grab's size: each value scaled and truncated, never a pixel past what was framed.
QSize physical(QSize logical)
{
    return QSize(int(logical.width() * ratio()), int(logical.height() * ratio()));
}

QPushButton *button(SCScreenshotWindow &frame, const char *name)
{
    return frame.toolbarWindow()->findChild<QPushButton *>(name);
}

} // namespace

// Runs twice: at a device pixel ratio of 1 and with QT_SCALE_FACTOR=1.5.
class TestScreenshotWindow : public QObject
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
        store = settings::openSettings();
        store->setValue(settings::key::screenshotSaveLocation, folder.path());
        store->setValue(settings::key::screenshotFormat, "PNG");
    }

    void cleanup()
    {
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
    }

    // The frame's border and its toolbar (which sits inside a full-screen frame)
    // never reach the file: every pixel is the screen's.
    void fullScreenShotHoldsOnlyTheScreen()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(QGuiApplication::primaryScreen()->geometry());
        frame.setFullScreen(true);
        QVERIFY(showFrame(frame));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(frame.toolbarWindow()->geometry().topRight(), QPoint(screen.right() - 4 - 1, 4));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        // A real key press: the frame has the keyboard focus.
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(saved.wait(10000));
        const QImage image(saved.first().first().toString());
        QCOMPARE(image.size(), physical(screen.size()));
        QString report;
        QCOMPARE(PatternWindow::mismatches(image, QPoint(0, 0), &report), 0);
        QVERIFY(!frame.isVisible());
        QVERIFY(!frame.toolbarWindow()->isVisible());
    }

    void regionShotHasTheFramedAreaInPhysicalPixels_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("even") << QRect(200, 150, 400, 300);
        QTest::newRow("odd") << QRect(333, 71, 201, 157);
    }

    void regionShotHasTheFramedAreaInPhysicalPixels()
    {
        QFETCH(QRect, area);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        // Under the frame, right-aligned, 2 pixels below.
        QCOMPARE(frame.toolbarWindow()->geometry().topRight(), QPoint(area.right() - 1, area.bottom() + 2));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::mouseClick(button(frame, "saveButton"), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        QCOMPARE(image.size(), physical(area.size()));
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, physical(area.topLeft()), &report) == 0, qPrintable(report));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    }

    // A frame moved partly past the screen's edge gives the part on the screen,
    // pixel for pixel (a grab reaching past the screen fails as a whole).
    void frameBeyondTheScreenEdge()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(QRect(screen.bottomRight() - QPoint(150, 100), QSize(300, 200)));
        QVERIFY(showFrame(frame));
        QVERIFY(!screen.contains(frame.geometry()));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::mouseClick(button(frame, "saveButton"), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        // The screen's own size from the X server: its logical size times the
        // ratio can be a pixel more than it has.
        const QStringList pixels = testenv::run("xdotool", {"getdisplaygeometry"}).split(' ', Qt::SkipEmptyParts);
        QCOMPARE(pixels.size(), 2);
        const QPoint origin = physical(frame.geometry().topLeft());
        const QRect expected = QRect(origin, physical(frame.size())) & QRect(0, 0, pixels[0].toInt(), pixels[1].toInt());
        QCOMPARE(image.size(), expected.size());
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, origin, &report) == 0, qPrintable(report));
    }

    // Strokes land where they were drawn; a failed save keeps the frame, the
    // toolbar and the strokes for another try; Clear removes them.
    void strokesSurviveAFailedSaveAndClearRemovesThem()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "drawButton"), Qt::LeftButton);
        QVERIFY(frame.isDrawingMode());
        QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(50, 100));
        for (int x = 60; x <= 250; x += 10)
            QTest::mouseMove(&frame, QPoint(x, 100));
        QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(250, 100));

        QFile blocker(folder.path() + "/a-file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        store->setValue(settings::key::screenshotSaveLocation, folder.path() + "/a-file/shots");
        QSignalSpy error(&screenshot, &SCScreenshot::error);
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(error.count(), 1);
        QCOMPARE(saved.count(), 0);
        QVERIFY(frame.isVisible());
        QVERIFY(frame.toolbarWindow()->isVisible());
        QCOMPARE(frame.geometry(), area);

        store->setValue(settings::key::screenshotSaveLocation, folder.path());
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        QImage image(saved.takeFirst().first().toString());
        QCOMPARE(image.size(), physical(area.size()));
        const int y = qRound(100 * ratio());
        for (int x : {60, 100, 150, 200, 240})
            QCOMPARE(image.pixelColor(qRound(x * ratio()), y), QColor(255, 0, 0));
        // Away from the stroke the screen is untouched.
        QCOMPARE(image.pixel(qRound(150 * ratio()), qRound(50 * ratio())) & 0xffffff,
                 PatternWindow::colourAt(physical(area.topLeft()).x() + qRound(150 * ratio()),
                                         physical(area.topLeft()).y() + qRound(50 * ratio()))
                     & 0xffffff);

        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QTest::mouseClick(button(frame, "clearButton"), Qt::LeftButton);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        image = QImage(saved.first().first().toString());
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, physical(area.topLeft()), &report) == 0, qPrintable(report));
    }

    // Switching the pen off keeps what was drawn, in the window and in the file.
    void strokesStayWhenThePenIsSwitchedOff()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "drawButton"), Qt::LeftButton);
        QTest::mousePress(&frame, Qt::LeftButton, {}, QPoint(50, 100));
        for (int x = 60; x <= 250; x += 10)
            QTest::mouseMove(&frame, QPoint(x, 100));
        QTest::mouseRelease(&frame, Qt::LeftButton, {}, QPoint(250, 100));
        QTest::mouseClick(button(frame, "drawButton"), Qt::LeftButton);
        QVERIFY(!frame.isDrawingMode());

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        const int y = qRound(100 * ratio());
        for (int x : {60, 150, 240})
            QCOMPARE(image.pixelColor(qRound(x * ratio()), y), QColor(255, 0, 0));
    }

    void escapeAndCloseCancelAndSaveNothing_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }

    void escapeAndCloseCancelAndSaveNothing()
    {
        QFETCH(bool, byKey);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(300, 300, 200, 200);
        QVERIFY(showFrame(frame));
        QSignalSpy cancelled(&frame, &SCScreenshotWindow::screenshotCancelled);
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        if (byKey)
            testenv::run("xdotool", {"key", "Escape"});
        else
            QTest::mouseClick(button(frame, "cancelButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return cancelled.count() == 1; }, 5000));
        QVERIFY(!frame.isVisible());
        QVERIFY(!frame.toolbarWindow()->isVisible());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 0);
    }

    // A click inside the frame goes to the window below, which takes the
    // keyboard: Return and Escape still reach the frame.
    void keysWorkAfterAClickInside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("Return captures") << "Return";
        QTest::newRow("Escape cancels") << "Escape";
    }
    void keysWorkAfterAClickInside()
    {
        QFETCH(QString, key);
        const QRect area(300, 300, 400, 300);
        QWidget below; // an ordinary window, which a click gives the keyboard
        below.setGeometry(area.adjusted(-50, -50, 50, 50));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QSignalSpy cancelled(&frame, &SCScreenshotWindow::screenshotCancelled);
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        const QPoint inside = physical(area.topLeft() + QPoint(30, 150));
        testenv::run("xdotool", {"mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "1"});
        QTRY_COMPARE(QApplication::activeWindow(), &below);
        QVERIFY(frame.isVisible());

        testenv::run("xdotool", {"key", key});
        if (key == "Escape") {
            QTRY_COMPARE(cancelled.count(), 1);
            QCOMPARE(saved.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
        }
        QVERIFY(!frame.isVisible());
    }

    // Regions at the screen's edges: the toolbar lies wholly on the screen
    // (outside the region where there is room) and its capture button works.
    void toolbarIsOnTheScreenAtTheEdges_data()
    {
        QTest::addColumn<QRect>("area");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const int w = screen.width(), h = screen.height();
        QTest::newRow("bottom edge") << QRect(300, h - 300, 400, 300);
        QTest::newRow("bottom-right corner") << QRect(w - 400, h - 300, 400, 300);
        QTest::newRow("bottom-left corner") << QRect(0, h - 300, 400, 300);
        QTest::newRow("right edge") << QRect(w - 400, 300, 400, 300);
        QTest::newRow("top edge") << QRect(300, 0, 400, 300);
        QTest::newRow("as tall as the screen") << QRect(600, 0, 400, h);
    }
    void toolbarIsOnTheScreenAtTheEdges()
    {
        QFETCH(QRect, area);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QWidget *toolbar = frame.toolbarWindow();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QTRY_VERIFY2(screen.contains(toolbar->geometry()), qPrintable(describe(frame)));
        if (area.height() < screen.height())
            QVERIFY2(!toolbar->geometry().intersects(area), qPrintable(describe(frame)));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::qWait(200); // the toolbar's place reaches the X server
        const QPoint capture = physical(button(frame, "saveButton")->mapToGlobal(QPoint(15, 15)));
        testenv::run("xdotool", {"mousemove", QString::number(capture.x()), QString::number(capture.y()), "click", "1"});
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
    }

    // Resizing by an edge, no moving by the inside, moving by the toolbar, with
    // the real pointer.
    void frameFollowsThePointer()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(400, 200, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));

        // Even logical positions are whole physical pixels at both ratios.
        drag(physical(area.topLeft() + QPoint(4, 100)), physical(area.topLeft() + QPoint(54, 140)));
        const QRect narrower(450, 200, 250, 200);
        // At 1.5 the window system may round the width by a pixel.
        const int slack = ratio() == 1 ? 0 : 1;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return frame.geometry().topLeft() == narrower.topLeft()
                             && qAbs(frame.width() - narrower.width()) <= slack && frame.height() == narrower.height();
                     },
                     3000),
                 qPrintable(describe(frame)));
        const QRect before = frame.geometry();

        drag(physical(QPoint(560, 300)), physical(QPoint(620, 360)));
        QTest::qWait(200);
        QCOMPARE(frame.geometry(), before);

        const QRect bar = frame.toolbarWindow()->geometry();
        const QPoint freeArea(bar.left() + 100, bar.top() + 16); // the stretch between the buttons
        QVERIFY(!frame.toolbarWindow()->childAt(frame.toolbarWindow()->mapFromGlobal(freeArea)));
        drag(physical(freeArea), physical(freeArea + QPoint(-100, 40)));
        const QRect moved = before.translated(-100, 40);
        QVERIFY2(QTest::qWaitFor([&] { return frame.geometry() == moved; }, 3000), qPrintable(describe(frame)));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return frame.toolbarWindow()->geometry().topRight()
                             == QPoint(moved.right() - 1, moved.bottom() + 2);
                     },
                     3000),
                 qPrintable(describe(frame)));
    }

private:
    static QString describe(const SCScreenshotWindow &frame)
    {
        const auto text = [](const QRect &r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
        return "frame " + text(frame.geometry()) + ", toolbar " + text(frame.toolbarWindow()->geometry());
    }

    static bool showFrame(SCScreenshotWindow &frame)
    {
        frame.show();
        return QTest::qWaitForWindowExposed(&frame) && QTest::qWaitForWindowExposed(frame.toolbarWindow())
            && QTest::qWaitForWindowActive(&frame);
    }

    // A press, a move in steps and a release of the real pointer (physical pixels).
    static void drag(QPoint from, QPoint to)
    {
        testenv::run("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        QTest::qWait(50);
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + (to - from) * step / 5;
            testenv::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(30);
        }
        testenv::run("xdotool", {"mouseup", "1"});
        QTest::qWait(100);
    }

    PatternWindow pattern;
    QTemporaryDir folder;
    std::unique_ptr<QSettings> store;
};

NORVEL_TEST_MAIN(TestScreenshotWindow, QApplication)
#include "tst_scscreenshotwindow.moc"
