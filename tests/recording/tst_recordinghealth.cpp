#include "recording/recordinghealth.h"

#include "support/testenv.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// One thing the controller feeds in: a microphone level (on, dB), a late-frame
// count, or the file's size and the disk's free bytes; at a time in ms.
struct Feed
{
    enum Kind { Mic, MicOff, Late, Disk } kind;
    qint64 at;
    double a = 0;
    double b = 0;
};

using Feeds = QList<Feed>;
using Issue = RecordingHealth::Issue;

// The microphone at `db` every 500 ms from `from` to `to` (both included).
Feeds micFor(qint64 from, qint64 to, double db, bool on = true)
{
    Feeds feeds;
    for (qint64 t = from; t <= to; t += 500)
        feeds << Feed{on ? Feed::Mic : Feed::MicOff, t, db};
    return feeds;
}

// A file growing by `perSecond` bytes each second from `from` to `to`, the
// disk's free space shrinking by as much from `free`.
Feeds fileGrowing(qint64 from, qint64 to, double perSecond, double free, double startSize = 0)
{
    Feeds feeds;
    for (qint64 t = from; t <= to; t += 1000) {
        const double written = perSecond * double(t - from) / 1000.0;
        feeds << Feed{Feed::Disk, t, startSize + written, free - written};
    }
    return feeds;
}

constexpr double kMB = 1024.0 * 1024.0;
const double kSilent = -INFINITY;

QStringList loggedWarnings;
QStringList loggedClears;
QtMessageHandler previousHandler = nullptr;

void keepLogLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith("[INFO] Recording warning gone:"))
        loggedClears << message;
    else if (message.startsWith("[WARNING] Recording warning:"))
        loggedWarnings << message;
    previousHandler(type, context, message);
}

} // namespace

Q_DECLARE_METATYPE(Feeds)

class TestRecordingHealth : public QObject
{
    Q_OBJECT

    static void feed(RecordingHealth &health, const Feeds &feeds)
    {
        for (const Feed &f : feeds) {
            switch (f.kind) {
            case Feed::Mic:
            case Feed::MicOff:
                health.microphoneLevel(f.kind == Feed::Mic, float(f.a), f.at);
                break;
            case Feed::Late:
                health.lateFrames(uint64_t(f.a), f.at);
                break;
            case Feed::Disk:
                health.diskSpace(qint64(f.a), qint64(f.b), f.at);
                break;
            }
        }
    }

private Q_SLOTS:
    void initTestCase() { previousHandler = qInstallMessageHandler(keepLogLines); }

