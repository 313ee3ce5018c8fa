#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "dialogs/scsettingswindow.h"
#include "screenshot/scscreenshotwindow.h"
#include "tools/sccamerawindow.h"
#include "widgets/hotkeyrecorder.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"
#include "support/mainwindow.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "tools/windowhighlighter.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

#include <memory>

using namespace recordingtest;

namespace {

using testenv::visibleTopLevel;

constexpr unsigned ShiftMask = 1, ControlMask = 4;

bool numLockOn()
{
    return testenv::run("xset", {"q"}).contains(QRegularExpression("Num Lock:\\s+on"));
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
    // modifiers: the X modifier mask held with the key (Shift 1, Control 4, Mod2 = Num Lock 16).
    explicit KeyHolder(const QString &keysym, unsigned modifiers = 0)
    {
        process.start(qEnvironmentVariable("NORVEL_KEYGRABBER"), {keysym, QString::number(modifiers)});
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000))
            answer = QString::fromLatin1(process.readLine()).trimmed();
    }
    ~KeyHolder()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool holds() const { return answer == "grabbed"; }
    // The server refused it: some other client, here the program, holds the key.
    bool refused() const { return answer == "refused"; }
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

    // After any run of saved changes the program holds exactly the keys the file
    // names. Each save is "recording,screenshot", starting from F9 and F10.
    void exactlyTheSavedKeysAreHeld_data()
    {
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<QString>("recording"); // in the file afterwards
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("swap") << QStringList{"F10,F9"} << "F10" << "F9";
        QTest::newRow("swap and back") << QStringList{"F10,F9", "F9,F10"} << "F9" << "F10";
        QTest::newRow("recording takes the screenshot's key") << QStringList{"F10,None"} << "F10" << "None";
        QTest::newRow("screenshot takes the recording's key") << QStringList{"None,F9"} << "None" << "F9";
        QTest::newRow("round three keys") << QStringList{"F8,F9", "F9,F10", "F10,F8"} << "F10" << "F8";
        QTest::newRow("both elsewhere") << QStringList{"F7,F8"} << "F7" << "F8";
        QTest::newRow("both None") << QStringList{"None,None"} << "None" << "None";
        QTest::newRow("one key for both in the file") << QStringList{"F8,F8"} << "F8" << "None";
        QTest::newRow("one key for both after a swap") << QStringList{"F10,F9", "F9,F9"} << "F9" << "None";
    }
    void exactlyTheSavedKeysAreHeld()
    {
        QFETCH(QStringList, saves);
        QFETCH(QString, recording);
        QFETCH(QString, screenshot);
        applyHotkeys("F9", "F10");
        testenv::MessageRecorder messages;
        for (const QString &save : saves)
            applyHotkeys(save.section(',', 0, 0), save.section(',', 1, 1));
        auto store = settings::openSettings();
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), recording);
        QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), screenshot);
        const QString last = saves.last();
        const bool duplicate = last.section(',', 0, 0) == last.section(',', 1, 1) && !last.startsWith("None");
        QCOMPARE(messages.messages().filter("is set for two actions").size(), duplicate ? 1 : 0);
        for (const QString &key : QStringList{"F7", "F8", "F9", "F10"}) {
            KeyHolder probe(key);
            const bool ours = key == recording || key == screenshot;
            QVERIFY2(ours ? probe.refused() : probe.holds(),
                     qPrintable(QString("%1 %2").arg(key, ours ? "is not held" : "is still held")));
        }
        if (screenshot != "None") {
            QVERIFY(other->activate());
            press(screenshot);
            QVERIFY(QTest::qWaitFor([] { return visibleTopLevel<AreaSelector>(); }, 3000));
            QVERIFY(closeSelector());
        }
        applyHotkeys("F9", "F10");
    }

    // As the user swaps the keys in the settings window; then a key another
    // program holds is shown as not taken, and taken at the next Save.
    void settingsWindowShowsWhatIsInEffect()
    {
        applyHotkeys("F9", "F10");
        // Closed windows delete themselves.
        QPointer<SCSettingsWindow> settingsWindow = openSettingsWindow();
        QVERIFY(settingsWindow);
        auto *recordingCombo = settingsWindow->findChild<QComboBox *>("recordingComboBox");
        auto *screenshotCombo = settingsWindow->findChild<QComboBox *>("screenshotComboBox");
        auto choose = [](QComboBox *combo, const QString &key) { combo->setCurrentIndex(combo->findText(key)); };
        choose(screenshotCombo, "None");
        choose(recordingCombo, "F10");
        choose(screenshotCombo, "F9");
        clickSave(settingsWindow);
        QVERIFY(!settingsWindow || !settingsWindow->isVisible());
        for (const QString &key : QStringList{"F9", "F10"})
            QVERIFY2(KeyHolder(key).refused(), qPrintable(key + " is not held"));
        // F10 is the recording's now: the countdown, cancelled with F10 again.
        QVERIFY(other->activate());
        CountdownWatch watch([] { QTimer::singleShot(300, [] { press("F10"); }); });
        press("F10");
        QVERIFY(QTest::qWaitFor([&] { return watch.goneAfter() >= 0; }, 5000));
        QVERIFY(!visibleTopLevel<AreaSelector>());
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));

        auto holder = std::make_unique<KeyHolder>("F8");
        QVERIFY(holder->holds());
        settingsWindow = openSettingsWindow();
        QVERIFY(settingsWindow);
        QTest::mouseClick(settingsWindow->findChild<QPushButton *>("hotkeysSettingsTab"), Qt::LeftButton);
        auto *note = settingsWindow->findChild<QLabel *>("recordingHotkeyNote");
        QVERIFY(!note->isVisible());
        choose(settingsWindow->findChild<QComboBox *>("recordingComboBox"), "F8");
        clickSave(settingsWindow);
        // Saved, but not in effect: the window stays and says so beside the key.
        QCOMPARE(settings::openSettings()->value(settings::key::recordingHotkey).toString(), QString("F8"));
        QVERIFY(settingsWindow->isVisible());
        QVERIFY(note->isVisible());
        QVERIFY(!settingsWindow->findChild<QLabel *>("screenshotHotkeyNote")->isVisible());
        QCOMPARE(window->unavailableHotkeys(), QStringList{"F8"});
        QVERIFY2(KeyHolder("F10").holds(), "the old recording key F10 is still held");

        // The other program lets go: the next Save takes it.
        holder.reset();
        clickSave(settingsWindow);
        QVERIFY(!settingsWindow || !settingsWindow->isVisible());
        QVERIFY(KeyHolder("F8").refused());
        QVERIFY(window->unavailableHotkeys().isEmpty());

        // Not taken at set-up (as at a start): the note shows as the window opens.
        applyHotkeys("F9", "F10");
        holder = std::make_unique<KeyHolder>("F7");
        applyHotkeys("F9", "F7");
        settingsWindow = openSettingsWindow();
        QVERIFY(settingsWindow);
        QTest::mouseClick(settingsWindow->findChild<QPushButton *>("hotkeysSettingsTab"), Qt::LeftButton);
        QVERIFY(settingsWindow->findChild<QLabel *>("screenshotHotkeyNote")->isVisible());
        QVERIFY(!settingsWindow->findChild<QLabel *>("recordingHotkeyNote")->isVisible());
        settingsWindow->close();
        holder.reset();
        applyHotkeys("F9", "F10");
    }

    // A key with modifiers, pressed while another program has the focus,
    // starts and stops a recording; with Num Lock on it is still ours.
    void modifierKeyStartsAndStopsARecording()
    {
        applyHotkeys("Ctrl+Shift+R", "F10");
        QVERIFY(window->unavailableHotkeys().isEmpty());
        const QString videos = QDir::homePath() + "/Videos/Norvel";
        const int before = QDir(videos).entryList(QDir::Files).size();
        QVERIFY(other->activate());
        CountdownWatch shown;
        press("ctrl+shift+r");
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 10000));
        QVERIFY(shown.shownAfter() >= 0);
        qInfo("Ctrl+Shift+R press to countdown shown: %lld ms (xdotool's own start included)", shown.shownAfter());
        QTest::qWait(1500);
        QVERIFY(other->activate());
        press("ctrl+shift+r");
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));
        QCOMPARE(QDir(videos).entryList(QDir::Files).size(), before + 1);
        // The same key without Shift is not ours.
        QVERIFY(other->activate());
        press("ctrl+r");
        QTest::qWait(800);
        QVERIFY(!visibleTopLevel<SCCountdownWidget>());

        // Num Lock on: the countdown starts, and the key again cancels it.
        if (!numLockOn())
            press("Num_Lock");
        QVERIFY(QTest::qWaitFor(numLockOn, 3000));
        QVERIFY(other->activate());
        CountdownWatch watch([] { QTimer::singleShot(300, [] { press("ctrl+shift+r"); }); });
        press("ctrl+shift+r");
        QVERIFY(QTest::qWaitFor([&] { return watch.goneAfter() >= 0; }, 5000));
        press("Num_Lock");
        QVERIFY(QTest::qWaitFor([] { return !numLockOn(); }, 3000));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized(); }, 3000));
        QTest::qWait(3500);
        QVERIFY(!window->isRecordingActive());
        applyHotkeys("F9", "F10");
    }

    // The full-screen screenshot and the camera have keys of their own.
    void newActionsRunFromTheirKeys()
    {
        applyHotkeys("F9", "F10", "Ctrl+Alt+S", "Meta+F8");
        QCOMPARE(window->unavailableHotkeys(), QStringList());
        QVERIFY(other->activate());
        press("ctrl+alt+s");
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow()
                                             && window->currentScreenshotWindow()->isVisible(); },
                                3000));
        SCScreenshotWindow *frame = window->currentScreenshotWindow();
        QCOMPARE(frame->geometry(), QGuiApplication::primaryScreen()->geometry());
        frame->close();
        QVERIFY(QTest::qWaitFor([&] { return !frame->isVisible(); }, 3000));

        // Super+F8 shows the camera (the session's test camera) and hides it again.
        auto *webcamSwitch = window->findChild<SCSwitchWidget *>("webcamSwitch");
        QVERIFY(other->activate());
        press("super+F8");
        QVERIFY(QTest::qWaitFor([&] { return window->cameraPreview() && window->cameraPreview()->isVisible(); },
                                10000));
        QVERIFY(webcamSwitch->isChecked());
        QVERIFY(other->activate());
        press("super+F8");
        QVERIFY(QTest::qWaitFor([&] { return !window->cameraPreview()->isVisible(); }, 5000));
        QVERIFY(!webcamSwitch->isChecked());
        applyHotkeys("F9", "F10");
    }

    // Recording a key in the settings window: our own keys let go meanwhile
    // (the pressed key is recorded, not run), and come back when it ends. A
    // key another program holds is then marked with that reason.
    void recordedKeyTakenByAnotherProgramIsMarked()
    {
        applyHotkeys("F9", "F10");
        KeyHolder holder("r", ShiftMask | ControlMask);
        QVERIFY(holder.holds());
        QPointer<SCSettingsWindow> settingsWindow = openSettingsWindow();
        QVERIFY(settingsWindow);
        // A window that loses the keyboard ends a recording: it must have it first.
        QVERIFY(QTest::qWaitForWindowActive(settingsWindow));
        QTest::mouseClick(settingsWindow->findChild<QPushButton *>("hotkeysSettingsTab"), Qt::LeftButton);
        auto *recorder = settingsWindow->findChild<HotkeyRecorder *>("screenshotHotkeyRecorder");
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QVERIFY2(KeyHolder("F10").holds(), "F10 is still ours while a key is recorded");
        // Pressed for real: the recorder holds the keyboard, so the key held
        // by the other program reaches it too.
        press("ctrl+shift+r");
        QVERIFY(QTest::qWaitFor([&] { return !recorder->isRecording(); }, 3000));
        QVERIFY2(KeyHolder("F10").refused(), "F10 is ours again after the recording");
        QCOMPARE(holder.presses(), 0);
        auto *combo = settingsWindow->findChild<QComboBox *>("screenshotComboBox");
        QCOMPARE(combo->currentData().toString(), QString("Ctrl+Shift+R"));

        clickSave(settingsWindow);
        QCOMPARE(settings::openSettings()->value(settings::key::screenshotHotkey).toString(), QString("Ctrl+Shift+R"));
        QCOMPARE(window->unavailableHotkeys(), QStringList{"Ctrl+Shift+R"});
        QVERIFY(settingsWindow->isVisible());
        auto *note = settingsWindow->findChild<QLabel *>("screenshotHotkeyNote");
        QVERIFY(note->isVisible());
        QVERIFY2(note->text().contains("another program"), qPrintable(note->text()));
        settingsWindow->close();
        applyHotkeys("F9", "F10");
    }

    // The window picker's own key, pressed while a key is recorded, is
    // recorded and does not open the picker; saved, its row says the program
    // uses it for something else.
    void windowPickersKeyIsRecordedNotRun()
    {
        applyHotkeys("F9", "F10");
        QPointer<SCSettingsWindow> settingsWindow = openSettingsWindow();
        QVERIFY(settingsWindow);
        // A window that loses the keyboard ends a recording: it must have it first.
        QVERIFY(QTest::qWaitForWindowActive(settingsWindow));
        QTest::mouseClick(settingsWindow->findChild<QPushButton *>("hotkeysSettingsTab"), Qt::LeftButton);
        auto *recorder = settingsWindow->findChild<HotkeyRecorder *>("cameraHotkeyRecorder");
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        press("ctrl+shift+h");
        QVERIFY(QTest::qWaitFor([&] { return !recorder->isRecording(); }, 3000));
        QTest::qWait(300);
        QVERIFY(!window->highlighter()->isVisible());
        QCOMPARE(settingsWindow->findChild<QComboBox *>("cameraComboBox")->currentData().toString(),
                 QString("Ctrl+Shift+H"));
        clickSave(settingsWindow);
        QCOMPARE(window->hotkeysUsedByProgram(), QStringList{"Ctrl+Shift+H"});
        auto *note = settingsWindow->findChild<QLabel *>("cameraHotkeyNote");
        QVERIFY(settingsWindow->isVisible() && note->isVisible());
        QCOMPARE(note->text(), QString("Not available: Norvel uses this key for something else"));
        settingsWindow->close();
        // The picker keeps its key.
        QVERIFY(other->activate());
        press("ctrl+shift+h");
        QVERIFY(QTest::qWaitFor([&] { return window->highlighter()->isVisible(); }, 3000));
        press("ctrl+shift+h");
        QVERIFY(QTest::qWaitFor([&] { return !window->highlighter()->isVisible(); }, 3000));
        applyHotkeys("F9", "F10");
    }

    // With an unusable folder the first press shows the warning; more presses of
    // either key while it is up bring it forward and start nothing.
    void oneWarningAtATime()
    {
        applyHotkeys("F9", "F10");
        const QString blocker = QDir::homePath() + "/not-a-folder";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        auto *location = window->findChild<QLineEdit *>("saveLocationLineEdit");
        const QString saved = location->text();
        location->setText(blocker + "/Norvel");
        auto visibleBoxes = [] {
            int count = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                count += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
            return count;
        };

        // The box runs its own event loop: what happens while it is up is
        // watched and done from a timer.
        testenv::MessageRecorder messages;
        int boxesWhilePressed = -1;
        bool startedSomething = false;
        QElapsedTimer clock;
        QTimer watch;
        int step = 0;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (step == 0 && visibleBoxes() == 1) {
                press("F9");
                press("F10");
                clock.start();
                step = 1;
            } else if (step == 1 && (messages.messages().filter("Hotkey ignored").size() == 2 || clock.elapsed() > 5000)
                       && clock.elapsed() > 500) {
                boxesWhilePressed = visibleBoxes();
                startedSomething = visibleTopLevel<SCCountdownWidget>() || visibleTopLevel<AreaSelector>();
                step = 2;
            }
            // Answered in every case, so that a failure does not leave the box up.
            if (step == 2 || (clock.isValid() && clock.elapsed() > 8000)) {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                    box->accept();
            }
        });
        watch.start(50);
        QVERIFY(other->activate());
        press("F9");
        QVERIFY(QTest::qWaitFor([&] { return step == 2 && visibleBoxes() == 0; }, 20000));
        watch.stop();
        QCOMPARE(messages.messages().filter("Hotkey ignored").size(), 2);
        QCOMPARE(boxesWhilePressed, 1);
        QVERIFY(!startedSomething);
        location->setText(saved);
        QVERIFY(!window->isRecordingActive());
    }

