#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"
#include "support/testenv.h"
#include "tools/areaselector.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <functional>

#include <memory>

using namespace recordingtest;

namespace {

template<typename T>
T *visibleTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

void press(const QString &key)
{
    testenv::run("xdotool", {"key", key});
}

// Another program's window (xmessage sets no _NET_WM_PID: found by its class),
// which has the keyboard focus while the keys are pressed.
class OtherWindow
{
public:
    OtherWindow()
    {
        process.start("xmessage", {"-geometry", "+40+600", "another program"});
        process.waitForStarted(5000);
        found = QTest::qWaitFor(
            [&] {
                id = testenv::run("xdotool", {"search", "--onlyvisible", "--classname", "xmessage"}).section('\n', 0, 0);
                return !id.isEmpty();
            },
            5000);
    }
    ~OtherWindow()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    // Gives it the focus; true once the window manager reports it active.
    bool activate()
    {
        if (!found)
            return false;
        testenv::run("xdotool", {"windowactivate", "--sync", id});
        return QTest::qWaitFor([&] { return isActive(); }, 3000);
    }
    bool isActive() const { return testenv::run("xdotool", {"getactivewindow"}) == id; }

private:
    QProcess process;
    QString id;
    bool found = false;
};

// Another X client that holds one key on the root window.
class KeyHolder
{
public:
    explicit KeyHolder(const QString &keysym)
    {
        process.start(qEnvironmentVariable("NORVEL_KEYGRABBER"), {keysym, "0"});
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000))
            answer = QString::fromLatin1(process.readLine()).trimmed();
    }
    ~KeyHolder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool holds() const { return answer == "grabbed"; }
    int presses()
    {
        QTest::qWait(200);
        return QString::fromLatin1(process.readAllStandardOutput()).count("press");
    }

private:
    QProcess process;
    QString answer;
};

// Watches for the countdown from a timer: the countdown runs its own event loop,
// so a wait of the test's own would only return once it is over.
class CountdownWatch
{
public:
    // onShown runs once, the first time the countdown is seen.
    explicit CountdownWatch(std::function<void()> onShown = {})
    {
        QObject::connect(&timer, &QTimer::timeout, [this, onShown] {
            const bool visible = visibleTopLevel<SCCountdownWidget>();
            if (visible && shown < 0) {
                shown = clock.elapsed();
                if (onShown)
                    onShown();
            } else if (!visible && shown >= 0 && gone < 0) {
                gone = clock.elapsed();
            }
        });
        clock.start();
        timer.start(2);
    }
    qint64 shownAfter() const { return shown; }
    qint64 goneAfter() const { return gone; }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 shown = -1;
    qint64 gone = -1;
};

} // namespace

// The global hot keys, pressed as a user presses them while another program
// has the focus, with the real engine recording.
class TestHotkeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        settings::openSettings()->setValue(settings::key::firstRun, false);
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->initializeObs();
        QVERIFY(window->engine());
        other = std::make_unique<OtherWindow>();
    }

    void cleanupTestCase()
    {
        other.reset();
        window.reset();
    }

    // F9 starts (countdown first, the main window not brought forward) and stops.
    void f9StartsAndStopsFromAnotherWindow()
    {
        QVERIFY(other->activate());
        CountdownWatch watch;
        press("F9");
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 10000));
        QVERIFY(watch.shownAfter() >= 0);
        qInfo("F9 press to countdown shown: %lld ms (xdotool's own start included)", watch.shownAfter());
        QVERIFY(window->isMinimized());
        QTest::qWait(1500);

        QVERIFY(other->activate());
        press("F9");
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));
        const QString videos = QDir::homePath() + "/Videos/Norvel";
        const QStringList files = QDir(videos).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const MediaInfo info = probe(videos + "/" + files.first());
        QVERIFY(info.ok && info.hasVideo);
        // Some of the 1.5 s are lost at start and stop on a loaded machine: a file with frames is enough.
        QVERIFY2(info.duration > 0, qPrintable(QString::number(info.duration)));
    }

    void f9DuringTheCountdownCancelsIt()
    {
        QVERIFY(other->activate());
        CountdownWatch watch([] { QTimer::singleShot(300, [] { press("F9"); }); });
        press("F9");
        QVERIFY(QTest::qWaitFor([&] { return watch.goneAfter() >= 0; }, 5000));
        QVERIFY2(watch.goneAfter() - watch.shownAfter() < 2000,
                 qPrintable(QString("shown %1 ms, gone %2 ms").arg(watch.shownAfter()).arg(watch.goneAfter())));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));
        QTest::qWait(3500); // past where the countdown would have ended
        QVERIFY(!window->isRecordingActive());
        QVERIFY(!window->engine()->isRecording());
    }

    void f10OpensTheRegionSelector()
    {
        QVERIFY(other->activate());
        press("F10");
        QVERIFY(QTest::qWaitFor([] { return visibleTopLevel<AreaSelector>(); }, 3000));
        AreaSelector *selector = visibleTopLevel<AreaSelector>();
        QVERIFY(QTest::qWaitForWindowActive(selector));
        press("Escape");
        QVERIFY(QTest::qWaitFor([] { return !visibleTopLevel<AreaSelector>(); }, 3000));
    }

    // The settings' hot keys take effect through setupHotkeys, as after the
    // settings window saved: "None" removes it, another key replaces it.
    void changedSettingTakesEffectOnReload()
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::recordingHotkey, "None");
        store->setValue(settings::key::screenshotHotkey, "F7");
        window->setupHotkeys();
        QVERIFY(other->activate());
        press("F9");
        QTest::qWait(800);
        QVERIFY(!visibleTopLevel<SCCountdownWidget>());
        press("F10");
        QTest::qWait(500);
        QVERIFY(!visibleTopLevel<AreaSelector>());
        press("F7");
        QVERIFY(QTest::qWaitFor([] { return visibleTopLevel<AreaSelector>(); }, 3000));
        QVERIFY(QTest::qWaitForWindowActive(visibleTopLevel<AreaSelector>()));
        press("Escape");
        QVERIFY(QTest::qWaitFor([] { return !visibleTopLevel<AreaSelector>(); }, 3000));

        store->setValue(settings::key::recordingHotkey, "F9");
        store->setValue(settings::key::screenshotHotkey, "F10");
        window->setupHotkeys();
    }

    // A key that another program holds is a warning in the log, no failure; the
    // other program keeps getting it, and it is ours once it is free again.
    void keyHeldByAnotherProgramIsAWarning()
    {
        window->setupHotkeys(); // releases F9 ...
        settings::openSettings()->setValue(settings::key::recordingHotkey, "None");
        window->setupHotkeys();
        KeyHolder holder("F9"); // ... so that the other program can take it
        QVERIFY(holder.holds());
        settings::openSettings()->setValue(settings::key::recordingHotkey, "F9");
        testenv::MessageRecorder messages;
        window->setupHotkeys();
        QVERIFY2(messages.messages().join('\n').contains("Hotkey F9 could not be registered"),
                 qPrintable(messages.messages().join('\n')));
        QVERIFY(other->activate());
        press("F9");
        QCOMPARE(holder.presses(), 1);
        QVERIFY(!visibleTopLevel<SCCountdownWidget>());
    }

private:
    std::unique_ptr<SCMainWindow> window;
    std::unique_ptr<OtherWindow> other;
};

NORVEL_TEST_MAIN(TestHotkeys, QApplication)
#include "tst_hotkeys.moc"
