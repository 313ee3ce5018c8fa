#include "tools/drawwindow.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "widgets/healthbadge.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

// The recording frame with a real pointer (physical pixels = logical here,
// at scale 1), over an ordinary window that must still get the clicks that
// land inside the frame.
namespace mouse = testenv::mouse;

namespace {

class Underneath : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class TestDrawWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Underneath> below;
    std::unique_ptr<DrawWindow> frame;

    QPushButton *button(const char *name) const { return frame->buttonBar()->findChild<QPushButton *>(name); }
    QPoint centre() const { return frame->geometry().center(); }

    static QString describe(const QRect &r)
    {
        return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
    }

    void init()
    {
        below = std::make_unique<Underneath>();
        below->setGeometry(150, 200, 900, 700);
        below->show();
        QVERIFY(QTest::qWaitForWindowExposed(below.get()));
        frame = std::make_unique<DrawWindow>();
        frame->setGeometry(200, 300, 800, 600);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QTRY_COMPARE(frame->geometry(), QRect(200, 300, 800, 600));
        QTest::qWait(200);
    }

    void cleanup()
    {
        frame.reset();
        below.reset();
    }

    void barSitsAboveAndClicksInsideGoThrough()
    {
        const QRect bar = frame->buttonBar()->geometry();
        QCOMPARE(bar.width(), 800);
        QCOMPARE(bar.bottom() + 1, 300);
        QCOMPARE(bar.left(), 200);
        mouse::click(centre());
        QTRY_COMPARE(below->presses, 1);
    }

    void resizeByTheBorderKeepsTheRatioWhenLocked()
    {
        frame->setLockRatio(true);
        QSignalSpy changed(frame.get(), &DrawWindow::windowGeometryChanged);
        mouse::drag(QPoint(999 - 1, 600), QPoint(1099 - 1, 600), 10, 10); // the right border
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(frame->geometry(), QRect(200, 263, 900, 674));
        QCOMPARE(changed.first().at(0).toBool(), false);
        const QPoint inset(frame->areaInset(), frame->areaInset()); // the area inside the band
        QCOMPARE(changed.first().at(1).toPoint(), QPoint(200, 263) + inset);
        QCOMPARE(changed.first().at(2).toPoint(), QPoint(1099, 936) - inset);
        QCOMPARE(frame->buttonBar()->geometry().bottom() + 1, 263);
        QCOMPARE(below->presses, 0);
    }

    void dragByTheBarFollowsWhileMoving()
    {
        QSignalSpy changed(frame.get(), &DrawWindow::windowGeometryChanged);
        const QPoint onLabel = frame->buttonBar()->findChild<QLabel *>("timerLabel")->geometry().center()
            + frame->buttonBar()->geometry().topLeft();
        mouse::moveTo(onLabel);
        mouse::press();
        mouse::moveTo(onLabel + QPoint(-150, 100), 10, 10);
        QTRY_VERIFY(!changed.isEmpty());
        QVERIFY(changed.last().at(0).toBool()); // isMoving while the bar is dragged
        mouse::release();
        QTRY_VERIFY(!changed.last().at(0).toBool());
        QCOMPARE(frame->geometry(), QRect(50, 400, 800, 600));
        const QPoint inset(frame->areaInset(), frame->areaInset());
        QCOMPARE(changed.last().at(1).toPoint(), QPoint(50, 400) + inset);
        QCOMPARE(changed.last().at(2).toPoint(), QPoint(849, 999) - inset);
    }

    void penDrawsInsideAndNeverMovesTheFrame()
    {
        button("drawToggleButton")->click();
        QVERIFY(frame->isDrawing());
        mouse::drag(QPoint(300, 400), QPoint(500, 450), 10, 10);
        QTRY_COMPARE(frame->drawnStrokes().size(), 1);
        QCOMPARE(frame->drawnStrokes().first().first(), QPointF(100, 100));
        QCOMPARE(frame->drawnStrokes().first().last(), QPointF(300, 150));
        QCOMPARE(below->presses, 0); // in drawing mode the frame takes the mouse
        mouse::drag(QPoint(201, 301), QPoint(260, 360), 5, 10); // even on the corner
        QTRY_COMPARE(frame->drawnStrokes().size(), 2);
        QCOMPARE(frame->geometry(), QRect(200, 300, 800, 600));

        // The red stroke is on the screen.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QColor stroke = screen.pixelColor(400, 425);
        QVERIFY2(stroke.red() > 150 && stroke.green() < 100, qPrintable(stroke.name()));

        button("clearButton")->click();
        QVERIFY(frame->drawnStrokes().isEmpty());
        QVERIFY(frame->isDrawing());
        // A finished recording ends drawing mode.
        frame->setRecordingState(true);
        frame->setRecordingState(false);
        QVERIFY(!frame->isDrawing());
    }

