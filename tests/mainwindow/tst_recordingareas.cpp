#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "../engine/enginetest.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/screenarea.h"
#include "tools/windowhighlighter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

// Region, window and preset recordings through the real main window, engine,
// window manager and pointer. Runs at scale 1 and at QT_SCALE_FACTOR=1.5:
// areas are logical pixels, the pointer, the engine and the files physical.
using namespace recordingtest;
namespace mouse = testenv::mouse;

namespace {

// An ordinary, managed window at an exact place, in one colour or four
// quadrants (our overlays stay above it, as above any ordinary window).
class PlainWindow : public QWidget
{
public:
    PlainWindow(QList<QColor> quadrants, QRect logical)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
        , colours(std::move(quadrants))
    {
        setGeometry(logical);
        show();
    }
    PlainWindow(QColor colour, QRect logical)
        : PlainWindow(QList<QColor>{colour, colour, colour, colour}, logical)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int hw = width() / 2, hh = height() / 2;
        p.fillRect(0, 0, hw, hh, colours.value(0));
        p.fillRect(hw, 0, width() - hw, hh, colours.value(1));
        p.fillRect(0, hh, hw, height() - hh, colours.value(2));
        p.fillRect(hw, hh, width() - hw, height() - hh, colours.value(3));
    }

private:
    QList<QColor> colours;
};

const QColor kRed(220, 30, 30), kGreen(30, 200, 60), kBlue(40, 60, 220), kYellow(230, 220, 40);
const QColor kFrameBlue(0, 122, 204);

} // namespace

