#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "../engine/enginetest.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "screenshot/scscreenshotwindow.h"
#include "support/desktop.h"
#include "support/mainwindow.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "tools/drawwindow.h"
#include "tools/screenarea.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

// Screenshots (full screen, region, window) and recordings (full screen,
// region) through the main window, each compared with the root window's own
// pixels at its rectangle, in the session this test runs in: its screen size,
// scale, monitors and compositor are the CTest row's (NORVEL_SESSION_KIND names
// it). Every check logs its error as a row "PIXELS|kind|check|figures".
using namespace testenv;
using namespace recordingtest;

namespace {

// A managed window of four colours, as another program's window would be.
class TargetWindow : public QWidget
{
public:
    explicit TargetWindow(const QRect &logical) : QWidget(nullptr, Qt::Window)
    {
        setWindowTitle(QStringLiteral("target"));
        setGeometry(logical);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int hw = width() / 2, hh = height() / 2;
        p.fillRect(0, 0, hw, hh, QColor(220, 30, 30));
        p.fillRect(hw, 0, width() - hw, hh, QColor(30, 200, 60));
        p.fillRect(0, hh, hw, height() - hh, QColor(40, 60, 220));
        p.fillRect(hw, hh, width() - hw, height() - hh, QColor(230, 220, 40));
    }
};

// Lossy recordings of a wallpaper that changes at every pixel: below this the
// picture is scaled or holds something else. (4:2:0 chroma smears the
// wallpaper's sharp steps when the area starts at an odd pixel: about 31 dB.)
constexpr double kMinPsnr = 30;

} // namespace

class TestScreenPixels : public QObject
{
    Q_OBJECT

    std::unique_ptr<desktop::Wallpaper> wallpaper;
    std::unique_ptr<desktop::Monitors> monitors;
    std::unique_ptr<SCMainWindow> window;
    QTemporaryDir shots;
    QString videos;
    QImage screen; // the whole X screen before any window of ours
    QString kind;

    QScreen *primary() const { return QGuiApplication::primaryScreen(); }
    qreal dpr() const { return primary()->devicePixelRatio(); }
    // The primary monitor in physical pixels (root coordinates).
    // Picks the monitor for Full Screen from the tile's menu.
    bool chooseFullScreenMonitor(const QString &name)
    {
        auto *tool = child<QToolButton>("fullScreenMonitorButton");
        if (!tool || !QTest::qWaitFor([&] { return tool->isVisible(); }, 5000))
            return false;
        Q_EMIT tool->menu()->aboutToShow();
        for (QAction *action : tool->menu()->actions())
            if (action->data().toString().startsWith(name + QLatin1Char(' '))) {
                action->trigger();
                return true;
            }
        return false;
    }

    QRect primaryPixels() const
    {
        for (const desktop::Monitor &m : desktop::monitorsFromText(qEnvironmentVariable("NORVEL_TEST_MONITORS")))
            if (m.primary)
                return m.geometry;
        return QRect(QPoint(0, 0), screen.size());
    }
    // A physical rectangle of the screen as the toolkit's logical one; the
    // test picks corners that are whole logical pixels.
    static QRect logicalOf(const QRect &physical, QScreen *on, const QRect &monitorPixels)
    {
        const qreal r = on->devicePixelRatio();
        const QPoint topLeft = on->geometry().topLeft() + ((QPointF(physical.topLeft() - monitorPixels.topLeft())) / r).toPoint();
        return QRect(topLeft, (QSizeF(physical.size()) / r).toSize());
    }
    // A frame from the middle of the recording (a loaded machine may have
    // written fewer seconds than were asked for).
    static QImage middleFrame(const QString &file)
    {
        const double seconds = probe(file).duration;
        return seconds > 0 ? enginetest::frameAt(file, seconds / 2) : QImage();
    }