    void startStopAndClose()
    {
        QSignalSpy started(frame.get(), &DrawWindow::startRecording);
        QSignalSpy stopped(frame.get(), &DrawWindow::stopRecording);
        QSignalSpy closed(frame.get(), &DrawWindow::hideDrawWindow);
        QStringList order;
        connect(frame.get(), &DrawWindow::stopRecording, this, [&] { order << "stop"; });
        connect(frame.get(), &DrawWindow::hideDrawWindow, this, [&] { order << "hide"; });

        mouse::click(button("startButton")->mapToGlobal(QPoint(15, 15)));
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(button("startButton")->toolTip(), QString("Stop Recording"));
        mouse::click(button("closeButton")->mapToGlobal(QPoint(15, 15)));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(order, (QStringList{"stop", "hide"}));
        QVERIFY(!frame->isVisible());
        QVERIFY(!frame->buttonBar()->isVisible());
        QCOMPARE(button("startButton")->toolTip(), QString("Start Recording"));
    }

    // The pause button is on the bar while recording, and takes a real click;
    // paused, the time stands with "Paused" beside it, all of it readable.
    void pauseButtonWhileRecording()
    {
        QSignalSpy toggled(frame.get(), &DrawWindow::pauseToggled);
        QVERIFY(!button("pauseButton")->isVisible());
        frame->setRecordingState(true);
        QTRY_VERIFY(button("pauseButton")->isVisible());
        QCOMPARE(button("pauseButton")->toolTip(), QString("Pause Recording"));
        QTest::qWait(200);
        mouse::click(button("pauseButton")->mapToGlobal(QPoint(15, 15)));
        QTRY_COMPARE(toggled.count(), 1);
        QCOMPARE(below->presses, 0);

        auto *time = frame->buttonBar()->findChild<QLabel *>("timerLabel");
        frame->setTimerText("00:00:07");
        frame->setPausedState(true);
        QCOMPARE(time->text(), QString("00:00:07  Paused"));
        QCOMPARE(button("pauseButton")->toolTip(), QString("Resume Recording"));
        QVERIFY(time->fontMetrics().horizontalAdvance(time->text()) <= time->width());
        for (const char *name : {"drawToggleButton", "clearButton", "pauseButton", "startButton", "closeButton"})
            QVERIFY2(frame->buttonBar()->rect().contains(button(name)->geometry()), name);
        frame->setTimerText("00:00:08"); // a tick that came late still shows it paused
        QCOMPARE(time->text(), QString("00:00:08  Paused"));
        // The narrowest frame: its bar grows to hold everything.
        frame->setPausedState(false);
        frame->setGeometry(200, 300, 201, 151);
        QTRY_COMPARE(frame->width(), 201);
        frame->setPausedState(true);
        for (const char *name : {"drawToggleButton", "clearButton", "pauseButton", "startButton", "closeButton"})
            QVERIFY2(frame->buttonBar()->rect().contains(button(name)->geometry()), name);
        QVERIFY(time->fontMetrics().horizontalAdvance(time->text()) <= time->width());

        frame->setRecordingState(false);
        QVERIFY(!frame->isPaused());
        QVERIFY(!button("pauseButton")->isVisible());
        QCOMPARE(time->text(), QString("00:00:08"));
    }

    // Ratio presets as tall as the screen and frames at each edge and corner:
    // the whole bar is on the screen and its start button takes a real click.
    void barIsOnTheScreenAtTheEdges_data()
    {
        QTest::addColumn<QRect>("geometry");
        // A preset's frame is its area grown by the 4 px border.
        QTest::newRow("16:9 preset") << QRect(-4, -4, 1928, 1088);
        QTest::newRow("9:16 preset") << QRect(652, -4, 616, 1088);
        QTest::newRow("4:3 preset") << QRect(236, -4, 1448, 1088);
        QTest::newRow("1:1 preset") << QRect(416, -4, 1088, 1088);
        QTest::newRow("top edge") << QRect(300, -4, 600, 400);
        QTest::newRow("bottom edge") << QRect(300, 684, 600, 400);
        QTest::newRow("left edge") << QRect(-4, 300, 600, 400);
        QTest::newRow("right edge") << QRect(1324, 300, 600, 400);
        QTest::newRow("top-left corner") << QRect(-4, -4, 600, 400);
        QTest::newRow("top-right corner") << QRect(1324, -4, 600, 400);
        QTest::newRow("bottom-right corner") << QRect(1324, 684, 600, 400);
    }
    void barIsOnTheScreenAtTheEdges()
    {
        QFETCH(QRect, geometry);
        frame->setGeometry(geometry);
        QTRY_COMPARE(frame->geometry(), geometry);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget *bar = frame->buttonBar();
        QTRY_VERIFY2(screen.contains(bar->geometry()), qPrintable(describe(bar->geometry())));
        QVERIFY(bar->geometry().adjusted(0, -1, 0, 1).intersects(geometry)); // at the frame, never away from it
        if (geometry.top() >= bar->height()) // room above: it stays there
            QCOMPARE(bar->geometry().bottom() + 1, geometry.top());
        for (const char *name : {"drawToggleButton", "clearButton", "startButton", "closeButton"}) {
            const QRect on(button(name)->mapToGlobal(QPoint(0, 0)), button(name)->size());
            QVERIFY2(screen.contains(on), name);
        }

        QSignalSpy started(frame.get(), &DrawWindow::startRecording);
        QTest::qWait(1000); // the bar's new place reaches the X server, through the window manager
        mouse::click(button("startButton")->mapToGlobal(QPoint(15, 15)));
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(below->presses, 0);
    }

