#include "screenshot/magnifier.h"
#include "screenshot/scscreenshot.h"
#include "screenshot/scscreenshotwindow.h"
#include "screenshot/stillscreen.h"

#include "app/settings.h"
#include "support/folderchooser.h"
#include "support/desktop.h"
#include "support/patternwindow.h"
#include "support/testenv.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSet>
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

// The physical pixels a file of the logical area holds, clipped to the screen's
// own size from the X server: its logical size times the ratio can be a pixel
// more than it has.
QRect fileArea(const QRect &logical)
{
    const QStringList pixels = testenv::run("xdotool", {"getdisplaygeometry"}).split(' ', Qt::SkipEmptyParts);
    const QRect screen = pixels.size() == 2 ? QRect(0, 0, pixels[0].toInt(), pixels[1].toInt()) : QRect();
    return QRect(physical(logical.topLeft()), physical(logical.size())) & screen;
}

QPushButton *button(SCScreenshotWindow &frame, const char *name)
{
    return frame.toolbarWindow()->findChild<QPushButton *>(name);
}

// A drag inside the frame in logical pixels, in steps.
void dragIn(QWidget &frame, QPoint from, QPoint to)
{
    QTest::mousePress(&frame, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&frame, from + (to - from) * step / 10);
    QTest::mouseRelease(&frame, Qt::LeftButton, {}, to);
}

// The file's pixel at a point of the frame given in logical pixels.
QRgb fileAt(const QImage &image, QPoint logical)
{
    return image.pixel(qRound(logical.x() * ratio()), qRound(logical.y() * ratio())) & 0xffffff;
}

// The screen's pixel (the pattern) under that point of a frame at `area`.
QRgb screenAt(QRect area, QPoint logical)
{
    const QPoint origin = physical(area.topLeft());
    return PatternWindow::colourAt(origin.x() + qRound(logical.x() * ratio()), origin.y() + qRound(logical.y() * ratio()))
        & 0xffffff;
}

bool nearColour(QRgb a, QRgb b, int slack)
{
    return qAbs(qRed(a) - qRed(b)) <= slack && qAbs(qGreen(a) - qGreen(b)) <= slack
        && qAbs(qBlue(a) - qBlue(b)) <= slack;
}

QString hex(QRgb pixel)
{
    return QColor(pixel).name();
}