    // The recording's picture matches the screen at `rect` better than at any
    // rectangle a pixel away (a shift lowers a lossy file's figure, too).
    bool notShifted(const QImage &frame, const QRect &rect) const
    {
        const QRect inner(QPoint(2, 2), rect.size() - QSize(4, 4));
        const double here = desktop::pixelError(frame.copy(inner), screen.copy(inner.translated(rect.topLeft()))).psnr;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if ((dx || dy) && desktop::pixelError(frame.copy(inner), screen.copy(inner.translated(rect.topLeft() + QPoint(dx, dy)))).psnr >= here)
                    return false;
            }
        return true;
    }
    template<typename T>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // One row of the table; with NORVEL_TEST_ARTEFACTS set, the picture and
    // what the screen showed are kept there to look at.
    void report(const QString &check, const desktop::PixelError &e, const QImage &got, const QImage &want) const
    {
        qInfo().noquote() << QStringLiteral("PIXELS|%1|%2|%3").arg(kind, check, e.describe());
        const QString keep = qEnvironmentVariable("NORVEL_TEST_ARTEFACTS");
        if (keep.isEmpty())
            return;
        QString name = kind + QLatin1Char('-') + check;
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
        QDir().mkpath(keep);
        got.save(keep + QLatin1Char('/') + name + QStringLiteral(".png"));
        want.save(keep + QLatin1Char('/') + name + QStringLiteral("-screen.png"));
    }
    QString newestIn(const QString &folder, const QStringList &before) const
    {
        QStringList now = QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed);
        for (const QString &name : before)
            now.removeOne(name);
        return now.isEmpty() ? QString() : folder + "/" + now.last();
    }

    // Return on the frame; the file it saved.
    QString capture(SCScreenshotWindow *frame)
    {
        if (!QTest::qWaitForWindowActive(frame))
            qWarning() << "the frame does not have the keyboard; Return goes through the grab";
        const QStringList before = QDir(shots.path()).entryList(QDir::Files);
        const MessageBoxAnswer box;
        testenv::run("xdotool", {"key", "Return"});
        if (!QTest::qWaitFor([&] { return box.seen(); }, 15000))
            return QString();
        return newestIn(shots.path(), before);
    }

    // Where the last frame asked for went (for the failure message).
    QRect frameGot;

    SCScreenshotWindow *regionFrameAt(const QRect &logical)
    {
        QTest::mouseClick(child<QPushButton>("screenshotTab"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("selectRegionShotWidget"), Qt::LeftButton);
        AreaSelector *selector = testenv::visibleAreaSelector();
        if (!selector)
            return nullptr;
        Q_EMIT selector->areaSelected(QRect(40, 40, 200, 150));
        SCScreenshotWindow *frame = nullptr;
        if (!QTest::qWaitFor([&] { return (frame = window->currentScreenshotWindow()) && frame->isVisible(); }, 5000)
            || !QTest::qWaitForWindowExposed(frame))
            return nullptr;
        // Where the user drags it, once the window manager has placed it.
        QTest::qWait(300);
        frame->setGeometry(logical);
        const bool placed = QTest::qWaitFor([&] { return frame->geometry() == logical; }, 5000);
        if (placed)
            QTest::qWait(300);
        frameGot = frame->geometry();
        return frameGot == logical ? frame : nullptr;
    }

    // Starts a recording (the countdown first), waits, stops it with `stop`.
    QString record(const std::function<void()> &start, const std::function<void()> &stop)
    {
        const QStringList before = QDir(videos).entryList(QDir::Files);
        start();
        if (!QTest::qWaitFor([&] { return window->isRecordingActive(); }, 15000))
            return QString();
        QTest::qWait(2000);
        stop();
        if (!QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000))
            return QString();
        return newestIn(videos, before);
    }

    void clickFrameStart()
    {
        QWidget *bar = window->frame()->buttonBar();
        if (!QTest::qWaitFor([&] { return bar->isVisible(); }, 5000))
            qWarning() << "the frame's bar is not shown";
        QTest::qWait(300);
        auto *button = bar->findChild<QPushButton *>("startButton");
        // In the pixels of the monitor the button is on: each scales from its own top-left.
        const QScreen *on = button->screen();
        const QPoint origin = on->geometry().topLeft();
        const QPoint centre = button->mapToGlobal(QPoint(15, 15));
        mouse::click(origin + (QPointF(centre - origin) * on->devicePixelRatio()).toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        kind = qEnvironmentVariable("NORVEL_SESSION_KIND", QStringLiteral("1920x1080"));
        // The wallpaper before the monitors: laid out across the whole root.
        wallpaper = std::make_unique<desktop::Wallpaper>();
        QVERIFY2(wallpaper->isShown(), qPrintable(wallpaper->error()));
        const QString layout = qEnvironmentVariable("NORVEL_TEST_MONITORS");
        if (!layout.isEmpty()) {
            const QList<desktop::Monitor> list = desktop::monitorsFromText(layout);
            QVERIFY2(!list.isEmpty(), qPrintable("NORVEL_TEST_MONITORS: " + layout));
            monitors = std::make_unique<desktop::Monitors>(list);
            QVERIFY2(monitors->waitUntilListed(), qPrintable(monitors->error()));
        }
        screen = desktop::rootPixels(QRect(QPoint(0, 0), desktop::screenSize()));
        QString why;
        QVERIFY2(desktop::mismatches(screen, desktop::wallpaperImage(screen.size()), &why) == 0, qPrintable(why));

        QVERIFY(shots.isValid());
        videos = QDir::homePath() + "/Videos/Norvel";
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::screenshotSaveLocation, shots.path());
        store->setValue(settings::key::screenshotFormat, "PNG");
        store->setValue(settings::key::showHighlight, false);
        store->setValue(settings::key::mouseSwitch, false);
        store->setValue(settings::key::micSwitch, false);
        store->setValue(settings::key::speakerSwitch, false);
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // At the primary's bottom right, away from every area below.
        const QRect g = primary()->availableGeometry();
        const QPoint place = g.bottomRight() - QPoint(window->frameGeometry().width(), window->frameGeometry().height());
        window->move(place);
        QVERIFY(QTest::qWaitFor([&] { return window->pos() == place; }, 3000));
        window->initializeObs();
    }

    // A check that failed half-way leaves no frame for the next one.
    void cleanup()
    {
        if (SCScreenshotWindow *frame = window ? window->currentScreenshotWindow() : nullptr; frame && frame->isVisible())
            frame->cancelScreenshot();
        if (window && window->isRecordingActive())
            window->stopRecording();
        QTRY_VERIFY(!window || !window->isRecordingActive());
    }

    void cleanupTestCase()
    {
        window.reset();
        monitors.reset();
    }

    void screenshotFullScreen()
    {
        QTest::mouseClick(child<QPushButton>("screenshotTab"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("fullScreenShotWidget"), Qt::LeftButton);
        SCScreenshotWindow *frame = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (frame = window->currentScreenshotWindow()) && frame->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        const QString file = capture(frame);
        QVERIFY(!file.isEmpty());
        const QImage image(file), want = screen.copy(primaryPixels());
        const desktop::PixelError e = desktop::pixelError(image, want);
        report("screenshot full screen", e, image, want);
        QVERIFY2(e.sameSize && e.mismatching == 0, qPrintable(e.describe()));
    }

    // Physical rectangles in whole logical pixels (multiples of 6 are at 1.5
    // too), on the primary and, where there is one, on the second monitor.
    void screenshotRegion_data()
    {
        QTest::addColumn<bool>("second");
        QTest::addColumn<QRect>("offset"); // physical, from the monitor's top-left
        QTest::newRow("primary") << false << QRect(120, 96, 606, 300);
        QTest::newRow("second monitor") << true << QRect(216, 150, 600, 306);
    }
    void screenshotRegion()
    {
        QFETCH(bool, second);
        QFETCH(QRect, offset);
        const QList<desktop::Monitor> list = desktop::monitorsFromText(qEnvironmentVariable("NORVEL_TEST_MONITORS"));
        if (second && list.size() < 2)
            QSKIP("one monitor in this session");
        const desktop::Monitor *monitor = nullptr;
        for (const desktop::Monitor &m : list)
            if (m.primary != second)
                monitor = &m;
        const QRect pixels = monitor ? monitor->geometry : primaryPixels();
        QScreen *on = primary();
        for (QScreen *s : QGuiApplication::screens())
            if (monitor && s->name() == monitor->name)
                on = s;
        const QRect physical = offset.translated(pixels.topLeft());
        const QRect logical = logicalOf(physical, on, pixels);
        SCScreenshotWindow *frame = regionFrameAt(logical);
        QVERIFY2(frame, qPrintable(QStringLiteral("the frame asked for at %1,%2 %3x%4 is at %5,%6 %7x%8")
                                       .arg(logical.x()).arg(logical.y()).arg(logical.width()).arg(logical.height())
                                       .arg(frameGot.x()).arg(frameGot.y()).arg(frameGot.width()).arg(frameGot.height())));
        const QString file = capture(frame);
        QVERIFY(!file.isEmpty());
        const QImage image(file), want = screen.copy(physical);
        const desktop::PixelError e = desktop::pixelError(image, want);
        report(QStringLiteral("screenshot region (%1)").arg(QString::fromLatin1(QTest::currentDataTag())), e, image, want);
        QVERIFY2(e.sameSize && e.mismatching == 0, qPrintable(e.describe()));
    }

    // Another window picked with the real pointer: the file is the screen at
    // the window's frame, decorations included.
    void screenshotWindow()
    {
        const QRect g = primary()->geometry();
        TargetWindow target(QRect(g.topLeft() + QPoint(g.width() / 10, g.height() / 2), QSize(300, 180)));
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QVERIFY(QTest::qWaitFor([&] { return target.frameGeometry() != target.geometry(); }, 10000)); // the window manager may be slow
        QTest::qWait(300);
        // Our frame takes the keyboard: the target's decorations are drawn as
        // an inactive window's in the file, so they are so in the reference.
        window->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return !target.isActiveWindow(); }, 3000));
        QTest::qWait(300);
        const QImage withTarget = desktop::rootPixels(QRect(QPoint(0, 0), screen.size()));
        QVERIFY(!withTarget.isNull());

        QTest::mouseClick(child<QPushButton>("screenshotTab"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("selectWindowShotWidget"), Qt::LeftButton);
        const QPoint centre = (QPointF(target.geometry().center()) * dpr()).toPoint();
        mouse::moveTo(centre);
        QTest::qWait(300);
        const QPointer<SCScreenshotWindow> before = window->currentScreenshotWindow();
        mouse::click(centre);
        SCScreenshotWindow *frame = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            frame = window->currentScreenshotWindow();
            return frame && frame != before && frame->isVisible();
        }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::qWait(300);
        const QString file = capture(frame);
        QVERIFY(!file.isEmpty());
        const QImage image(file);
        // The window's frame in physical pixels, within the rounding of a
        // logical frame (the window manager's decorations are physical pixels:
        // two at 1.5).
        const QSize wanted = (QSizeF(target.frameGeometry().size()) * dpr()).toSize();
        QVERIFY2(qAbs(image.width() - wanted.width()) <= 2 && qAbs(image.height() - wanted.height()) <= 2,
                 qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
        const QPoint origin = (QPointF(frame->geometry().topLeft()) * dpr()).toPoint();
        const QImage want = withTarget.copy(QRect(origin, image.size()));
        const desktop::PixelError e = desktop::pixelError(image, want);
        report("screenshot window", e, image, want);
        QVERIFY2(e.mismatching == 0, qPrintable(e.describe()));
    }

    // The monitor chosen for Full Screen, whole: on a monitor of another scale
    // its logical size times the scale may be a pixel short of it.
    void recordingFullScreen_data()
    {
        QTest::addColumn<bool>("second");
        QTest::newRow("primary") << false;
        QTest::newRow("second monitor") << true;
    }
    void recordingFullScreen()
    {
        QFETCH(bool, second);
        const desktop::Monitor *monitor = nullptr;
        const QList<desktop::Monitor> list = desktop::monitorsFromText(qEnvironmentVariable("NORVEL_TEST_MONITORS"));
        for (const desktop::Monitor &m : list)
            if (m.primary != second)
                monitor = &m;
        if (second && !monitor)
            QSKIP("one monitor in this session");
        QTest::mouseClick(child<QPushButton>("recordingTab"), Qt::LeftButton);
        if (monitor)
            QVERIFY(chooseFullScreenMonitor(monitor->name));
        QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
        const QString file = record(
            [&] { QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton); },
            [&] { QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton); });
        QVERIFY(!file.isEmpty());
        const QRect pixels = monitor ? monitor->geometry : primaryPixels();
        QCOMPARE(QSize(probe(file).width, probe(file).height), pixels.size());
        const QImage frame = middleFrame(file);
        QVERIFY(!frame.isNull());
        const desktop::PixelError e = desktop::pixelError(frame, screen.copy(pixels));
        report(QStringLiteral("recording full screen (%1)").arg(QString::fromLatin1(QTest::currentDataTag())), e, frame,
               screen.copy(pixels));
        QVERIFY2(e.sameSize && e.psnr >= kMinPsnr, qPrintable(e.describe()));
        // The monitor's last column and row are in the file, not black padding.
        const QImage want = screen.copy(pixels);
        for (const QRect &edge : {QRect(pixels.width() - 1, 0, 1, pixels.height()), QRect(0, pixels.height() - 1, pixels.width(), 1)}) {
            const desktop::PixelError last = desktop::pixelError(frame.copy(edge), want.copy(edge));
            QVERIFY2(last.psnr >= kMinPsnr, qPrintable(QStringLiteral("the edge at %1,%2: %3").arg(edge.x()).arg(edge.y()).arg(last.describe())));
        }
        QVERIFY2(notShifted(frame, pixels), "the file matches the screen better a pixel away");
    }

    // Dragged with the real pointer on the primary; the file holds the
    // captured rectangle first (padded to the encoder's sizes after it).
    void recordingRegion_data()
    {
        QTest::addColumn<QRect>("dragged"); // physical, from the primary's top-left
        QTest::newRow("even size") << QRect(150, 120, 600, 360);
        QTest::newRow("odd size") << QRect(151, 121, 601, 361);
    }
    void recordingRegion()
    {
        QFETCH(QRect, dragged);
        QTest::mouseClick(child<QPushButton>("recordingTab"), Qt::LeftButton);
        QTest::mouseClick(child<QWidget>("selectRegionWidget"), Qt::LeftButton);
        AreaSelector *selector = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (selector = testenv::visibleAreaSelector()) != nullptr; }, 5000));
        QVERIFY(QTest::qWaitForWindowExposed(selector));
        QTest::qWait(200);
        const QRect pixels = primaryPixels();
        const QRect physical = dragged.translated(pixels.topLeft());
        mouse::drag(physical.topLeft(), physical.bottomRight(), 15, 10);
        QVERIFY(QTest::qWaitFor([&] { return window->frame() && window->frame()->isVisible(); }, 5000));
        QTest::qWait(300);
        // Where the engine was told to look, in the monitor's pixels.
        const QList<long long> crop = engineCrop(window->engine());
        QCOMPARE(crop.size(), 4);
        const QRect told(pixels.topLeft() + QPoint(int(crop[0]), int(crop[2])),
                         QSize(pixels.width() - int(crop[0] + crop[1]), pixels.height() - int(crop[2] + crop[3])));
        // The dragged pixels, both ends included (a pixel's rounding at 1.5).
        QVERIFY2((told.topLeft() - physical.topLeft()).manhattanLength() <= 2
                     && qAbs(told.width() - physical.width()) <= 2 && qAbs(told.height() - physical.height()) <= 2,
                 qPrintable(QStringLiteral("told %1,%2 %3x%4").arg(told.x()).arg(told.y()).arg(told.width()).arg(told.height())));
        const QString file = record([&] { clickFrameStart(); }, [&] { clickFrameStart(); });
        QVERIFY(!file.isEmpty());
        const QImage frame = middleFrame(file);
        QVERIFY(frame.width() >= told.width() && frame.height() >= told.height());
        const desktop::PixelError e = desktop::pixelError(frame.copy(QRect(QPoint(0, 0), told.size())), screen.copy(told));
        report(QStringLiteral("recording region (%1)").arg(QString::fromLatin1(QTest::currentDataTag())), e,
               frame.copy(QRect(QPoint(0, 0), told.size())), screen.copy(told));
        QVERIFY2(e.sameSize && e.psnr >= kMinPsnr, qPrintable(e.describe()));
        QVERIFY2(notShifted(frame, told), "the file matches the screen better a pixel away");
    }

    // A ratio preset on the monitor chosen for Full Screen (the second where
    // there is one), fitted to it: its area and the frame's bar lie wholly on
    // that monitor and the file is the screen there. Last: it leaves the
    // choice on that monitor.
    void recordingPreset_data()
    {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QSize>("preset");
        QTest::newRow("16:9") << "16:9" << QSize(1920, 1080);
        QTest::newRow("9:16") << "9:16" << QSize(608, 1080);
    }
    void recordingPreset()
    {
        QFETCH(QString, ratio);
        QFETCH(QSize, preset);
        const desktop::Monitor *second = nullptr;
        const QList<desktop::Monitor> list = desktop::monitorsFromText(qEnvironmentVariable("NORVEL_TEST_MONITORS"));
        for (const desktop::Monitor &m : list)
            if (!m.primary)
                second = &m;
        const QRect pixels = second ? second->geometry : primaryPixels();
        QScreen *on = primary();
        for (QScreen *s : QGuiApplication::screens())
            if (second && s->name() == second->name)
                on = s;
        QTest::mouseClick(child<QPushButton>("recordingTab"), Qt::LeftButton);
        if (second)
            QVERIFY(chooseFullScreenMonitor(second->name));
        child<QComboBox>("ratioComboBox")->setCurrentIndex(0);
        child<QComboBox>("ratioComboBox")->setCurrentText(ratio);
        QVERIFY(QTest::qWaitFor([&] { return window->frame() && window->frame()->isVisible(); }, 5000));
        DrawWindow *frame = window->frame();
        const int inset = frame->areaInset();
        QVERIFY2(on->geometry().contains(frame->geometry().adjusted(inset, inset, -inset, -inset)),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())));
        QWidget *bar = frame->buttonBar();
        QVERIFY2(QTest::qWaitFor([&] { return bar->isVisible() && on->geometry().contains(bar->geometry()); }, 5000),
                 qPrintable(QStringLiteral("bar %1,%2 %3x%4").arg(bar->x()).arg(bar->y()).arg(bar->width()).arg(bar->height())));
        const QList<long long> crop = engineCrop(window->engine());
        QCOMPARE(crop.size(), 4);
        const QRect told(pixels.topLeft() + QPoint(int(crop[0]), int(crop[2])),
                         QSize(pixels.width() - int(crop[0] + crop[1]), pixels.height() - int(crop[2] + crop[3])));
        // Centred, of the preset's ratio within the rounding to whole logical
        // pixels (three physical ones at each end at 1.5).
        const QSize fitted = screenarea::fittedSize(preset, pixels.size());
        const int slack = on->devicePixelRatio() == 1 ? 2 : 6;
        const int leftOver = told.left() - pixels.left(), rightOver = pixels.right() - told.right();
        QVERIFY2(pixels.contains(told) && qAbs(told.width() - fitted.width()) <= slack
                     && qAbs(told.height() - fitted.height()) <= slack && qAbs(leftOver - rightOver) <= slack,
                 qPrintable(QStringLiteral("told %1,%2 %3x%4 for %5x%6").arg(told.x()).arg(told.y()).arg(told.width())
                                .arg(told.height()).arg(fitted.width()).arg(fitted.height())));
        const QString file = record([&] { clickFrameStart(); }, [&] { clickFrameStart(); });
        QVERIFY(!file.isEmpty());
        const QImage picture = middleFrame(file);
        QVERIFY(picture.width() >= told.width() && picture.height() >= told.height());
        const QImage got = picture.copy(QRect(QPoint(0, 0), told.size()));
        const desktop::PixelError e = desktop::pixelError(got, screen.copy(told));
        report(QStringLiteral("recording preset %1").arg(ratio), e, got, screen.copy(told));
        QVERIFY2(e.psnr >= kMinPsnr, qPrintable(e.describe()));
        QVERIFY2(notShifted(picture, told), "the file matches the screen better a pixel away");
    }
};

// NORVEL_TEST_MAIN, with per-monitor scales from NORVEL_TEST_SCREEN_SCALES
// ("MonA=1,MonB=1.5"): a CTest environment list cannot hold the semicolons
// the toolkit's own variable wants.
int main(int argc, char **argv)
{
    testenv::PrivateHome home;
    home.applyToThisProcess();
    if (const QString scales = qEnvironmentVariable("NORVEL_TEST_SCREEN_SCALES"); !scales.isEmpty())
        qputenv("QT_SCREEN_SCALE_FACTORS", scales.split(QLatin1Char(',')).join(QLatin1Char(';')).toUtf8());
    QApplication app(argc, argv);
    testenv::prepareApplication();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestScreenPixels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screenpixels.moc"