    // The hand lands a few pixels inside the thin border: the band there
    // resizes, with the resize cursor, and further in the clicks go through.
    void grabBandInsideTheBorder_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<int>("cursor");
        // The frame is (200, 300) 800 x 600.
        QTest::newRow("left, 8 px in") << QPoint(208, 600) << QPoint(-40, 0) << QRect(160, 300, 840, 600)
                                       << int(Qt::SizeHorCursor);
        QTest::newRow("right, 8 px in") << QPoint(991, 600) << QPoint(40, 0) << QRect(200, 300, 840, 600)
                                        << int(Qt::SizeHorCursor);
        QTest::newRow("top, 8 px in") << QPoint(600, 308) << QPoint(0, -40) << QRect(200, 260, 800, 640)
                                      << int(Qt::SizeVerCursor);
        QTest::newRow("bottom, 8 px in") << QPoint(600, 891) << QPoint(0, 40) << QRect(200, 300, 800, 640)
                                         << int(Qt::SizeVerCursor);
        QTest::newRow("bottom-right corner, 8 px in") << QPoint(991, 891) << QPoint(30, 30)
                                                      << QRect(200, 300, 830, 630) << int(Qt::SizeFDiagCursor);
    }
    void grabBandInsideTheBorder()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, by);
        QFETCH(QRect, expected);
        QFETCH(int, cursor);
        mouse::moveTo(from);
        QTRY_COMPARE(int(frame->cursor().shape()), cursor);
        QSignalSpy changed(frame.get(), &DrawWindow::windowGeometryChanged);
        mouse::drag(from, from + by, 10, 10);
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(frame->geometry(), expected);
        QCOMPARE(below->presses, 0);

        mouse::click(frame->geometry().topLeft() + QPoint(30, 300));
        QTRY_COMPARE(below->presses, 1);
    }

    void healthWarningsShowRightOfTheTime()
    {
        auto *badge = frame->buttonBar()->findChild<HealthBadge *>("healthBadge");
        auto *time = frame->buttonBar()->findChild<QLabel *>("timerLabel");
        auto *start = frame->buttonBar()->findChild<QPushButton *>("startButton");
        QVERIFY(badge && time && start);
        QVERIFY(!badge->isVisible());
        const QRect startBefore = start->geometry();

        frame->setHealthWarnings({"the reason"});
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->toolTip(), QString("the reason"));
        QCOMPARE(badge->accessibleDescription(), QString("the reason"));
        QTRY_VERIFY(badge->geometry().left() >= time->geometry().right());
        QVERIFY(badge->geometry().right() < start->geometry().left());
        QCOMPARE(start->geometry(), startBefore);

        // The frame hidden and shown again (a mode change) keeps it; none hides it.
        frame->hide();
        frame->show();
        QVERIFY(badge->isVisible());
        frame->setHealthWarnings({});
        QVERIFY(!badge->isVisible());

        // The narrowest frame: its bar makes room for the sign, the close button stays on it.
        frame->setGeometry(200, 300, 200, 150);
        auto *close = frame->buttonBar()->findChild<QPushButton *>("closeButton");
        frame->setHealthWarnings({"the reason"});
        QTRY_VERIFY(close->geometry().right() < frame->buttonBar()->width());
        QVERIFY(badge->geometry().right() < start->geometry().left());
        QVERIFY(badge->geometry().left() >= time->geometry().right());
    }

    void rightClickHidesTheFrameAlone()
    {
        QSignalSpy changed(frame.get(), &DrawWindow::windowGeometryChanged);
        mouse::click(QPoint(201, 600), 3);
        QTRY_VERIFY(!frame->isVisible());
        QVERIFY(frame->buttonBar()->isVisible());
        QCOMPARE(changed.count(), 0);
    }
};

NORVEL_TEST_MAIN(TestDrawWindow, QApplication)
#include "tst_drawwindow.moc"