    void warnings_data()
    {
        QTest::addColumn<Feeds>("feeds");
        QTest::addColumn<QList<Issue>>("expected");
        QTest::addColumn<QStringList>("reasons");

        const QStringList none;
        const QString silent = "The microphone is on but has been silent for 10 seconds.";
        QTest::newRow("mic silent 9.5 s") << micFor(0, 9500, kSilent) << QList<Issue>{} << none;
        QTest::newRow("mic silent 10 s") << micFor(0, 10000, kSilent) << QList<Issue>{Issue::SilentMicrophone}
                                         << QStringList{silent};
        QTest::newRow("mic silent, then a sound") << (micFor(0, 12000, kSilent) << Feed{Feed::Mic, 12500, -20})
                                                  << QList<Issue>{} << none;
        QTest::newRow("a sound restarts the 10 s")
            << (micFor(0, 6000, kSilent) << Feed{Feed::Mic, 6500, -12} << micFor(7000, 16500, kSilent))
            << QList<Issue>{} << none;
        QTest::newRow("mic quiet room noise (-65 dB)") << micFor(0, 20000, -65) << QList<Issue>{} << none;
        QTest::newRow("mic meter without data (NaN)")
            << micFor(0, 10000, std::nan("")) << QList<Issue>{Issue::SilentMicrophone} << QStringList{silent};
        QTest::newRow("mic off and silent") << micFor(0, 20000, kSilent, false) << QList<Issue>{} << none;
        QTest::newRow("mic silent, then switched off")
            << (micFor(0, 11000, kSilent) << Feed{Feed::MicOff, 11500, kSilent}) << QList<Issue>{} << none;

        QTest::newRow("2 late frames in 5 s") << Feeds{{Feed::Late, 3000, 1}, {Feed::Late, 4000, 2}}
                                              << QList<Issue>{} << none;
        QTest::newRow("3 late frames in 5 s")
            << Feeds{{Feed::Late, 3000, 1}, {Feed::Late, 4000, 3}} << QList<Issue>{Issue::LateFrames}
            << QStringList{"3 frames were repeated or dropped: the computer cannot keep up."};
        QTest::newRow("late frames at the start only")
            << Feeds{{Feed::Late, 1000, 4}, {Feed::Late, 1900, 6}, {Feed::Late, 3000, 6}, {Feed::Late, 4000, 7}}
            << QList<Issue>{} << none;
        QTest::newRow("after the start the count says all")
            << Feeds{{Feed::Late, 1000, 4}, {Feed::Late, 3000, 9}} << QList<Issue>{Issue::LateFrames}
            << QStringList{"9 frames were repeated or dropped: the computer cannot keep up."};
        QTest::newRow("late frames keep coming: the count grows")
            << Feeds{{Feed::Late, 3000, 40}, {Feed::Late, 6000, 41}, {Feed::Late, 10000, 57}}
            << QList<Issue>{Issue::LateFrames}
            << QStringList{"57 frames were repeated or dropped: the computer cannot keep up."};
        QTest::newRow("5 s without a late frame")
            << Feeds{{Feed::Late, 3000, 40}, {Feed::Late, 4000, 40}, {Feed::Late, 8000, 40}} << QList<Issue>{}
            << none;
        Feeds trickle; // sampled each second, one more every 3 s
        for (qint64 t = 1000; t <= 30000; t += 1000)
            trickle << Feed{Feed::Late, t, double(t / 3000)};
        QTest::newRow("one late frame every 3 s") << trickle << QList<Issue>{} << none;

        // 1 MiB/s: 9 min 20 s left is a warning, 11 min 40 s none.
        QTest::newRow("disk lasts 560 s") << fileGrowing(0, 10000, kMB, 570 * kMB) << QList<Issue>{Issue::LowDiskSpace}
                                          << QStringList{"The save folder's disk is nearly full: about 10 min of recording left."};
        QTest::newRow("disk lasts 690 s") << fileGrowing(0, 10000, kMB, 700 * kMB) << QList<Issue>{} << none;
        QTest::newRow("disk lasts 30 s: at least a minute is said")
            << fileGrowing(0, 5000, kMB, 35 * kMB) << QList<Issue>{Issue::LowDiskSpace}
            << QStringList{"The save folder's disk is nearly full: about 1 min of recording left."};
        QTest::newRow("under 2 s of growth: no estimate yet") << fileGrowing(0, 1000, 10 * kMB, kMB) << QList<Issue>{}
                                                              << none;
        QTest::newRow("the file stops growing")
            << (fileGrowing(0, 5000, kMB, 100 * kMB) + fileGrowing(6000, 17000, 0, 94 * kMB, 6 * kMB))
            << QList<Issue>{} << none;
        QTest::newRow("space freed on the disk")
            << (fileGrowing(0, 5000, kMB, 100 * kMB) << Feed{Feed::Disk, 6000, 6 * kMB, 5000 * kMB})
            << QList<Issue>{} << none;
        QTest::newRow("the rate is the last 10 s: a fast start is forgotten")
            << (fileGrowing(0, 3000, 50 * kMB, 2000 * kMB) + fileGrowing(4000, 20000, 0.1 * kMB, 1850 * kMB, 150 * kMB))
            << QList<Issue>{} << none;
        QTest::newRow("free space unknown") << Feeds{{Feed::Disk, 0, 0, -1}, {Feed::Disk, 5000, 5 * kMB, -1}}
                                            << QList<Issue>{} << none;

        QTest::newRow("all three at once")
            << (micFor(0, 10000, kSilent) + fileGrowing(0, 10000, kMB, 100 * kMB)
                << Feed{Feed::Late, 9000, 12})
            << QList<Issue>{Issue::SilentMicrophone, Issue::LateFrames, Issue::LowDiskSpace}
            << QStringList{silent, "12 frames were repeated or dropped: the computer cannot keep up.",
                           "The save folder's disk is nearly full: about 2 min of recording left."};
    }

    void warnings()
    {
        QFETCH(Feeds, feeds);
        QFETCH(QList<Issue>, expected);
        QFETCH(QStringList, reasons);
        RecordingHealth health;
        health.start(0);
        feed(health, feeds);
        QCOMPARE(health.issues(), expected);
        QCOMPARE(health.reasons(), reasons);
    }

    void eachChangeIsSignalledAndLoggedOnce()
    {
        loggedWarnings.clear();
        loggedClears.clear();
        RecordingHealth health;
        QSignalSpy changed(&health, &RecordingHealth::changed);
        health.start(0);
        feed(health, micFor(0, 15000, kSilent));
        QCOMPARE(changed.size(), 1);
        // The count in the text changes the text; the log says it once.
        feed(health, {{Feed::Late, 3000, 5}, {Feed::Late, 4000, 9}, {Feed::Late, 5000, 9}});
        QCOMPARE(changed.size(), 3);
        QCOMPARE(loggedWarnings.size(), 2);
        QVERIFY2(loggedWarnings[0].contains("the microphone is silent"), qPrintable(loggedWarnings[0]));
        QVERIFY2(loggedWarnings[1].contains("frames are repeated or dropped (5 frames so far)"),
                 qPrintable(loggedWarnings[1]));
        QVERIFY(loggedClears.isEmpty());

        feed(health, {{Feed::Mic, 16000, -6}});
        QCOMPARE(health.issues(), QList<Issue>{Issue::LateFrames});
        QCOMPARE(loggedClears.size(), 1);
        QVERIFY(loggedClears[0].contains("the microphone is silent"));

        // Stopping clears what is left, once; a new start begins with nothing.
        health.stop();
        QVERIFY(health.issues().isEmpty());
        QCOMPARE(loggedClears.size(), 2);
        QVERIFY(loggedClears[1].contains("frames are repeated or dropped (9 frames so far)"));
        QCOMPARE(changed.size(), 5);
        health.start(20000);
        feed(health, micFor(20000, 29500, kSilent));
        QVERIFY(health.issues().isEmpty());
        QCOMPARE(loggedWarnings.size(), 2);
    }

    void nothingIsWatchedBeforeTheStart()
    {
        RecordingHealth health;
        feed(health, micFor(0, 20000, kSilent) << Feed{Feed::Late, 3000, 50});
        QVERIFY(health.issues().isEmpty());
    }
};

NORVEL_TEST_MAIN(TestRecordingHealth, QCoreApplication)
#include "tst_recordinghealth.moc"
