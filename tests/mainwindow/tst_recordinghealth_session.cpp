#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/sctranslator.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/recordinghealth.h"
#include "recording/scfullscreentoolbar.h"
#include "support/mainwindow.h"
#include "support/mouse.h"
#include "support/testenv.h"
#include "tools/drawwindow.h"
#include "widgets/healthbadge.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

using namespace recordingtest;
using Issue = RecordingHealth::Issue;

namespace {

QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void keepHealthLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("] Recording warning")))
        logLines << message;
    previousHandler(type, context, message);
}

int linesWith(const QString &text)
{
    int count = 0;
    for (const QString &line : logLines)
        count += line.contains(text) ? 1 : 0;
    return count;
}

} // namespace

// The recording's warnings with the real engine, sound server and disk: a
// muted microphone, a process that is starved of time, a save folder on a
// small disk. Each is shown on the toolbar while its cause lasts.
class TestRecordingHealthSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;

    HealthBadge *badge() const
    {
        return window->toolbar() ? window->toolbar()->findChild<HealthBadge *>("healthBadge") : nullptr;
    }
    QStringList shown() const
    {
        HealthBadge *sign = badge();
        return sign && sign->isVisible() ? sign->toolTip().split('\n') : QStringList();
    }
    bool has(Issue issue) const { return window->health() && window->health()->has(issue); }
    bool start()
    {
        logLines.clear();
        window->startRecordingHandler(); // the countdown runs in here
        return QTest::qWaitFor([&] { return window->isRecordingActive(); }, 10000);
    }
    bool stop()
    {
        window->stopRecording();
        return QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 30000);
    }
    // Looked at by a person when the suite keeps its artefacts.
    static void keepScreenshot(const QString &name)
    {
        const QString keep = qEnvironmentVariable("NORVEL_TEST_ARTEFACTS");
        if (!keep.isEmpty() && QDir().mkpath(keep))
            QProcess::execute("import", {"-window", "root", keep + "/" + name + ".png"});
    }
    void pointAtBadge()
    {
        if (HealthBadge *sign = badge())
            QTest::mouseMove(sign, sign->rect().center());
    }
    // A tmpfs of that size mounted on a new folder, unmounted (after the
    // recording on it stopped) when the guard goes.
    struct SmallDisk
    {
        QTemporaryDir mountPoint;
        bool mounted = false;
        std::function<void()> beforeUnmount;
        explicit SmallDisk(const QString &size)
        {
            mounted = mountPoint.isValid()
                && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", mountPoint.path()}) == 0;
        }
        ~SmallDisk()
        {
            if (beforeUnmount)
                beforeUnmount();
            if (mounted)
                QProcess::execute("umount", {"-l", mountPoint.path()});
        }
        QString path() const { return mountPoint.path(); }
    };
    bool selectRegion(QPoint from, QPoint to)
    {
        QTest::mouseClick(window->findChild<QWidget *>("selectRegionWidget"), Qt::LeftButton);
        if (!QTest::qWaitFor([] { return testenv::visibleAreaSelector() != nullptr; }, 5000)
            || !QTest::qWaitForWindowExposed(testenv::visibleAreaSelector()))
            return false;
        QTest::qWait(200);
        testenv::mouse::drag(from, to, 15, 10);
        return QTest::qWaitFor([&] { return window->frame() && window->frame()->isVisible(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        previousHandler = qInstallMessageHandler(keepHealthLines);
        settings::openSettings()->setValue(settings::key::showHighlight, false);
        // The level meter follows the default source as it is at the engine's start.
        window = testenv::startMainWindow([] { pactl({"set-default-source", "norvel_sine"}); });
        QVERIFY(window);
    }

    void aMutedMicrophoneIsToldAfter10Seconds()
    {
        auto *mic = window->findChild<SCSwitchWidget *>("micSwitch");
        mic->setChecked(true);
        QVERIFY(pactl({"set-source-mute", "norvel_sine", "1"}));
        auto restore = qScopeGuard([&] {
            pactl({"set-source-mute", "norvel_sine", "0"});
            mic->setChecked(false);
        });
        QVERIFY(start());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(QTest::qWaitFor([&] { return has(Issue::SilentMicrophone); }, 20000));
        QVERIFY2(clock.elapsed() >= 9500, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(shown(), QStringList{"The microphone is on but has been silent for 10 seconds."});
        QCOMPARE(badge()->accessibleName(), QString("Recording warning"));
        QCOMPARE(badge()->accessibleDescription(), shown().join('\n'));
        pointAtBadge();
        QTest::qWait(1500);
        keepScreenshot("health-silent-microphone");

        // Its sound back: the warning goes at once.
        QVERIFY(pactl({"set-source-mute", "norvel_sine", "0"}));
        clock.restart();
        QTRY_VERIFY_WITH_TIMEOUT(!has(Issue::SilentMicrophone), 3000);
        QTRY_VERIFY(!badge()->isVisible());
        QTest::qWait(1000);
        QVERIFY(!has(Issue::SilentMicrophone));
        QVERIFY(stop());
        QCOMPARE(linesWith("Recording warning: the microphone is silent"), 1);
        QCOMPARE(linesWith("Recording warning gone: the microphone is silent"), 1);
    }

    void aStarvedProcessIsToldWithItsLateFrames()
    {
        QVERIFY(start());
        // Running freely, nothing is late; a machine too busy for that (the
        // engine's software rendering beside a loaded suite) says so rightly,
        // and then a starved process cannot be told apart from it.
        QTest::qWait(4000);
        if (has(Issue::LateFrames)) {
            QVERIFY(stop());
            QSKIP(qPrintable(QStringLiteral("%1 frames came late without starving: this machine is too busy now")
                                 .arg(window->health()->lateFrameCount())));
        }

        // The whole process stopped for 400 ms of each second, five times:
        // its capture misses about 12 ticks each time.
        QProcess starver;
        starver.start("bash", {"-c", QStringLiteral("for i in 1 2 3 4 5; do kill -STOP %1; sleep 0.4; "
                                                    "kill -CONT %1; sleep 0.6; done")
                                         .arg(getpid())});
        QVERIFY(starver.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(starver.state() == QProcess::NotRunning, 20000);
        QVERIFY(has(Issue::LateFrames));
        const uint64_t late = window->health()->lateFrameCount();
        QVERIFY2(late >= 30 && late <= 200, qPrintable(QString::number(late)));
        QTRY_COMPARE(shown(),
                     QStringList{QString("%1 frames were repeated or dropped: the computer cannot keep up.").arg(late)});
        pointAtBadge();
        QTest::qWait(1500);
        keepScreenshot("health-late-frames");

        // Five seconds without a late frame and it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!has(Issue::LateFrames), 9000);
        QTRY_VERIFY(!badge()->isVisible());
        QVERIFY(stop());
        QCOMPARE(linesWith("Recording warning: frames are repeated or dropped"), 1);
        QCOMPARE(linesWith("Recording warning gone: frames are repeated or dropped"), 1);
    }

    void aSmallDiskIsToldUntilItGrows()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        auto *location = window->findChild<QLineEdit *>("saveLocationLineEdit");
        const QString saved = location->text();
        SmallDisk disk("2m");
        QVERIFY(disk.mounted);
        const QString dir = disk.path();
        location->setText(dir);
        disk.beforeUnmount = [&] {
            if (window->isRecordingActive())
                stop();
            location->setText(saved);
        };

        QVERIFY(start());
        QTRY_VERIFY_WITH_TIMEOUT(has(Issue::LowDiskSpace), 10000);
        const qint64 left = window->health()->secondsOfDiskLeft().value_or(-1);
        QVERIFY2(left >= 0 && left < 600, qPrintable(QString::number(left)));
        QTRY_VERIFY(shown().size() == 1 && shown().first().startsWith("The save folder's disk is nearly full: about "));
        pointAtBadge();
        QTest::qWait(1500);
        keepScreenshot("health-small-disk");

        // The disk made larger while it records: enough again.
        QCOMPARE(QProcess::execute("mount", {"-o", "remount,size=4g", dir}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!has(Issue::LowDiskSpace), 4000);
        QTRY_VERIFY(!badge()->isVisible());
        QVERIFY(stop());
        const QStringList files = QDir(dir).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(probe(dir + "/" + files.first()).hasVideo);
        QCOMPARE(linesWith("Recording warning: the disk is filling up"), 1);
        QCOMPARE(linesWith("Recording warning gone: the disk is filling up"), 1);
    }

    void severalAtOnceAreListedTogetherOnTheFrame()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small disk needs root");
        QVERIFY(selectRegion(QPoint(300, 300), QPoint(1100, 800)));
        auto *mic = window->findChild<SCSwitchWidget *>("micSwitch");
        mic->setChecked(true);
        QVERIFY(pactl({"set-source-mute", "norvel_sine", "1"}));
        auto *location = window->findChild<QLineEdit *>("saveLocationLineEdit");
        const QString saved = location->text();
        SmallDisk disk("2m");
        QVERIFY(disk.mounted);
        location->setText(disk.path());
        disk.beforeUnmount = [&] {
            if (window->isRecordingActive())
                stop();
            pactl({"set-source-mute", "norvel_sine", "0"});
            mic->setChecked(false);
            location->setText(saved);
            QMetaObject::invokeMethod(window.get(), "onLanguageChanged", Q_ARG(QString, "en_US"));
            QTest::mouseClick(window->findChild<QWidget *>("fullScreenWidget"), Qt::LeftButton);
        };
        window->setTranslator(std::make_shared<SCTranslator>());
        QMetaObject::invokeMethod(window.get(), "onLanguageChanged", Q_ARG(QString, "de_DE"));

        QVERIFY(start());
        QVERIFY(QTest::qWaitFor([&] { return has(Issue::SilentMicrophone) && has(Issue::LowDiskSpace); }, 20000));
        auto *sign = window->frame()->buttonBar()->findChild<HealthBadge *>("healthBadge");
        QTRY_VERIFY(sign->isVisible());
        const QStringList lines = sign->toolTip().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QString("Das Mikrofon ist eingeschaltet, aber seit 10 Sekunden stumm."));
        QVERIFY2(lines[1].startsWith("Der Datenträger des Speicherordners ist fast voll: noch etwa "), qPrintable(lines[1]));
        QTest::mouseMove(sign, sign->rect().center());
        QTest::qWait(1500);
        keepScreenshot("health-two-warnings-frame-de");

        // One goes, the other stays.
        QVERIFY(pactl({"set-source-mute", "norvel_sine", "0"}));
        QTRY_VERIFY_WITH_TIMEOUT(!has(Issue::SilentMicrophone), 3000);
        QTRY_COMPARE(sign->toolTip().count('\n'), 0);
        QVERIFY(sign->isVisible() && has(Issue::LowDiskSpace));
        QVERIFY(stop());
        QVERIFY(!sign->isVisible());
    }

    void cleanupTestCase()
    {
        window.reset();
        pactl({"set-default-source", "norvel_speakers.monitor"});
    }
};

NORVEL_TEST_MAIN(TestRecordingHealthSession, QApplication)
#include "tst_recordinghealth_session.moc"