private:
    // Escape, as a user leaves the selector; under load the window manager
    // sometimes hands the focus over late, so it is given again between tries.
    static bool closeSelector()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            AreaSelector *selector = visibleTopLevel<AreaSelector>();
            if (!selector)
                return true;
            selector->activateWindow();
            if (!QTest::qWaitForWindowActive(selector))
                continue;
            press("Escape");
            if (QTest::qWaitFor([] { return !visibleTopLevel<AreaSelector>(); }, 2000))
                return true;
        }
        return false;
    }

    void applyHotkeys(const QString &recording, const QString &screenshot, const QString &fullScreenshot = "None",
                      const QString &camera = "None")
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::recordingHotkey, recording);
        store->setValue(settings::key::screenshotHotkey, screenshot);
        store->setValue(settings::key::fullScreenshotHotkey, fullScreenshot);
        store->setValue(settings::key::cameraHotkey, camera);
        store->sync();
        window->setupHotkeys();
    }

    SCSettingsWindow *openSettingsWindow()
    {
        window->onSettingsClicked();
        if (!QTest::qWaitFor([] { return visibleTopLevel<SCSettingsWindow>(); }, 3000))
            return nullptr;
        SCSettingsWindow *settingsWindow = visibleTopLevel<SCSettingsWindow>();
        return QTest::qWaitForWindowExposed(settingsWindow) ? settingsWindow : nullptr;
    }

    static void clickSave(SCSettingsWindow *settingsWindow)
    {
        QTest::mouseClick(settingsWindow->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
    }

    std::unique_ptr<SCMainWindow> window;
    std::unique_ptr<OtherWindow> other;
};

NORVEL_TEST_MAIN(TestHotkeys, QApplication)
#include "tst_hotkeys.moc"
