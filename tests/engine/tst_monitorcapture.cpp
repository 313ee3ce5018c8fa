#include "enginetest.h"

#include "engine/obswrapper.h"
#include "support/testenv.h"

#include <QApplication>
#include <QProcess>

using namespace enginetest;

// The monitor capture's list and choice of monitor with several monitors: two
// RandR monitors, left and right halves of the screen, the right one primary.
class TestMonitorCapture : public QObject
{
    Q_OBJECT

private:
    static bool xrandr(const QStringList &args) { return QProcess::execute("xrandr", args) == 0; }

private Q_SLOTS:
    void theChosenMonitorIsTheOneRecorded()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/session)");
        QVERIFY(xrandr({"--setmonitor", "L", "960/254x1080/286+0+0", "none"}));
        QVERIFY(xrandr({"--setmonitor", "*R", "960/254x1080/286+960+0", "none"}));
        const auto restore = qScopeGuard([] {
            xrandr({"--delmonitor", "L"});
            xrandr({"--delmonitor", "R"});
        });
        ColourWindow left(QRect(0, 0, 960, 1080), {Qt::red, Qt::red, Qt::red, Qt::red});
        ColourWindow right(QRect(960, 0, 960, 1080), {Qt::blue, Qt::blue, Qt::blue, Qt::blue});
        left.show();
        right.show();
        QVERIFY(QTest::qWaitForWindowExposed(&right));

        QTemporaryDir out;
        {
            ObsWrapper obs;
            QVERIFY(obs.initialize(960, 1080, 30));
            QCOMPARE(obs.createScene(), 0);
            obs.loadMonitorList();
            const QStringList names = obs.monitorNames();
            // The entry that follows the primary, then the primary, then the others.
            QCOMPARE(names.size(), 4);
            QCOMPARE(names.at(0), "Primary Monitor");
            QCOMPARE(names.at(1), "R: 960x1080 @ 960,0 (Primary)");
            QCOMPARE(names.at(2), "L: 960x1080 @ 0,0");

            const struct { int entry; QColor colour; } cases[] = {{1, Qt::blue}, {2, Qt::red}, {0, Qt::blue}};
            for (const auto &c : cases) {
                QVERIFY(obs.setCaptureRegion(names.at(c.entry).toUtf8().constData(), 0, 0, 0, 0));
                obs.setCaptureCursor(false); // as at every recording start: applies the monitor
                QCOMPARE(obs.resetVideo(960, 1080, 960, 1080, 30), 0);
                QTest::qWait(300);
                const QString base = out.filePath(QStringLiteral("monitor_%1").arg(c.entry));
                QCOMPARE(record(obs, base, 960, 1080, 0, 1500), QList<int>({0, 2}));
                // Which monitor, not how long: a starved engine writes fewer frames.
                const QImage f = frameAt(base + ".mp4", qMin(0.8, probe(base + ".mp4").duration / 2));
                QCOMPARE(f.size(), QSize(960, 1080));
                for (const QPoint p : {QPoint(10, 10), QPoint(480, 540), QPoint(950, 1070)})
                    QVERIFY2(nearColour(f.pixelColor(p), c.colour, 12),
                             qPrintable(names.at(c.entry) + ": " + f.pixelColor(p).name()));
            }
        }
    }
};

NORVEL_TEST_MAIN(TestMonitorCapture, QApplication)
#include "tst_monitorcapture.moc"