// The screen's pixel as the X server shows it (physical pixels).
QRgb shownAt(QPoint physical)
{
    const QImage pixel = testenv::desktop::rootPixels(QRect(physical, QSize(1, 1)));
    return pixel.isNull() ? 0 : pixel.pixel(0, 0) & 0xffffff;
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
        // Under the frame, right-aligned, 2 pixels below; a toolbar wider than
        // what lies left of the frame's right edge stops at the screen's edge.
        const int right = qMax(area.right() - 1, frame.toolbarWindow()->width() - 1);
        QCOMPARE(frame.toolbarWindow()->geometry().topRight(), QPoint(right, area.bottom() + 2));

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
        const QPoint origin = physical(frame.geometry().topLeft());
        const QRect expected = fileArea(frame.geometry());
        QVERIFY(!expected.isEmpty());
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

    // Each tool drawn in the window lands in the file where it was drawn; the
    // hidden areas differ from the screen by far more than noise.
    void eachToolIsInTheFile_data()
    {
        QTest::addColumn<QByteArray>("toolButton");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QList<QPoint>>("painted"); // red, or the marker's red over the screen
        const QPoint left(50, 100), right(250, 100), topLeft(50, 50), bottomRight(250, 150);
        QTest::newRow("pen") << QByteArray("drawButton") << left << right << QList<QPoint>{{60, 100}, {240, 100}};
        QTest::newRow("line") << QByteArray("lineButton") << left << right << QList<QPoint>{{60, 100}, {240, 100}};
        QTest::newRow("arrow") << QByteArray("arrowButton") << left << right
                               << QList<QPoint>{{100, 100}, {236, 95}, {236, 105}};
        QTest::newRow("rectangle") << QByteArray("rectangleButton") << topLeft << bottomRight
                                   << QList<QPoint>{{50, 100}, {150, 50}, {250, 100}, {150, 150}};
        QTest::newRow("ellipse") << QByteArray("ellipseButton") << topLeft << bottomRight
                                 << QList<QPoint>{{150, 50}, {50, 100}, {250, 100}, {150, 150}};
        QTest::newRow("marker") << QByteArray("markerButton") << left << right << QList<QPoint>{{150, 100}, {150, 96}};
        QTest::newRow("counter") << QByteArray("counterButton") << QPoint(150, 100) << QPoint(150, 100)
                                 << QList<QPoint>{{141, 100}, {150, 90}};
        QTest::newRow("pixelate") << QByteArray("pixelateButton") << topLeft << bottomRight << QList<QPoint>{};
        QTest::newRow("blur") << QByteArray("blurButton") << topLeft << bottomRight << QList<QPoint>{};
    }

    void eachToolIsInTheFile()
    {
        QFETCH(QByteArray, toolButton);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QList<QPoint>, painted);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, toolButton.constData()), Qt::LeftButton);
        QVERIFY(frame.isDrawingMode());
        QCOMPARE(frame.colour(), QColor(Qt::red));
        QCOMPARE(frame.shapeWidth(), 3);
        if (from == to)
            QTest::mouseClick(&frame, Qt::LeftButton, {}, from);
        else
            dragIn(frame, from, to);
        QCOMPARE(frame.shapes().size(), 1);

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        QCOMPARE(image.size(), physical(area.size()));
        const bool marker = toolButton == "markerButton";
        for (const QPoint &point : painted) {
            QRgb expected = qRgb(255, 0, 0);
            if (marker) {
                const QRgb below = screenAt(area, point);
                const auto blend = [](int over, int under) { return (over * 110 + under * 145 + 127) / 255; };
                expected = qRgb(blend(255, qRed(below)), blend(0, qGreen(below)), blend(0, qBlue(below)));
            }
            QVERIFY2(nearColour(fileAt(image, point), expected, 3),
                     qPrintable(QString("%1,%2: %3, not %4").arg(point.x()).arg(point.y())
                                    .arg(hex(fileAt(image, point)), hex(expected))));
        }
        // Far from the shape the file is the screen.
        QCOMPARE(fileAt(image, QPoint(150, 20)), screenAt(area, QPoint(150, 20)));
        if (!painted.isEmpty())
            return;
        // Pixelate and blur. The screen here is a smooth ramp (one level a pixel),
        // so what is lost is the detail: most pixels change, by some levels on
        // average, and a pixelated area holds one colour per block.
        qint64 difference = 0, changed = 0, count = 0;
        QSet<QRgb> colours;
        for (int y = from.y() + 1; y < to.y() - 1; ++y) {
            for (int x = from.x() + 1; x < to.x() - 1; ++x, ++count) {
                const QRgb a = fileAt(image, QPoint(x, y)), b = screenAt(area, QPoint(x, y));
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
                changed += a != b;
                colours.insert(a);
            }
        }
        const double perChannel = double(difference) / (3.0 * count);
        const double share = double(changed) / count;
        const QString figures = QString("%1 levels a channel, %2 of the pixels changed, %3 colours")
                                    .arg(perChannel).arg(share).arg(colours.size());
        QVERIFY2(perChannel > 1.5 && share > 0.7, qPrintable(figures));
        if (toolButton == "pixelateButton") {
            const int block = annotation::pixelBlock(ratio());
            const int across = int((to.x() - from.x()) * ratio()) / block + 2;
            const int down = int((to.y() - from.y()) * ratio()) / block + 2;
            QVERIFY2(colours.size() <= across * down, qPrintable(figures));
        }
    }

    // Text is typed in place; Return (the real key, taken from the whole screen)
    // ends the text and keeps the frame; the next Return captures it with the text.
    void textIsTypedInPlace()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "textButton"), Qt::LeftButton);
        QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(50, 80));
        auto *editor = frame.findChild<QLineEdit *>("textEditor");
        QVERIFY(editor);
        QTRY_VERIFY(editor->hasFocus());
        testenv::run("xdotool", {"type", "--delay", "20", "Hello"});
        QTRY_COMPARE(editor->text(), QString("Hello"));
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        testenv::run("xdotool", {"key", "Return"});
        QTRY_COMPARE(frame.shapes().size(), 1);
        QTest::qWait(300); // a second delivery of the same key would capture now
        QCOMPARE(saved.count(), 0);
        QVERIFY(frame.isVisible());
        QCOMPARE(frame.shapes().first().text, QString("Hello"));

        testenv::run("xdotool", {"key", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        const QImage image(saved.first().first().toString());
        int red = 0;
        for (int y = 80; y < 110; ++y) {
            for (int x = 50; x < 150; ++x)
                red += nearColour(fileAt(image, QPoint(x, y)), qRgb(255, 0, 0), 40);
        }
        QVERIFY2(red > 20, qPrintable(QString::number(red)));
    }

    // The palette and the width menus change the next shape, not the ones drawn.
    void colourAndWidthApplyToTheNextShape()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "lineButton"), Qt::LeftButton);
        dragIn(frame, QPoint(50, 60), QPoint(250, 60));
        const auto choose = [&](const char *name, int index) {
            QTest::mouseClick(button(frame, name), Qt::LeftButton);
            auto *menu = button(frame, name)->findChild<QMenu *>();
            QVERIFY(menu);
            QTRY_VERIFY(menu->isVisible());
            menu->actions().at(index)->trigger();
            menu->hide();
        };
        choose("colourButton", 3);
        choose("widthButton", 3);
        QCOMPARE(frame.colour(), SCScreenshotWindow::paletteColours().at(3));
        QCOMPARE(frame.shapeWidth(), 8);
        dragIn(frame, QPoint(50, 140), QPoint(250, 140));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        QCOMPARE(hex(fileAt(image, QPoint(150, 60))), hex(qRgb(255, 0, 0)));
        QCOMPARE(fileAt(image, QPoint(150, 63)), screenAt(area, QPoint(150, 63))); // 3 px wide
        const QRgb blue = SCScreenshotWindow::paletteColours().at(3).rgb() & 0xffffff;
        QCOMPARE(hex(fileAt(image, QPoint(150, 140))), hex(blue));
        QCOMPARE(hex(fileAt(image, QPoint(150, 143))), hex(blue)); // 8 px wide
        QCOMPARE(fileAt(image, QPoint(150, 146)), screenAt(area, QPoint(150, 146)));
    }

    // Undo and redo by keys and buttons, over three lines drawn one below the other.
    void undoAndRedoReachTheFile_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("kept"); // which of the three lines the file shows
        QTest::newRow("none") << QStringList{} << QList<int>{0, 1, 2};
        QTest::newRow("Ctrl+Z twice") << QStringList{"Ctrl+Z", "Ctrl+Z"} << QList<int>{0};
        QTest::newRow("Ctrl+Shift+Z redoes") << QStringList{"Ctrl+Z", "Ctrl+Z", "Ctrl+Shift+Z"} << QList<int>{0, 1};
        QTest::newRow("Ctrl+Y redoes") << QStringList{"Ctrl+Z", "Ctrl+Y"} << QList<int>{0, 1, 2};
        QTest::newRow("buttons") << QStringList{"undoButton", "undoButton", "undoButton", "redoButton"}
                                 << QList<int>{0};
        QTest::newRow("clear undone") << QStringList{"clearButton", "Ctrl+Z"} << QList<int>{0, 1, 2};
        QTest::newRow("clear") << QStringList{"Ctrl+Z", "clearButton"} << QList<int>{};
    }

    void undoAndRedoReachTheFile()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, kept);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "lineButton"), Qt::LeftButton);
        const QList<int> rows{40, 100, 160};
        for (int y : rows)
            dragIn(frame, QPoint(50, y), QPoint(250, y));
        QCOMPARE(frame.shapes().size(), 3);
        for (const QString &step : steps) {
            if (step.endsWith("Button")) {
                QTest::mouseClick(button(frame, step.toLatin1().constData()), Qt::LeftButton);
                continue;
            }
            const QKeySequence sequence(step);
            QTest::keyClick(&frame, Qt::Key(sequence[0].key()), sequence[0].keyboardModifiers());
        }
        QCOMPARE(frame.shapes().size(), kept.size());

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        for (int i = 0; i < rows.size(); ++i) {
            const QPoint point(150, rows[i]);
            const QRgb expected = kept.contains(i) ? qRgb(255, 0, 0) : screenAt(area, point);
            QCOMPARE(hex(fileAt(image, point)), hex(expected));
        }
    }

    // Ctrl+C and the copy button put the picture with its shapes on the
    // clipboard and save nothing; the file saved after it has the same pixels.
    void copyPutsThePictureOnTheClipboard_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+C") << true;
        QTest::newRow("copy button") << false;
    }

    void copyPutsThePictureOnTheClipboard()
    {
        QFETCH(bool, byKey);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "rectangleButton"), Qt::LeftButton);
        dragIn(frame, QPoint(50, 50), QPoint(250, 150));
        QTest::mouseClick(button(frame, "pixelateButton"), Qt::LeftButton);
        dragIn(frame, QPoint(100, 70), QPoint(200, 130));
        QGuiApplication::clipboard()->clear();
        if (byKey)
            QTest::keyClick(&frame, Qt::Key_C, Qt::ControlModifier);
        else
            QTest::mouseClick(button(frame, "copyButton"), Qt::LeftButton);
        QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()
                    && QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
        const QImage copied = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 0);
        QVERIFY(frame.isVisible());
        QCOMPARE(frame.shapes().size(), 2);

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_Return);
        QCOMPARE(saved.count(), 1);
        const QImage file(saved.first().first().toString());
        QCOMPARE(copied.size(), file.size());
        QVERIFY(copied.convertToFormat(QImage::Format_RGB32) == file.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(hex(fileAt(file, QPoint(50, 100))), hex(qRgb(255, 0, 0)));
    }

    // Ctrl+S asks where the picture goes and writes it there with its shapes.
    void saveAsWritesWhereTheUserChose_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "name.png" << QByteArray("png");
        QTest::newRow("jpg typed over the png default") << "name.jpg" << QByteArray("jpeg");
    }

    void saveAsWritesWhereTheUserChose()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(100, 100, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        QTest::mouseClick(button(frame, "drawButton"), Qt::LeftButton);
        dragIn(frame, QPoint(50, 100), QPoint(250, 100));
        const QString chosen = folder.path() + "/chosen/" + name;
        QVERIFY(QDir().mkpath(folder.path() + "/chosen"));
        const auto answered = testenv::answerNextFolderChooser(chosen);
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::keyClick(&frame, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(*answered);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().first().toString(), chosen);
        QImageReader reader(chosen);
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), format);
        const QImage image = reader.read();
        QCOMPARE(image.size(), physical(area.size()));
        const QRgb pen = fileAt(image, QPoint(150, 100));
        QVERIFY2(qRed(pen) > 200 && qGreen(pen) < 60 && qBlue(pen) < 60, qPrintable(hex(pen)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 0); // nothing in the usual folder
        QVERIFY(!frame.isVisible());
    }

    // Return to a complete file with no shapes and with ten (pixelate and blur
    // among them), each taken a few times; the figures go to the log.
    void returnToFileWithTenShapes()
    {
        const QRect area(100, 100, 600, 400);
        qint64 best[2] = {-1, -1};
        qint64 paint = 0;
        for (int shapes : {0, 10}) {
            for (int round = 0; round < 3; ++round) {
                SCScreenshot screenshot;
                SCScreenshotWindow frame(&screenshot);
                frame.setGeometry(area);
                QVERIFY(showFrame(frame));
                const QList<QByteArray> tools{"drawButton", "lineButton", "arrowButton", "rectangleButton",
                                              "ellipseButton", "markerButton", "counterButton", "pixelateButton",
                                              "blurButton", "lineButton"};
                for (int i = 0; i < shapes; ++i) {
                    QTest::mouseClick(button(frame, tools[i].constData()), Qt::LeftButton);
                    const QPoint from(30 + 50 * i, 40), to(60 + 50 * i, 350);
                    if (tools[i] == "counterButton")
                        QTest::mouseClick(&frame, Qt::LeftButton, {}, from);
                    else
                        dragIn(frame, from, to);
                }
                QCOMPARE(frame.shapes().size(), shapes);
                QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
                QElapsedTimer clock;
                clock.start();
                QTest::keyClick(&frame, Qt::Key_Return);
                QCOMPARE(saved.count(), 1);
                const qint64 ms = clock.elapsed();
                QVERIFY(!QImage(saved.first().first().toString()).isNull());
                const int which = shapes ? 1 : 0;
                if (best[which] < 0 || ms < best[which]) {
                    best[which] = ms;
                    if (shapes)
                        paint = frame.lastTimings().paint;
                }
                cleanup();
            }
        }
        qInfo("Return to file, %dx%d logical at ratio %g, best of 3: no shapes %lld ms, ten shapes %lld ms "
              "(painting them %lld ms)",
              area.width(), area.height(), ratio(), best[0], best[1], paint);
        // Generous: the machine is shared; the shapes must not cost a user-visible second.
        QVERIFY2(best[1] - best[0] < 1000, qPrintable(QString::number(best[1] - best[0])));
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

    // A click on another window gives it the keyboard: Return and Escape
    // still reach the frame. A full-screen frame (which cannot move) lets a
    // click inside through to the window below.
    void keysWorkAfterAClickInside_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("Return captures") << "Return" << false;
        QTest::newRow("Escape cancels") << "Escape" << false;
        QTest::newRow("full screen: clicked through, Return captures") << "Return" << true;
    }
    void keysWorkAfterAClickInside()
    {
        QFETCH(QString, key);
        QFETCH(bool, fullScreen);
        const QRect area(300, 300, 400, 300);
        QWidget below; // an ordinary window, which a click gives the keyboard
        below.setGeometry(area.adjusted(-50, -50, 50, 50));
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(fullScreen ? QGuiApplication::primaryScreen()->geometry() : area);
        frame.setFullScreen(fullScreen);
        QVERIFY(showFrame(frame));
        QSignalSpy cancelled(&frame, &SCScreenshotWindow::screenshotCancelled);
        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        // Beside a region frame, whose inside moves it; inside a full-screen one.
        const QPoint beside = physical(area.topLeft() + QPoint(fullScreen ? 30 : -30, 150));
        testenv::run("xdotool", {"mousemove", QString::number(beside.x()), QString::number(beside.y()), "click", "1"});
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

    // Resizing by an edge, moving by the inside and by the toolbar, with the
    // real pointer.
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
        const QRect resized = frame.geometry();

        drag(physical(QPoint(560, 300)), physical(QPoint(620, 360)));
        const QRect before = resized.translated(60, 60);
        QVERIFY2(QTest::qWaitFor([&] { return frame.geometry() == before; }, 3000), qPrintable(describe(frame)));

        const QRect bar = frame.toolbarWindow()->geometry();
        const QPoint freeArea(bar.right() - 30 - 20, bar.top() + 16); // the room left of the close button
        QVERIFY(!frame.toolbarWindow()->childAt(frame.toolbarWindow()->mapFromGlobal(freeArea)));
        drag(physical(freeArea), physical(freeArea + QPoint(-100, 40)));
        const QRect moved = before.translated(-100, 40);
        QVERIFY2(QTest::qWaitFor([&] { return frame.geometry() == moved; }, 3000), qPrintable(describe(frame)));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         // Kept on the screen where it is wider than what lies left of the frame's edge.
                         const int right = qMax(moved.right() - 1, frame.toolbarWindow()->width() - 1);
                         return frame.toolbarWindow()->geometry().topRight() == QPoint(right, moved.bottom() + 2);
                     },
                     3000),
                 qPrintable(describe(frame)));
    }

    // The size beside the frame is the saved file's, in device pixels; it is
    // wholly on the screen at every edge and never in the file.
    void sizeTextIsTheFileSize_data()
    {
        QTest::addColumn<QRect>("area");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        const int w = screen.width(), h = screen.height();
        QTest::newRow("odd") << QRect(333, 71, 201, 157);
        QTest::newRow("top-left corner: inside") << QRect(0, 0, 301, 201);
        QTest::newRow("bottom-right corner") << QRect(w - 301, h - 201, 301, 201);
        QTest::newRow("full screen") << QRect(0, 0, w, h);
    }
    void sizeTextIsTheFileSize()
    {
        QFETCH(QRect, area);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(area);
        frame.setFullScreen(area.size() == QGuiApplication::primaryScreen()->size());
        QVERIFY(showFrame(frame));
        QLabel *label = frame.sizeLabelWindow();
        QVERIFY(QTest::qWaitForWindowExposed(label));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(screen.contains(label->geometry()), qPrintable(describe(frame)));
        QVERIFY(!label->geometry().intersects(frame.toolbarWindow()->geometry()));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::mouseClick(button(frame, "saveButton"), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        QCOMPARE(label->text(), QString("%1 x %2").arg(image.width()).arg(image.height()));
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, physical(area.topLeft()), &report) == 0, qPrintable(report));
        QVERIFY(!label->isVisible());
    }

    // A drag of the inside moves the frame by the drag, within the screen, and
    // the file is the moved area's pixels.
    void insideDragMovesTheFrame_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QTest::newRow("right and up") << QRect(400, 300, 300, 200) << QPoint(120, -80) << QRect(520, 220, 300, 200);
        QTest::newRow("left and down") << QRect(400, 300, 301, 201) << QPoint(-200, 100) << QRect(200, 400, 301, 201);
        QTest::newRow("stops at the top-left") << QRect(100, 60, 300, 200) << QPoint(-160, -100)
                                               << QRect(0, 0, 300, 200);
        QTest::newRow("stops at the bottom-right") << QRect(screen.width() - 400, screen.height() - 300, 300, 200)
                                                   << QPoint(200, 160)
                                                   << QRect(screen.width() - 300, screen.height() - 200, 300, 200);
    }
    void insideDragMovesTheFrame()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        // Even logical positions are whole physical pixels at both ratios.
        const QPoint from = area.topLeft() + QPoint(100, 100);
        drag(physical(from), physical(from + delta));
        QVERIFY2(QTest::qWaitFor([&] { return frame.geometry() == expected; }, 3000), qPrintable(describe(frame)));
        QVERIFY(!frame.magnifierWindow()->isVisible());

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::mouseClick(button(frame, "saveButton"), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        // Where the screen's logical size times the ratio is a pixel more than it has, the file stops at its edge.
        const QPoint origin = physical(expected.topLeft());
        const QRect file = fileArea(expected);
        QVERIFY(!file.isEmpty());
        QCOMPARE(image.size(), file.size());
        QCOMPARE(frame.sizeLabelWindow()->text(), QString("%1 x %2").arg(image.width()).arg(image.height()));
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, origin, &report) == 0, qPrintable(report));
    }

    // While an edge, a corner or the inside is dragged the magnifier shows the
    // screen's pixels around the pointer, the pointer's at its centre; a capture
    // then (Return with the button held) has neither it nor the size in the file.
    void magnifierShowsThePixelsUnderThePointer_data()
    {
        QTest::addColumn<QPoint>("press"); // in the frame, logical
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("overFrame"); // the magnifier lies over the framed area
        QTest::newRow("left edge") << QPoint(4, 100) << QPoint(-30, 10) << true;
        QTest::newRow("bottom-right corner") << QPoint(296, 196) << QPoint(40, 20) << false;
        QTest::newRow("top edge") << QPoint(150, 2) << QPoint(0, -36) << true;
        QTest::newRow("inside") << QPoint(150, 100) << QPoint(-50, 40) << true;
    }
    void magnifierShowsThePixelsUnderThePointer()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, delta);
        QFETCH(bool, overFrame);
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        const QRect area(500, 300, 300, 200);
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        Magnifier *magnifier = frame.magnifierWindow();
        QVERIFY(!magnifier->isVisible());

        const QPoint from = physical(area.topLeft() + press);
        const QPoint to = physical(area.topLeft() + press + delta);
        testenv::run("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            testenv::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(30);
        }
        QTRY_COMPARE(magnifier->pointerPixel(), to);
        QVERIFY(QTest::qWaitForWindowExposed(magnifier));
        QVERIFY(!magnifier->geometry().contains(area.topLeft() + press + delta));
        const QImage pixels = magnifier->pixels();
        const int r = Magnifier::kRadius;
        for (const QPoint offset : {QPoint(0, 0), QPoint(-r, -r), QPoint(r, r), QPoint(3, -2)})
            QCOMPARE(hex(pixels.pixel(QPoint(r, r) + offset) & 0xffffff),
                     hex(PatternWindow::colourAt(to.x() + offset.x(), to.y() + offset.y()) & 0xffffff));
        // Its picture: whole cells of kZoom device pixels, the centre the pointer's.
        const QImage shown = magnifier->grab().toImage();
        QCOMPARE(shown.width(), (2 * r + 1) * Magnifier::kZoom);
        const int middle = r * Magnifier::kZoom + Magnifier::kZoom / 2;
        QCOMPARE(hex(shown.pixel(middle, middle) & 0xffffff), hex(pixels.pixel(r, r) & 0xffffff));
        QCOMPARE(hex(shown.pixel(middle + Magnifier::kZoom, middle) & 0xffffff), hex(pixels.pixel(r + 1, r) & 0xffffff));

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        const QRect framed = frame.geometry();
        QCOMPARE(magnifier->geometry().intersects(framed), overFrame);
        testenv::run("xdotool", {"key", "Return"});
        QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
        testenv::run("xdotool", {"mouseup", "1"});
        const QImage image(saved.first().first().toString());
        QString report;
        QVERIFY2(PatternWindow::mismatches(image, physical(framed.topLeft()), &report) == 0, qPrintable(report));
        QVERIFY(!magnifier->isVisible());
    }

    // A window of known pixels is on the screen when the shot starts, then
    // closed or recoloured before the area is chosen. With the still screen
    // the screen keeps showing it as it was, the magnifier reads that picture
    // and the file holds exactly its pixels; without it, the live ones.
    void stillScreenKeepsTheMomentTheShotStarted_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<bool>("closed"); // else recoloured
        QTest::newRow("still, window closed") << true << true;
        QTest::newRow("still, window recoloured") << true << false;
        QTest::newRow("live, window closed") << false << true;
        QTest::newRow("live, window recoloured") << false << false;
    }
    void stillScreenKeepsTheMomentTheShotStarted()
    {
        QFETCH(bool, still);
        QFETCH(bool, closed);
        // Even logical values: whole physical pixels at both ratios. The window
        // straddles the frame's left edge, where the magnifier looks.
        const QRect windowArea(200, 200, 160, 100), area(250, 150, 400, 300);
        const QRect windowPixels(physical(windowArea.topLeft()), physical(windowArea.size()));
        const QPoint beside = physical(QPoint(220, 250)); // in the window, outside the frame
        const QRgb before = qRgb(20, 200, 90), after = qRgb(230, 40, 200);
        SolidWindow window(windowArea, before);
        QVERIFY(window.showActive()); // the program the user was in
        QTRY_COMPARE(hex(shownAt(beside)), hex(before));

        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        if (still) {
            std::unique_ptr<StillScreen> picture = StillScreen::take({});
            QVERIFY(picture);
            QCOMPARE(picture->picture().size(), testenv::desktop::screenSize());
            frame.setStillScreen(std::move(picture));
        }
        frame.setGeometry(area);
        QVERIFY(showFrame(frame));
        if (closed)
            window.hide();
        else
            window.setColour(after);
        const QRgb live = closed ? PatternWindow::colourAt(beside.x(), beside.y()) & 0xffffff : after;
        if (still) {
            for (QWidget *monitor : frame.stillScreen()->windows())
                QVERIFY(QTest::qWaitForWindowExposed(monitor));
            QTest::qWait(300); // time for the change to reach the screen, were it shown
        }
        QTRY_COMPARE(hex(shownAt(beside)), hex(still ? before : live));
        if (still) {
            // Shown one to one: below the toolbar the screen is the picture, pixel for pixel.
            const QRect shown = QRect(QPoint(0, physical(frame.toolbarWindow()->geometry().bottomLeft()).y() + 10),
                                      testenv::desktop::screenSize())
                & QRect(QPoint(0, 0), testenv::desktop::screenSize());
            QString report;
            QVERIFY2(testenv::desktop::mismatches(testenv::desktop::rootPixels(shown),
                                                  frame.stillScreen()->area(shown), &report) == 0,
                     qPrintable(report));
        }

        // The left edge dragged by 10 onto the window: the magnifier shows what the file will hold.
        const QPoint from = physical(area.topLeft() + QPoint(4, 100)), to = physical(area.topLeft() + QPoint(-6, 100));
        testenv::run("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            testenv::run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QTest::qWait(30);
        }
        QTRY_COMPARE(frame.magnifierWindow()->pointerPixel(), to);
        const int r = Magnifier::kRadius;
        const QRgb pointed = frame.magnifierWindow()->pixels().pixel(r, r) & 0xffffff;
        testenv::run("xdotool", {"mouseup", "1"});
        const QRgb liveAtPointer = closed ? PatternWindow::colourAt(to.x(), to.y()) & 0xffffff : after;
        QCOMPARE(hex(pointed), hex(still ? before : liveAtPointer));
        QTRY_COMPARE(frame.geometry().left(), area.left() - 10);

        QSignalSpy saved(&frame, &SCScreenshotWindow::screenshotSaved);
        QTest::mouseClick(button(frame, "saveButton"), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        const QImage image(saved.first().first().toString());
        const QRect file(physical(frame.geometry().topLeft()), physical(frame.geometry().size()));
        QCOMPARE(image.size(), file.size());
        int wrong = 0;
        QString report;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QPoint at = file.topLeft() + QPoint(x, y);
                QRgb expected = PatternWindow::colourAt(at.x(), at.y()) & 0xffffff;
                if (windowPixels.contains(at) && (still || !closed))
                    expected = (still ? before : after) & 0xffffff;
                if ((image.pixel(x, y) & 0xffffff) != expected && wrong++ < 3)
                    report += QString(" %1,%2: %3 not %4").arg(at.x()).arg(at.y()).arg(hex(image.pixel(x, y)), hex(expected));
            }
        }
        QVERIFY2(wrong == 0, qPrintable(QString::number(wrong) + " pixels differ:" + report));
        // The picture goes with the frame.
        QVERIFY(!frame.stillScreen());
        QTRY_COMPARE(hex(shownAt(beside)), hex(live));
    }

    // Escape closes a frame on a still picture without a file, and the picture goes with it.
    void stillScreenGoesWithEscape()
    {
        SCScreenshot screenshot;
        SCScreenshotWindow frame(&screenshot);
        frame.setStillScreen(StillScreen::take({}));
        QVERIFY(frame.stillScreen());
        const QList<QWidget *> monitors = frame.stillScreen()->windows();
        QCOMPARE(monitors.size(), QGuiApplication::screens().size());
        frame.setGeometry(QGuiApplication::primaryScreen()->geometry());
        frame.setFullScreen(true);
        QVERIFY(showFrame(frame));
        QVERIFY(monitors.first()->isVisible());
        QSignalSpy cancelled(&frame, &SCScreenshotWindow::screenshotCancelled);
        testenv::run("xdotool", {"key", "Escape"});
        QTRY_COMPARE(cancelled.count(), 1);
        QVERIFY(!frame.isVisible());
        QVERIFY(!frame.stillScreen());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 0);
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