class TestRecordingAreas : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;
    QString folder;
    qreal dpr = 1;

    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(name);
    }
    QString field(const char *name) const { return child<QLineEdit>(name)->text(); }
    QPoint physical(QPointF logical) const { return (logical * dpr).toPoint(); }
    int px(int logical) const { return int(logical * dpr); }
    // The encoder's frame is even: an odd size gets one more row or column.
    static int even(int size) { return (size + 1) & ~1; }
    // The file's width: the captured pixels padded (never scaled) to a multiple of 4.
    static int fileWidth(int size) { return (size + 3) & ~3; }

    void releaseOn(QWidget *tile)
    {
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    QPushButton *frameButton(const char *name) const
    {
        return window->frame()->buttonBar()->findChild<QPushButton *>(name);
    }
    void clickFrameButton(const char *name)
    {
        // The bar is a window of its own: let it reach its place first, above
        // the frame, or inside it when the frame leaves no room on the screen.
        QWidget *bar = window->frame()->buttonBar();
        const QRect frame = window->frame()->geometry();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const bool placed = QTest::qWaitFor([&] {
            return bar->isVisible() && screen.contains(bar->geometry())
                && (bar->geometry().bottom() + 1 == frame.top() || frame.contains(bar->geometry()));
        }, 5000);
        if (!placed)
            qWarning() << "the button bar is not at the frame" << bar->geometry() << frame;
        QTest::qWait(150);
        QPushButton *button = frameButton(name);
        mouse::click(physical(button->mapToGlobal(QPointF(15, 15))));
    }
    bool nearRect(QRect a, QRect b) const
    {
        const int slack = dpr == 1 ? 0 : 1;
        return a.topLeft() == b.topLeft() && qAbs(a.width() - b.width()) <= slack
            && qAbs(a.height() - b.height()) <= slack;
    }
    QStringList recordings() const { return QDir(folder).entryList({"*.mp4"}, QDir::Files, QDir::Time | QDir::Reversed); }

    // Starts from the frame's own button, runs during() while recording, stops from the frame.
    QString recordWithFrame(int ms, const std::function<void()> &during = {})
    {
        const QStringList before = recordings();
        clickFrameButton("startButton"); // the countdown runs first
        if (!QTest::qWaitFor([&] { return window->isRecordingActive(); }, 15000))
            return QString();
        QTest::qWait(ms);
        if (during)
            during();
        clickFrameButton("startButton");
        if (!QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000))
            return QString();
        QStringList now = recordings();
        for (const QString &name : before)
            now.removeOne(name);
        return now.isEmpty() ? QString() : folder + "/" + now.last();
    }

    void toFullScreen()
    {
        releaseOn(child<QWidget>("fullScreenWidget"));
        QTRY_VERIFY(!window->frame() || !window->frame()->isVisible());
    }

    QRect selectRegion(QPoint from, QPoint to) // logical corners, both inside
    {
        releaseOn(child<QWidget>("selectRegionWidget"));
        AreaSelector *selector = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *s = qobject_cast<AreaSelector *>(w); s && s->isVisible())
                    selector = s;
            return selector != nullptr;
        }, 5000);
        if (!shown || !QTest::qWaitForWindowExposed(selector))
            return {};
        QTest::qWait(200);
        mouse::drag(physical(from), physical(to), 15, 10);
        if (!QTest::qWaitFor([&] { return window->frame() && window->frame()->isVisible(); }, 5000))
            return {};
        QTest::qWait(300);
        return AreaSelector::spannedArea(from, to);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
        folder = QDir::homePath() + "/Videos/Norvel";
        {
            auto store = settings::openSettings();
            store->setValue(settings::key::firstRun, false);
            store->setValue(settings::key::showHighlight, false);
            store->setValue(settings::key::mouseSwitch, false);
            store->setValue(settings::key::micSwitch, false);
            store->setValue(settings::key::speakerSwitch, false);
        }
        window = std::make_unique<SCMainWindow>();
        window->move(1200, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->initializeObs();
    }

    void cleanupTestCase() { window.reset(); }

    void cleanup()
    {
        if (window && window->isRecordingActive())
            window->stopRecording();
        QTest::qWait(100);
        if (window && window->isMinimized())
            window->showNormal();
    }

    void escapeCancelsTheRegion()
    {
        toFullScreen();
        releaseOn(child<QWidget>("selectRegionWidget"));
        QTest::qWait(500);
        testenv::run("xdotool", {"key", "Escape"});
        QTest::qWait(300);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(qobject_cast<AreaSelector *>(w) && w->isVisible()));
        QCOMPARE(field("widthLineEdit"), QString::number(px(QGuiApplication::primaryScreen()->geometry().width())));
        QVERIFY(!window->frame() || !window->frame()->isVisible());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Drags up-left as well as down-right; the file is the region, in physical
    // pixels, and holds what the screen showed there, without the frame.
    void recordsTheSelectedRegion()
    {
        // Even logical corners: whole physical pixels at 150 % too.
        const QRect area(QPoint(300, 200), QPoint(700, 440)); // logical
        PlainWindow colours({kRed, kGreen, kBlue, kYellow}, area);
        QVERIFY(QTest::qWaitForWindowExposed(&colours));

        QCOMPARE(selectRegion(area.bottomRight(), area.topLeft()), area);
        DrawWindow *frame = window->frame();
        QVERIFY(frame && frame->isVisible());
        const int inset = frame->areaInset();
        QTRY_COMPARE(frame->geometry(), area.adjusted(-inset, -inset, inset, inset));
        QCOMPARE(field("widthLineEdit"), QString::number(px(401)));
        QCOMPARE(field("heightLineEdit"), QString::number(px(241)));
        const QRect g = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(engineCrop(window->engine()),
                 (QList<long long>{px(300), px(g.width() - area.right()), px(200), px(g.height() - area.bottom())}));

        const QString file = recordWithFrame(1500);
        QVERIFY(!file.isEmpty());
        const MediaInfo info = probe(file);
        QCOMPARE(QSize(info.width, info.height), QSize(fileWidth(px(401)), even(px(241))));
        const QImage f = enginetest::frameAt(file, 1.0);
        QVERIFY(!f.isNull());
        // Quadrant centres and points near each edge: never the frame's blue.
        const struct
        {
            QPointF at; // fraction of the area
            QColor colour;
        } points[] = {{{0.25, 0.25}, kRed},  {{0.75, 0.25}, kGreen}, {{0.25, 0.75}, kBlue}, {{0.75, 0.75}, kYellow},
                      {{0.01, 0.1}, kRed},   {{0.99, 0.1}, kGreen},  {{0.1, 0.99}, kBlue},  {{0.9, 0.99}, kYellow},
                      {{0.3, 0.01}, kRed},   {{0.7, 0.01}, kGreen}};
        for (const auto &p : points) {
            const QPoint at(int(p.at.x() * (f.width() - 1)), int(p.at.y() * (f.height() - 1)));
            const QColor c = f.pixelColor(at);
            QVERIFY2(enginetest::nearColour(c, p.colour, 40),
                     qPrintable(QString("%1,%2: %3").arg(at.x()).arg(at.y()).arg(c.name())));
        }
    }

    // A region at the screen's left edge is a region, not the full screen.
    void regionAtTheLeftEdge()
    {
        toFullScreen();
        PlainWindow colour(kYellow, QRect(0, 300, 500, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&colour));
        QCOMPARE(selectRegion(QPoint(0, 350), QPoint(399, 549)), QRect(0, 350, 400, 200));
        const QString file = recordWithFrame(800);
        QVERIFY(!file.isEmpty());
        const MediaInfo info = probe(file);
        QCOMPARE(QSize(info.width, info.height), QSize(fileWidth(px(400)), even(px(200))));
        const QImage f = enginetest::frameAt(file, 0.5);
        QVERIFY2(enginetest::nearColour(f.pixelColor(f.width() / 2, f.height() / 2), kYellow, 40),
                 qPrintable(f.pixelColor(f.width() / 2, f.height() / 2).name()));
    }

    void recordsThePickedWindow_data()
    {
        QTest::addColumn<QRect>("target");
        // At 150 % this is the window (300, 150) 1200 x 900 in physical pixels.
        QTest::newRow("800x600") << QRect(200, 100, 800, 600);
        // An odd size, as xclock's 202 x 225: the file is padded, never stretched.
        QTest::newRow("202x225") << QRect(200, 100, 202, 225);
    }
    void recordsThePickedWindow()
    {
        QFETCH(QRect, target);
        toFullScreen();
        // Exact rectangles: unmanaged, so no frame of the window manager.
        enginetest::ColourWindow picked(target, {kGreen, kGreen, kGreen, kGreen});
        picked.show();
        QWidget other; // an ordinary window, framed and decorated by openbox
        other.setGeometry(1020, 400, 200, 150);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picked));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        child<QComboBox>("ratioComboBox")->setCurrentIndex(2);
        QTest::qWait(300);

        releaseOn(child<QWidget>("selectWindowWidget"));
        WindowHighlighter *picker = window->highlighter();
        mouse::moveTo(physical(QPointF(1120, 475)), 20, 5);
        QTRY_VERIFY(picker->isVisible() && picker->geometry().contains(QRect(1020, 400, 200, 150)));
        QVERIFY(picker->geometry().height() > 150); // with its title bar
        mouse::moveTo(physical(target.center()), 20, 5);
        QTRY_COMPARE(picker->geometry(), target);
        mouse::click(physical(target.center()));
        QTRY_VERIFY(window->frame() && window->frame()->isVisible());
        // The area is exact; the frame window itself may be a pixel short at 150 %
        // (Qt rounds its physical geometry back to logical).
        const int inset = window->frame()->areaInset();
        QTRY_VERIFY(nearRect(window->frame()->geometry(), target.adjusted(-inset, -inset, inset, inset)));
        QVERIFY(!picker->isVisible());
        const int w = px(target.width()), h = px(target.height());
        QCOMPARE(field("widthLineEdit"), QString::number(w));
        QCOMPARE(field("heightLineEdit"), QString::number(h));
        QCOMPARE(child<QComboBox>("ratioComboBox")->currentIndex(), 0);
        QVERIFY(!child<QPushButton>("lockRadioBtn")->isChecked());

        const QString file = recordWithFrame(1500);
        QVERIFY(!file.isEmpty());
        const MediaInfo info = probe(file);
        QCOMPARE(QSize(info.width, info.height), QSize(fileWidth(w), even(h)));
        const QImage f = enginetest::frameAt(file, 1.0);
        for (QPoint at : {QPoint(2, 2), QPoint(w / 2, h / 2), QPoint(w - 3, h - 3)})
            QVERIFY2(enginetest::nearColour(f.pixelColor(at), kGreen, 40), qPrintable(f.pixelColor(at).name()));
        // The padding is black (its brightness: its colour shares the chroma of
        // the last real pixel); a stretched picture would reach into it.
        if (f.width() > w)
            QVERIFY2(qGray(f.pixel(f.width() - 1, h / 2)) < 60, qPrintable(f.pixelColor(f.width() - 1, h / 2).name()));
        if (f.height() > h)
            QVERIFY2(qGray(f.pixel(w / 2, f.height() - 1)) < 60, qPrintable(f.pixelColor(w / 2, f.height() - 1).name()));
    }

    void presetsPlaceACentredFrame_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16:9") << "16:9" << QSize(1920, 1080);
        QTest::newRow("9:16") << "9:16" << QSize(608, 1080);
        QTest::newRow("4:3") << "4:3" << QSize(1440, 1080);
        QTest::newRow("1:1") << "1:1" << QSize(1080, 1080);
    }
    void presetsPlaceACentredFrame()
    {
        QFETCH(QString, ratio);
        QFETCH(QSize, size);
        toFullScreen();
        child<QComboBox>("ratioComboBox")->setCurrentIndex(0);
        child<QComboBox>("ratioComboBox")->setCurrentText(ratio);
        const QScreen *screen = QGuiApplication::primaryScreen();
        QTRY_VERIFY(window->frame() && window->frame()->isVisible());
        const int inset = window->frame()->areaInset();
        const screenarea::CentredFrame expected =
            screenarea::centredFrame(size, screen->geometry().size(), dpr, inset);
        QTRY_COMPARE(window->frame()->geometry(), expected.frame);
        QCOMPARE(field("widthLineEdit"), QString::number(size.width()));
        QCOMPARE(field("heightLineEdit"), QString::number(size.height()));
        QVERIFY(child<QPushButton>("lockRadioBtn")->isChecked());
        QVERIFY(window->frame()->lockRatio());
        QCOMPARE(engineVideoSize(window->engine()), size);
        if (dpr == 1.5 && ratio == "16:9") { // the whole 1280 x 720 screen, cropped as Full Screen is
            QCOMPARE(expected.frame, QRect(-inset, -inset, 1280 + 2 * inset, 720 + 2 * inset));
            QCOMPARE(engineCrop(window->engine()), (QList<long long>{0, 1, 0, 1}));
        }

        // As tall as the screen, the frame leaves no room above it: its bar is
        // inside, wholly on the screen, and its buttons take real clicks.
        QWidget *bar = window->frame()->buttonBar();
        QTRY_VERIFY(bar->isVisible() && screen->geometry().contains(bar->geometry()));
        clickFrameButton("closeButton");
        QTRY_VERIFY(!window->frame()->isVisible());
        QVERIFY(!bar->isVisible());
    }

    void lockedResizeKeepsTheRatio()
    {
        toFullScreen();
        selectRegion(QPoint(300, 200), QPoint(699, 499)); // 400 x 300 inside
        child<QPushButton>("lockRadioBtn")->setChecked(true);
        DrawWindow *frame = window->frame();
        const QRect start = frame->geometry(); // the 400 x 300 area and its band
        // The right edge, then the bottom-left corner, by a real drag.
        const QPoint right(start.right() - 1, start.center().y());
        mouse::drag(physical(right), physical(right + QPoint(60, 0)), 10, 10);
        QTRY_VERIFY(frame->geometry() != start);
        const QRect wider = frame->geometry();
        const double aspect = double(start.width()) / start.height();
        QVERIFY2(qAbs(double(wider.width()) / wider.height() - aspect) < 0.01,
                 qPrintable(QString("%1x%2").arg(wider.width()).arg(wider.height())));
        QVERIFY(wider.width() > start.width());
        // Idle: the fields follow at once.
        QTRY_COMPARE(field("widthLineEdit"), QString::number(px(wider.width() - 2 * frame->areaInset())));
        const QPoint corner(wider.left() + 1, wider.bottom() - 1);
        mouse::drag(physical(corner), physical(corner + QPoint(40, 40)), 10, 10);
        QTRY_VERIFY(frame->geometry().width() < wider.width());
        const QRect smaller = frame->geometry();
        // The ratio the frame had when this drag began (at 1.5 each drag ends on
        // whole physical pixels).
        QVERIFY2(qAbs(double(smaller.width()) / smaller.height() - double(wider.width()) / wider.height()) < 0.01,
                 qPrintable(QString("%1x%2").arg(smaller.width()).arg(smaller.height())));
        QCOMPARE(smaller.right(), wider.right());
        QCOMPARE(smaller.top(), wider.top());
        child<QPushButton>("lockRadioBtn")->setChecked(false);
    }

    // While recording: a bar drag moves the crop, a resize waits for the next
    // recording; the pen's strokes are recorded where they are drawn.
    void frameWhileRecording()
    {
        toFullScreen();
        PlainWindow left(kGreen, QRect(100, 100, 420, 300));
        PlainWindow right(kBlue, QRect(600, 100, 420, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&left));
        QVERIFY(QTest::qWaitForWindowExposed(&right));
        selectRegion(QPoint(150, 150), QPoint(469, 349)); // 320 x 200 on green
        DrawWindow *frame = window->frame();
        const QString width = field("widthLineEdit");

        const QString file = recordWithFrame(1200, [&] {
            // Pen on, a stroke across the middle, then move by the bar onto blue.
            frameButton("drawToggleButton")->click();
            mouse::drag(physical(QPointF(200, 250)), physical(QPointF(400, 250)), 10, 10);
            QTest::qWait(1200);
            frameButton("clearButton")->click();
            QTest::qWait(800);
            QLabel *label = frame->buttonBar()->findChild<QLabel *>("timerLabel");
            const QPoint grab = label->mapToGlobal(label->rect().center());
            mouse::moveTo(physical(grab));
            mouse::press();
            mouse::moveTo(physical(grab + QPoint(500, 0)), 15, 10);
            mouse::release();
            QTest::qWait(1500);
            // A resize while recording changes neither the fields nor the video.
            const QPoint edge(frame->geometry().right() - 1, frame->geometry().center().y());
            mouse::drag(physical(edge), physical(edge + QPoint(50, 0)), 8, 10);
            QTest::qWait(300);
        });
        QVERIFY(!file.isEmpty());
        QVERIFY(!frame->isDrawing()); // the pen is off after the recording
        QCOMPARE(field("widthLineEdit"), width); // unchanged until the recording ended...
        const MediaInfo info = probe(file);
        QCOMPARE(info.width, fileWidth(px(320)));

        // Full size: the stroke is 2 px wide. It runs from (50, 100) to (250, 100) of the area.
        const QList<QImage> frames = enginetest::decodeFrames(file, info.width, info.height);
        QVERIFY(frames.size() > 60);
        int strokeFrames = 0, blueFrames = 0, greenFrames = 0;
        for (const QImage &f : frames) {
            const QColor top = f.pixelColor(px(150), px(20));
            if (enginetest::nearColour(top, kBlue, 50))
                ++blueFrames;
            else if (enginetest::nearColour(top, kGreen, 50))
                ++greenFrames;
            // Chroma subsampling mixes a 2 px red line with the green around it.
            int reddest = 0;
            for (int y = px(100) - 2; y <= px(100) + 2; ++y) {
                const QColor c = f.pixelColor(px(150), y);
                reddest = qMax(reddest, c.red() - c.green());
            }
            if (reddest > 40)
                ++strokeFrames;
        }
        QVERIFY2(greenFrames > 20, qPrintable(QString::number(greenFrames)));
        QVERIFY2(blueFrames > 20, qPrintable(QString("%1 of %2").arg(blueFrames).arg(frames.size())));
        QVERIFY2(strokeFrames > 5, qPrintable(QString::number(strokeFrames)));
        QVERIFY2(strokeFrames < frames.size() - 20, "Clear removes the stroke");
    }

    // The frame's pause button: what is on screen while paused (blue here)
    // is not in the file, and the file lasts the time recorded.
    void theFramesPauseButtonLeavesThePauseOut()
    {
        toFullScreen();
        PlainWindow green(kGreen, QRect(100, 100, 420, 300));
        QVERIFY(QTest::qWaitForWindowExposed(&green));
        selectRegion(QPoint(150, 150), QPoint(469, 349));
        QElapsedTimer during, paused;
        qint64 pausedMs = 0, duringMs = 0;
        const QString file = recordWithFrame(1500, [&] {
            during.start();
            clickFrameButton("pauseButton");
            QTRY_VERIFY(window->isRecordingPaused());
            paused.start();
            QVERIFY(window->frame()->buttonBar()->findChild<QLabel *>("timerLabel")->text().endsWith("Paused"));
            {
                PlainWindow blue(kBlue, QRect(100, 100, 420, 300));
                QVERIFY(QTest::qWaitForWindowExposed(&blue));
                QTest::qWait(2000);
            }
            QTest::qWait(300);
            clickFrameButton("pauseButton");
            QTRY_VERIFY(!window->isRecordingPaused());
            pausedMs = paused.elapsed();
            QTest::qWait(1500);
            duringMs = during.elapsed();
        });
        QVERIFY(!file.isEmpty());
        const MediaInfo info = probe(file);
        const double recorded = (1500 + duringMs - pausedMs) / 1000.0; // and the moment the stop takes
        QVERIFY2(info.duration > recorded - 0.4 && info.duration < recorded + 0.6,
                 qPrintable(QStringLiteral("%1 s long, %2 s recorded and %3 s paused")
                                .arg(info.duration).arg(recorded).arg(pausedMs / 1000.0)));
        const QList<QImage> frames = enginetest::decodeFrames(file, 16, 12);
        QVERIFY(!frames.isEmpty());
        for (const QImage &f : frames)
            QVERIFY2(!enginetest::nearColour(f.pixelColor(8, 6), kBlue, 50), "a frame from the pause is in the file");
    }

    void closingTheFrameStopsAndReturnsToFullScreen()
    {
        toFullScreen();
        selectRegion(QPoint(400, 300), QPoint(699, 499));
        const QStringList before = recordings();
        clickFrameButton("startButton");
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 15000));
        QTest::qWait(1500);
        clickFrameButton("closeButton");
        QTRY_VERIFY_WITH_TIMEOUT(!window->isRecordingActive(), 20000);
        QVERIFY(!window->frame()->isVisible());
        QStringList now = recordings();
        for (const QString &name : before)
            now.removeOne(name);
        QCOMPARE(now.size(), 1);
        const MediaInfo info = probe(folder + "/" + now.first());
        QVERIFY(info.ok && info.duration > 1.0);
        QCOMPARE(info.width, fileWidth(px(300)));
        // Full-screen mode, its tile selected.
        QVERIFY(child<QWidget>("fullScreenWidget")->styleSheet().contains("#37373D"));
        QCOMPARE(field("widthLineEdit"), QString::number(px(QGuiApplication::primaryScreen()->geometry().width())));
    }
};

NORVEL_TEST_MAIN(TestRecordingAreas, QApplication)
#include "tst_recordingareas.moc"
