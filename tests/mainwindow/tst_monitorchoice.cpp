#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "recording/scfullscreentoolbar.h"
#include "screenshot/scscreenshotwindow.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/windowhighlighter.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace testenv;
using namespace recordingtest;

namespace {

const QRect kMonA(0, 0, 1920, 1080);
const QRect kMonB(1920, 0, 1280, 720);

AreaSelector *visibleSelector()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *selector = qobject_cast<AreaSelector *>(widget); selector && selector->isVisible())
            return selector;
    return nullptr;
}

// Picks the monitor whose geometry is `monitor` from the tile's menu, as a click would.
bool chooseMonitor(SCMainWindow &window, const char *button, const QRect &monitor)
{
    auto *tool = window.findChild<QToolButton *>(button);
    if (!tool || !tool->isVisible() || !tool->menu())
        return false;
    Q_EMIT tool->menu()->aboutToShow();
    for (QAction *action : tool->menu()->actions()) {
        if (action->data().toString().endsWith(
                QStringLiteral("%1x%2+%3+%4").arg(monitor.width()).arg(monitor.height()).arg(monitor.x()).arg(monitor.y()))) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Opens the region selector on the second monitor and reports `area` (root
// coordinates) as dragged there.
bool selectRegionOnTheSecondMonitor(SCMainWindow &window, const QRect &area)
{
    // The selector opens on the monitor under the pointer.
    testenv::run("xdotool", {"mousemove", "2500", "500"});
    if (!QTest::qWaitFor([] { return QCursor::pos() == QPoint(2500, 500); }, 5000))
        return false;
    QTest::mouseClick(window.findChild<QWidget *>("selectRegionWidget"), Qt::LeftButton);
    if (!QTest::qWaitFor([] { return visibleSelector() != nullptr; }, 5000))
        return false;
    AreaSelector *selector = visibleSelector();
    if (selector->geometry() != kMonB)
        return false;
    Q_EMIT selector->areaSelected(area.translated(-kMonB.topLeft()));
    return QTest::qWaitFor([&] { return window.frame() && window.frame()->isVisible(); }, 5000);
}

// Clicks a button of the recording frame's bar with the real pointer, once the
// bar lies wholly on `monitor`.
bool clickFrameButtonOn(SCMainWindow &window, const char *name, const QRect &monitor)
{
    QWidget *bar = window.frame()->buttonBar();
    if (!QTest::qWaitFor([&] { return bar->isVisible() && monitor.contains(bar->geometry()); }, 5000)) {
        qWarning() << "the frame's bar is at" << bar->geometry() << "not on the monitor" << monitor;
        return false;
    }
    QTest::qWait(150);
    auto *button = bar->findChild<QPushButton *>(name);
    if (!button || !monitor.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
        return false;
    mouse::click(button->mapToGlobal(button->rect().center()));
    return true;
}

// The second monitor at another geometry: the server takes no new geometry
// for a monitor it has, so it goes and comes back after blankMs.
bool setSecondMonitor(const QRect &geometry, int blankMs)
{
    const QString text = QStringLiteral("%1/%2x%3/%4+%5+%6")
                             .arg(geometry.width()).arg(geometry.width() * 254 / 960)
                             .arg(geometry.height()).arg(geometry.height() * 254 / 960)
                             .arg(geometry.x()).arg(geometry.y());
    if (QProcess::execute("xrandr", {"--delmonitor", "MonB"}) != 0)
        return false;
    if (blankMs > 0)
        QTest::qWait(blankMs);
    return QProcess::execute("xrandr", {"--setmonitor", "MonB", text, "none"}) == 0;
}

QRect screenGeometry(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->name() == name)
            return screen->geometry();
    return QRect();
}

QImage frameOf(const QString &file, double seconds)
{
    return media::frameAt(file, seconds).convertToFormat(QImage::Format_RGB32);
}

// PSNR (dB) of the frame against the screen's pixels with the frame's (0, 0) at `at`.
double psnr(const QImage &frame, const QImage &screen, QPoint at)
{
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        if (y + at.y() < 0 || y + at.y() >= screen.height())
            continue;
        const auto *got = reinterpret_cast<const QRgb *>(frame.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(screen.constScanLine(y + at.y()));
        for (int x = 0; x < frame.width(); ++x) {
            if (x + at.x() < 0 || x + at.x() >= screen.width())
                continue;
            const QRgb a = got[x], b = want[x + at.x()];
            const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
            sum += dr * dr + dg * dg + db * db;
            count += 3;
        }
    }
    return count == 0 ? 0 : (sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / sum));
}

} // namespace

// The choice of monitor on an X screen of two (1920x1080 primary, 1280x720 to
// its right) over a wallpaper whose every pixel differs: "Full Screen" records
// and shoots the chosen monitor exactly, the choice outlives a restart, areas on
// the second monitor are recorded and shot, and the recorded monitor unplugged
// ends the recording with its file kept.
class TestMonitorChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        wallpaper = std::make_unique<desktop::Wallpaper>();
        QVERIFY2(wallpaper->isShown(), qPrintable(wallpaper->error()));
        monitors = std::make_unique<desktop::Monitors>(desktop::primaryAndSmallerRight());
        QVERIFY2(monitors->waitUntilListed(), qPrintable(monitors->error()));
        screen = desktop::rootPixels(QRect(0, 0, 3200, 1080));
        QString report;
        QVERIFY2(desktop::mismatches(screen, desktop::wallpaperImage(screen.size()), &report) == 0, qPrintable(report));
        QVERIFY(folder.isValid());
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::screenshotSaveLocation, folder.path() + "/shots");
        store->setValue(settings::key::screenshotFormat, "PNG");
        store->setValue(settings::key::recordSaveLocation, folder.path() + "/videos");
        // The pointer and its effects would differ from the wallpaper.
        store->setValue(settings::key::showCursor, false);
        store->setValue(settings::key::mouseSwitch, false);
        store->remove(settings::key::fullScreenMonitor);
    }

    void cleanupTestCase() { monitors.reset(); }

    void init() { QDir(folder.path()).removeRecursively(); }

    void recordingIsTheScreenAtItsRectangle_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QRect>("area");
        QTest::newRow("full screen, primary") << "full" << kMonA;
        QTest::newRow("full screen, second monitor") << "full" << kMonB;
        QTest::newRow("region on the second monitor") << "region" << QRect(2100, 150, 640, 360);
        QTest::newRow("window on the second monitor") << "window" << QRect(2000, 100, 500, 400);
        QTest::newRow("window on the primary") << "window" << QRect(300, 200, 500, 400);
        // Presets on the monitor chosen for Full Screen, fitted to its 1280x720
        // and centred, started and stopped from the frame's own bar.
        QTest::newRow("preset 16:9 on the second monitor") << "preset 16:9" << kMonB;
        QTest::newRow("preset 9:16 on the second monitor") << "preset 9:16" << QRect(2358, 0, 404, 720);
        QTest::newRow("preset 4:3 on the second monitor") << "preset 4:3" << QRect(2080, 0, 960, 720);
        QTest::newRow("preset 1:1 on the second monitor") << "preset 1:1" << QRect(2200, 0, 720, 720);
    }

    void recordingIsTheScreenAtItsRectangle()
    {
        QFETCH(QString, how);
        QFETCH(QRect, area);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();
        const bool preset = how.startsWith("preset ");
        if (how == "full") {
            QVERIFY(chooseMonitor(window, "fullScreenMonitorButton", area));
        } else if (how == "region") {
            QVERIFY(selectRegionOnTheSecondMonitor(window, area));
        } else if (preset) {
            QVERIFY(chooseMonitor(window, "fullScreenMonitorButton", kMonB));
            window.findChild<QComboBox *>("ratioComboBox")->setCurrentText(how.mid(7));
            QVERIFY(QTest::qWaitFor([&] { return window.frame() && window.frame()->isVisible(); }, 5000));
            const int inset = window.frame()->areaInset();
            QCOMPARE(window.frame()->geometry().adjusted(inset, inset, -inset, -inset), area);
            // Its band and border stay off the primary: around the whole
            // second monitor they would take the primary's last columns.
            const QRegion shape = window.frame()->inputRegion();
            const QRect onPrimary = (shape.translated(window.frame()->pos()) & kMonA).boundingRect();
            QVERIFY2(onPrimary.isEmpty(), qPrintable(QStringLiteral("the frame's shape takes %1,%2 %3x%4 of the primary")
                                                         .arg(onPrimary.x()).arg(onPrimary.y()).arg(onPrimary.width()).arg(onPrimary.height())));
            // Nor is anything of it seen there.
            const QRect lastColumns(kMonA.right() - 15, 0, 16, kMonB.height());
            QString report;
            QVERIFY2(desktop::mismatches(desktop::rootPixels(lastColumns), screen.copy(lastColumns), &report) == 0,
                     qPrintable(report));
        } else {
            QTest::mouseClick(window.findChild<QWidget *>("selectWindowWidget"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return window.highlighter() && window.highlighter()->isVisible(); }, 5000));
            Q_EMIT window.highlighter()->windowClicked(area);
        }
        if (how != "full")
            QVERIFY(QTest::qWaitFor([&] { return window.frame() && window.frame()->isVisible(); }, 5000));
        QCOMPARE(window.findChild<QLineEdit *>("widthLineEdit")->text(), QString::number(area.width()));
        QCOMPARE(window.findChild<QLineEdit *>("heightLineEdit")->text(), QString::number(area.height()));

        if (preset)
            QVERIFY(clickFrameButtonOn(window, "startButton", kMonB)); // the countdown runs first
        else
            QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window.isRecordingActive(); }, 15000));
        if (how == "full") {
            // The bar on the recorded monitor, wholly.
            QVERIFY(QTest::qWaitFor([&] { return window.toolbar() && window.toolbar()->isVisible(); }, 5000));
            QVERIFY2(area.contains(window.toolbar()->frameGeometry()),
                     qPrintable(QStringLiteral("toolbar at %1,%2").arg(window.toolbar()->x()).arg(window.toolbar()->y())));
        }
        QTest::qWait(2000);
        if (how == "full")
            QTest::mouseClick(window.toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        else if (preset)
            QVERIFY(clickFrameButtonOn(window, "startButton", kMonB)); // the stop while recording
        else
            window.stopRecording();
        QVERIFY(QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 30000));

        const QStringList files = QDir(folder.path() + "/videos").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder.path() + "/videos/" + files.first();
        const MediaInfo info = probe(file);
        // Padded on the right with black where the engine needs it.
        const bool engine = qgetenv("NORVEL_CAPTURE_PATH") == "engine";
        const int padding = engine ? 8 : 4;
        QCOMPARE(QSize(info.width, info.height),
                 QSize((area.width() + padding - 1) / padding * padding, area.height()));
        const QImage frame = frameOf(file, qMin(1.0, info.duration / 2)).copy(QRect(QPoint(0, 0), area.size()));
        // Exactly there: a shift of one pixel costs the wallpaper's wrap lines.
        // The engine's picture is softer (bicubic, its own colour conversion):
        // one pixel off scores as well there, sixteen do not.
        const auto bestAt = [&](int d) {
            double best = 0;
            for (const QPoint shift : {QPoint(d, 0), QPoint(-d, 0), QPoint(0, d), QPoint(0, -d)})
                best = qMax(best, psnr(frame, screen, area.topLeft() + shift));
            return best;
        };
        const double atArea = psnr(frame, screen, area.topLeft());
        const double shifted = bestAt(engine ? 16 : 1);
        qInfo().noquote() << QStringLiteral("%1 %2x%3+%4+%5 (%6): PSNR %7 dB at the area, %8 dB %9 px off")
                                 .arg(how).arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y())
                                 .arg(engine ? "engine" : "direct").arg(atArea, 0, 'f', 1).arg(shifted, 0, 'f', 1)
                                 .arg(engine ? 16 : 1);
        QVERIFY2(atArea >= (engine ? 25 : 38) && atArea > shifted + 3,
                 qPrintable(QStringLiteral("PSNR %1 dB at the area, %2 dB off").arg(atArea).arg(shifted)));
    }

    void shotIsTheScreenAtItsRectangle_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QRect>("area");
        QTest::newRow("full screen, second monitor") << "full" << kMonB;
        QTest::newRow("full screen, primary") << "full" << kMonA;
        QTest::newRow("region on the second monitor") << "region" << QRect(2100, 150, 640, 360);
        QTest::newRow("window on the second monitor") << "window" << QRect(2000, 100, 500, 400);
    }

    void shotIsTheScreenAtItsRectangle()
    {
        QFETCH(QString, how);
        QFETCH(QRect, area);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.findChild<QPushButton *>("screenshotTab"), Qt::LeftButton);
        if (how == "full") {
            QVERIFY(chooseMonitor(window, "fullScreenShotMonitorButton", area));
        } else if (how == "region") {
            testenv::run("xdotool", {"mousemove", "2500", "500"});
            QVERIFY(QTest::qWaitFor([] { return QCursor::pos() == QPoint(2500, 500); }, 5000));
            QTest::mouseClick(window.findChild<QWidget *>("selectRegionShotWidget"), Qt::LeftButton);
            AreaSelector *selector = visibleSelector();
            QVERIFY(selector);
            QCOMPARE(selector->geometry(), kMonB);
            Q_EMIT selector->areaSelected(area.translated(-kMonB.topLeft()));
        } else {
            QTest::mouseClick(window.findChild<QWidget *>("selectWindowShotWidget"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return window.highlighter() && window.highlighter()->isVisible(); }, 5000));
            Q_EMIT window.highlighter()->windowClicked(area);
        }
        SCScreenshotWindow *frame = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (frame = window.currentScreenshotWindow()) && frame->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QVERIFY2(QTest::qWaitFor([&] { return frame->geometry() == area; }, 5000),
                 qPrintable(QStringLiteral("the frame is at %1,%2 %3x%4")
                                .arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::qWait(300);

        const MessageBoxAnswer box;
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return box.seen(); }, 15000));
        const QStringList files = QDir(folder.path() + "/shots").entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QString report;
        const int wrong = desktop::mismatches(QImage(folder.path() + "/shots/" + files.first()), screen.copy(area), &report);
        qInfo().noquote() << QStringLiteral("shot %1 %2x%3+%4+%5: %6 pixels differ from the screen")
                                 .arg(how).arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()).arg(wrong);
        QVERIFY2(wrong == 0, qPrintable(report));
    }

    void theChoiceOutlivesARestart_data()
    {
        QTest::addColumn<QString>("stored"); // empty: chosen in the menu before the restart
        QTest::addColumn<QRect>("expected");
        QTest::newRow("the second monitor chosen") << QString() << kMonB;
        QTest::newRow("a monitor no longer there") << "Gone 800x600+3200+0" << kMonA;
    }

    void theChoiceOutlivesARestart()
    {
        QFETCH(QString, stored);
        QFETCH(QRect, expected);
        if (stored.isEmpty()) {
            SCMainWindow before;
            before.show();
            QVERIFY(QTest::qWaitForWindowExposed(&before));
            QVERIFY(chooseMonitor(before, "fullScreenMonitorButton", expected));
        } else {
            settings::openSettings()->setValue(settings::key::fullScreenMonitor, stored);
        }
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();
        QCOMPARE(window.findChild<QLineEdit *>("widthLineEdit")->text(), QString::number(expected.width()));
        QCOMPARE(window.findChild<QLineEdit *>("heightLineEdit")->text(), QString::number(expected.height()));
        QCOMPARE(engineVideoSize(window.engine()), expected.size());
        QTest::mouseClick(window.findChild<QPushButton *>("screenshotTab"), Qt::LeftButton);
        QTest::mouseClick(window.findChild<QWidget *>("fullScreenShotWidget"), Qt::LeftButton);
        SCScreenshotWindow *frame = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (frame = window.currentScreenshotWindow()) && frame->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return frame->geometry() == expected; }, 5000));
        frame->hide();
        settings::openSettings()->remove(settings::key::fullScreenMonitor);
    }

    // The second monitor made smaller (xrandr) a second into the countdown:
    // the recording starts on its new geometry, or not at all with the reason;
    // never on what it was. The server takes no new geometry for a monitor it
    // has: it goes and comes back, with a blank between as a mode switch has,
    // or at once (then the toolkit may take the new geometry without telling,
    // and either outcome is right).
    void theMonitorChangedDuringTheCountdown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QRect>("area");     // what was chosen before the change
        QTest::addColumn<QRect>("changed");  // the second monitor's new geometry
        QTest::addColumn<int>("blankMs");    // between its going and coming back
        QTest::addColumn<QString>("expect"); // "record", "refuse" or "either"
        const QRect smaller(1920, 0, 1024, 600), small(1920, 0, 800, 450), region(2100, 150, 640, 360);
        QTest::newRow("full screen on it") << "full" << kMonB << smaller << 400 << "record";
        QTest::newRow("a region still on it") << "region" << region << smaller << 400 << "record";
        QTest::newRow("a region no longer on it") << "region" << region << small << 400 << "refuse";
        QTest::newRow("full screen on it, at once") << "full" << kMonB << smaller << 0 << "either";
        QTest::newRow("a region no longer on it, at once") << "region" << region << small << 0 << "refuse";
    }

    void theMonitorChangedDuringTheCountdown()
    {
        QFETCH(QString, how);
        QFETCH(QRect, area);
        QFETCH(QRect, changed);
        QFETCH(int, blankMs);
        QFETCH(QString, expect);
        // As the session has it, whatever a failed row before left.
        if (screenGeometry("MonB") != kMonB) {
            QVERIFY(setSecondMonitor(kMonB, 400));
            QVERIFY(QTest::qWaitFor([] { return screenGeometry("MonB") == kMonB; }, 5000));
        }
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();
        if (how == "region")
            QVERIFY(selectRegionOnTheSecondMonitor(window, area));
        else
            QVERIFY(chooseMonitor(window, "fullScreenMonitorButton", area));
        // Over before the next row's box: an answer outlives its object.
        const MessageBoxAnswer box(9000);
        bool done = false;
        QTimer::singleShot(1000, &window, [&] { done = setSecondMonitor(changed, blankMs); });
        QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return done; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return box.seen() || window.isRecordingActive(); }, 8000));
        const bool recording = window.isRecordingActive();
        const QString videos = folder.path() + "/videos";
        // What it records, in root pixels: the region, or the monitor as it is now.
        const QRect recorded = how == "full" ? changed : area;
        if (!recording) {
            QVERIFY2(expect != "record", qPrintable(box.shownText()));
            QVERIFY2(box.shownText().startsWith("The recording did not start because its monitor changed"),
                     qPrintable(box.shownText()));
            QTest::qWait(1500);
            QVERIFY(!window.isRecordingActive());
            QVERIFY(QDir(videos).entryList(QDir::Files).isEmpty());
        } else {
            QVERIFY2(expect != "refuse", "it records an area that is no longer on its monitor");
            // The toolbar of a full-screen recording lies on the monitor as it is now.
            if (how == "full")
                QVERIFY(QTest::qWaitFor(
                    [&] { return window.toolbar() && changed.contains(window.toolbar()->frameGeometry()); }, 5000));
            QTest::qWait(2000);
            window.stopRecording();
            QVERIFY(QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 30000));
            QVERIFY2(!box.seen(), qPrintable(box.shownText()));
            const QStringList files = QDir(videos).entryList(QDir::Files);
            QCOMPARE(files.size(), 1);
            const QString file = videos + "/" + files.first();
            const MediaInfo info = probe(file);
            const int padding = qgetenv("NORVEL_CAPTURE_PATH") == "engine" ? 8 : 4;
            QCOMPARE(QSize(info.width, info.height),
                     QSize((recorded.width() + padding - 1) / padding * padding, recorded.height()));
            const QImage frame = frameOf(file, qMin(1.0, info.duration / 2)).copy(QRect(QPoint(0, 0), recorded.size()));
            const double atArea = psnr(frame, screen, recorded.topLeft());
            qInfo().noquote() << QStringLiteral("monitor changed, %1: PSNR %2 dB at %3x%4+%5+%6")
                                     .arg(how).arg(atArea, 0, 'f', 1).arg(recorded.width()).arg(recorded.height())
                                     .arg(recorded.x()).arg(recorded.y());
            QVERIFY2(atArea >= 38, qPrintable(QStringLiteral("PSNR %1 dB").arg(atArea)));
        }
        qInfo().noquote() << QStringLiteral("monitor changed, %1 (%2 ms blank): %3")
                                 .arg(how).arg(blankMs).arg(recording ? "recorded" : "refused");
        QVERIFY(setSecondMonitor(kMonB, 400));
        QVERIFY(QTest::qWaitFor([] { return screenGeometry("MonB") == kMonB; }, 5000));
    }

    // Last: it takes the second monitor away and puts it back.
    void theMonitorUnplugged_data()
    {
        QTest::addColumn<bool>("duringTheCountdown");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message"); // the box's text begins so; empty: the recording goes on
        const QString stopped = "The recording stopped because its monitor was disconnected. What was recorded "
                                "until then is saved.";
        const QString notStarted = "The recording did not start because its monitor was disconnected.";
        QTest::newRow("while recording, full screen on it") << false << "full second" << stopped;
        QTest::newRow("during the countdown, full screen on it") << true << "full second" << notStarted;
        QTest::newRow("during the countdown, a region on it") << true << "region" << notStarted;
        QTest::newRow("during the countdown, full screen on the other") << true << "full primary" << QString();
    }

    void theMonitorUnplugged()
    {
        QFETCH(bool, duringTheCountdown);
        QFETCH(QString, how);
        QFETCH(QString, message);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();
        const QRect recorded = how == "full primary" ? kMonA : kMonB;
        if (how == "region")
            QVERIFY(selectRegionOnTheSecondMonitor(window, QRect(2100, 150, 640, 360)));
        else
            QVERIFY(chooseMonitor(window, "fullScreenMonitorButton", recorded));
        const MessageBoxAnswer box(60000);
        const auto unplug = [] { return QProcess::execute("xrandr", {"--delmonitor", "MonB"}) == 0; };
        bool unplugged = false;
        if (duringTheCountdown) // a second into its three
            QTimer::singleShot(1000, &window, [&] { unplugged = unplug(); });
        QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        if (!duringTheCountdown) {
            QVERIFY(QTest::qWaitFor([&] { return window.isRecordingActive(); }, 10000));
            QTest::qWait(1500);
            unplugged = unplug();
        }
        QVERIFY(QTest::qWaitFor([&] { return unplugged; }, 10000));
        const QString videos = folder.path() + "/videos";
        if (message.isEmpty()) {
            // Another monitor's going leaves the recording as it was.
            QVERIFY(QTest::qWaitFor([&] { return window.isRecordingActive(); }, 10000));
            QTest::qWait(1500);
            QVERIFY(window.isRecordingActive());
            window.stopRecording();
            QVERIFY(QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 30000));
            QVERIFY2(!box.seen(), qPrintable(box.shownText()));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return box.seen(); }, 30000));
            QVERIFY(!window.isRecordingActive());
            QVERIFY2(box.shownText().startsWith(message), qPrintable(box.shownText()));
        }
        const QStringList files = QDir(videos).entryList(QDir::Files);
        if (duringTheCountdown && !message.isEmpty()) {
            // Nothing started: no file, and none comes later.
            QTest::qWait(1500);
            QVERIFY(!window.isRecordingActive());
            QVERIFY2(QDir(videos).entryList(QDir::Files).isEmpty(), qPrintable(files.join(' ')));
        } else {
            QCOMPARE(files.size(), 1);
            const QString file = videos + "/" + files.first();
            const MediaInfo info = probe(file);
            QVERIFY(info.ok && info.hasVideo && info.duration > 0.5);
            QCOMPARE(QSize(info.width, info.height), recorded.size());
            const QString library =
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/file_data.json";
            QVERIFY(QTest::qWaitFor(
                [&] {
                    QFile list(library);
                    return list.open(QIODevice::ReadOnly) && list.readAll().contains(files.first().toUtf8());
                },
                5000));
        }
        // Full screen falls back to the primary, whose toolbar is there; a
        // frame left on no monitor is taken away.
        QVERIFY(QTest::qWaitFor([&] { return window.findChild<QLineEdit *>("widthLineEdit")->text() == "1920"; }, 5000));
        QVERIFY(!window.frame() || !window.frame()->isVisible());
        // The Files page shows the new file: the tile's arrow is hidden, not merely out of sight.
        QVERIFY(window.findChild<QToolButton *>("fullScreenMonitorButton")->isHidden());

        monitors.reset();
        monitors = std::make_unique<desktop::Monitors>(desktop::primaryAndSmallerRight());
        QVERIFY2(monitors->waitUntilListed(), qPrintable(monitors->error()));
        QVERIFY(QTest::qWaitFor([&] { return !window.findChild<QToolButton *>("fullScreenMonitorButton")->isHidden(); },
                                5000));
    }

private:
    std::unique_ptr<desktop::Monitors> monitors;
    std::unique_ptr<desktop::Wallpaper> wallpaper;
    QTemporaryDir folder;
    QImage screen;
};

NORVEL_TEST_MAIN(TestMonitorChoice, QApplication)
#include "tst_monitorchoice.moc"
