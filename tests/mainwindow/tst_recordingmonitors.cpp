#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"
#include "support/desktop.h"
#include "support/testenv.h"
#include "tools/drawwindow.h"
#include "tools/windowhighlighter.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace recordingtest;

namespace {

// L at the left, R the primary at its right.
const QList<testenv::desktop::Monitor> kMonitors{{"L", QRect(0, 0, 960, 1080), false},
                                                 {"R", QRect(960, 0, 960, 1080), true}};

// A plain window of one colour at an exact place, above everything.
std::unique_ptr<QWidget> colourWindow(const QRect &geometry, const QColor &colour)
{
    auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                                                    | Qt::WindowStaysOnTopHint);
    w->setGeometry(geometry);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->show();
    return w;
}

} // namespace

// Two RandR monitors side by side, the primary on the right at (960, 0): X11
// does not keep the primary monitor at the top-left of the screen.
class TestRecordingMonitors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPrimaryMonitorOnTheRightIsRecorded()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        const testenv::desktop::Monitors monitors(kMonitors);
        QVERIFY2(monitors.waitUntilListed(), qPrintable(monitors.error()));
        const auto left = colourWindow(QRect(0, 0, 960, 1080), Qt::red);
        const auto right = colourWindow(QRect(960, 0, 960, 1080), Qt::blue);
        QVERIFY(QTest::qWaitForWindowExposed(right.get()));

        settings::openSettings()->setValue(settings::key::firstRun, false);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();

        QCOMPARE(window.findChild<QLineEdit *>("widthLineEdit")->text(), QString("960"));
        // The crop is in the monitor's pixels: (960,0)-(1919,1079) on R.
        QCOMPARE(engineCrop(window.engine()), (QList<long long>{0, 1, 0, 1}));

        QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window.isRecordingActive(); }, 5000));
        // The toolbar sits on the primary monitor.
        QVERIFY2(QRect(960, 0, 960, 1080).contains(window.toolbar()->geometry()),
                 qPrintable(QStringLiteral("toolbar at %1,%2").arg(window.toolbar()->x()).arg(window.toolbar()->y())));
        QTest::qWait(1500);
        QTest::mouseClick(window.toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 20000));

        const QString folder = QDir::homePath() + "/Videos/Norvel";
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder + "/" + files.first();
        QCOMPARE(QSize(probe(file).width, probe(file).height), QSize(960, 1080));
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-ss", "0.8", "-i", file, "-frames:v", "1", "-f", "image2pipe",
                                "-vcodec", "png", "-"});
        QVERIFY(ffmpeg.waitForFinished(30000));
        const QImage frame = QImage::fromData(ffmpeg.readAllStandardOutput(), "PNG");
        QVERIFY(!frame.isNull());
        for (const QPoint p : {QPoint(10, 10), QPoint(480, 540), QPoint(940, 1060)}) {
            const QColor c = frame.pixelColor(p);
            QVERIFY2(c.red() < 40 && c.green() < 40 && c.blue() > 200,
                     qPrintable(QStringLiteral("the primary monitor is blue; the frame at (%1,%2) is %3")
                                    .arg(p.x()).arg(p.y()).arg(c.name())));
        }
    }

    // The engine captures one monitor at a time: a window picked across both is
    // refused before the countdown, with the reason, and nothing is recorded.
    void aWindowAcrossBothMonitorsIsRefusedBeforeTheCountdown()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        const testenv::desktop::Monitors monitors(kMonitors);
        QVERIFY2(monitors.waitUntilListed(), qPrintable(monitors.error()));
        settings::openSettings()->setValue(settings::key::firstRun, false);
        const QString folder = QDir::homePath() + "/Videos/Norvel";
        QDir(folder).removeRecursively();
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();

        QTest::mouseClick(window.findChild<QWidget *>("selectWindowWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window.highlighter() && window.highlighter()->isVisible(); }, 5000));
        Q_EMIT window.highlighter()->windowClicked(QRect(800, 200, 400, 300)); // on L and R
        QVERIFY(QTest::qWaitFor([&] { return window.frame() && window.frame()->isVisible(); }, 5000));

        bool counted = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                counted = counted || (qobject_cast<SCCountdownWidget *>(w) && w->isVisible());
        });
        watch.start(10);
        MessageBoxAnswer answer;
        QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return answer.seen(); }, 10000));
        QCOMPARE(answer.shownText(),
                 QString("The recording area spans more than one monitor. Move it onto one monitor to record it."));
        QTest::qWait(500);
        QVERIFY(!counted);
        QVERIFY(!window.isRecordingActive());
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }
};

NORVEL_TEST_MAIN(TestRecordingMonitors, QApplication)
#include "tst_recordingmonitors.moc"
