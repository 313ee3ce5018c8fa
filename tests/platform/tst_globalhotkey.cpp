#include "platform/hotkey.h"
#include "support/testenv.h"

#include <QApplication>
#include <QSignalSpy>

#include <memory>

// The global hot key against the real X server: real key presses through
// xdotool (XTEST), and a second X client that holds keys of its own.
namespace {

constexpr unsigned ShiftMask = 1, LockMask = 2, ControlMask = 4, NumLockMask = 16; // Mod2 carries Num Lock here

// Another program holding one key combination while it lives.
class OtherClient
{
public:
    OtherClient(const QString &keysym, unsigned modifiers)
    {
        process.start(qEnvironmentVariable("NORVEL_KEYGRABBER"), {keysym, QString::number(modifiers)});
        if (process.waitForStarted(5000) && process.waitForReadyRead(5000))
            answer = QString::fromLatin1(process.readLine()).trimmed();
    }
    ~OtherClient()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    bool grabbed() const { return answer == "grabbed"; }
    int presses()
    {
        QTest::qWait(0);
        seen += QString::fromLatin1(process.readAll()).count("press");
        return seen;
    }

private:
    QProcess process;
    QString answer;
    int seen = 0;
};

void press(const QString &keys)
{
    testenv::run("xdotool", {"key", keys});
}

bool lockOn(const QString &name)
{
    return testenv::run("xset", {"q"}).contains(QRegularExpression(name + ":\\s+on"));
}

} // namespace

class TestGlobalHotkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
    }

    void cleanup()
    {
        // Leave the locks off for the next test.
        if (lockOn("Num Lock"))
            press("Num_Lock");
        if (lockOn("Caps Lock"))
            press("Caps_Lock");
    }

    void activatesWhateverTheLockState()
    {
        platform::GlobalHotkey hotkey(QKeySequence("Ctrl+Shift+H"), true);
        QVERIFY(hotkey.isRegistered());
        QSignalSpy activated(&hotkey, &platform::GlobalHotkey::activated);

        press("ctrl+shift+h");
        QTRY_COMPARE(activated.count(), 1);
        press("Num_Lock");
        QTRY_VERIFY(lockOn("Num Lock"));
        press("ctrl+shift+h");
        QTRY_COMPARE(activated.count(), 2);
        press("Caps_Lock");
        QTRY_VERIFY(lockOn("Caps Lock"));
        press("ctrl+shift+h");
        QTRY_COMPARE(activated.count(), 3);

        // Other combinations of the same key are not ours.
        press("ctrl+h");
        press("shift+h");
        press("ctrl+alt+shift+h");
        QTest::qWait(300);
        QCOMPARE(activated.count(), 3);
    }

    void unregisterReleasesTheKeyAtOnce()
    {
        auto hotkey = std::make_unique<platform::GlobalHotkey>(QKeySequence("Ctrl+Shift+H"), true);
        QSignalSpy activated(hotkey.get(), &platform::GlobalHotkey::activated);
        QSignalSpy changed(hotkey.get(), &platform::GlobalHotkey::registeredChanged);
        QVERIFY(hotkey->setRegistered(false));
        QVERIFY(!hotkey->isRegistered());
        QCOMPARE(changed.count(), 1);

        OtherClient other("h", ShiftMask | ControlMask);
        QVERIFY(other.grabbed());
        press("ctrl+shift+h");
        QTRY_COMPARE(other.presses(), 1);
        QCOMPARE(activated.count(), 0);

        // resetShortcut forgets the key; the destructor of a registered key releases it.
        QVERIFY(hotkey->resetShortcut());
        QVERIFY(hotkey->shortcut().isEmpty());
        QVERIFY(!hotkey->setRegistered(true));
        platform::GlobalHotkey f10(QKeySequence("F10"), true);
        QVERIFY(f10.isRegistered());
        {
            platform::GlobalHotkey f9(QKeySequence("F9"), true);
            QVERIFY(f9.isRegistered());
        }
        OtherClient afterwards("F9", 0);
        QVERIFY(afterwards.grabbed());
        OtherClient stillHeld("F10", 0);
        QVERIFY(!stillHeld.grabbed());
    }

    void changingTheKeyMovesTheGrab()
    {
        platform::GlobalHotkey hotkey(QKeySequence("Ctrl+Shift+H"), true);
        QSignalSpy activated(&hotkey, &platform::GlobalHotkey::activated);
        QVERIFY(hotkey.setShortcut(QKeySequence("Ctrl+Alt+K")));
        QVERIFY(hotkey.isRegistered());
        press("ctrl+alt+k");
        QTRY_COMPARE(activated.count(), 1);
        OtherClient old("h", ShiftMask | ControlMask);
        QVERIFY(old.grabbed());
    }

    // Keys as the settings window records them (Qt's portable text), pressed
    // as a user presses them.
    void recordedKeysActivate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("pressed"); // xdotool's names
        QTest::newRow("Super+Print") << "Meta+Print" << "super+Print";
        QTest::newRow("Shift+Tab") << "Shift+Tab" << "shift+Tab";
        QTest::newRow("Ctrl+Space") << "Ctrl+Space" << "ctrl+space";
        // Shift with a digit is recorded as the sign it types on X11.
        QTest::newRow("Ctrl+Shift+1") << "Ctrl+Shift+!" << "ctrl+shift+1";
        QTest::newRow("Alt+Menu") << "Alt+Menu" << "alt+Menu";
        QTest::newRow("Ctrl+Shift+F12") << "Ctrl+Shift+F12" << "ctrl+shift+F12";
    }
    void recordedKeysActivate()
    {
        QFETCH(QString, stored);
        QFETCH(QString, pressed);
        platform::GlobalHotkey hotkey(QKeySequence::fromString(stored, QKeySequence::PortableText), true);
        QVERIFY2(hotkey.isRegistered(), qPrintable(QString::number(int(hotkey.failure()))));
        QSignalSpy activated(&hotkey, &platform::GlobalHotkey::activated);
        press(pressed);
        QTRY_COMPARE(activated.count(), 1);
    }

    // The server would let this program grab a key twice and end both grabs
    // with one ungrab: a second hot key on the same key is refused instead, and
    // whatever becomes of it, the first keeps the key.
    void aKeyHasOneHotkeyInTheProgram()
    {
        platform::GlobalHotkey first(QKeySequence("F10"), true);
        QVERIFY(first.isRegistered());
        QSignalSpy activated(&first, &platform::GlobalHotkey::activated);
        {
            testenv::MessageRecorder recorder;
            auto second = std::make_unique<platform::GlobalHotkey>(QKeySequence("F10"), true);
            QVERIFY(!second->isRegistered());
            QCOMPARE(recorder.messages().filter("this program already uses it").size(), 1);
            QCOMPARE(second->failure(), platform::GlobalHotkey::Failure::UsedHere);
            QVERIFY(second->setShortcut(QKeySequence("F9"), true));
            QVERIFY(second->isRegistered());
            QVERIFY(!second->setShortcut(QKeySequence("F10"), true));
            QVERIFY(second->resetShortcut());
        }
        OtherClient probe("F10", 0);
        QVERIFY(!probe.grabbed());
        press("F10");
        QTRY_COMPARE(activated.count(), 1);
        OtherClient freed("F9", 0);
        QVERIFY(freed.grabbed());
    }

    // Whichever lock variant another program holds, the key is refused with a
    // warning, nothing of it stays grabbed, and other keys still register.
    void keyHeldByAnotherProgram_data()
    {
        QTest::addColumn<unsigned>("heldVariant");
        QTest::newRow("plain") << 0u;
        QTest::newRow("caps lock") << LockMask;
        QTest::newRow("num lock") << NumLockMask;
        QTest::newRow("both locks") << (LockMask | NumLockMask);
    }
    void keyHeldByAnotherProgram()
    {
        QFETCH(unsigned, heldVariant);
        OtherClient other("h", ShiftMask | ControlMask | heldVariant);
        QVERIFY(other.grabbed());

        testenv::MessageRecorder recorder;
        platform::GlobalHotkey hotkey(QKeySequence("Ctrl+Shift+H"), true);
        QVERIFY(!hotkey.isRegistered());
        QVERIFY(recorder.messages().filter("is not available").size() == 1);
        QVERIFY(recorder.messages().filter("another program holds the key").size() == 1);
        QCOMPARE(hotkey.failure(), platform::GlobalHotkey::Failure::HeldElsewhere);

        for (unsigned variant : {0u, LockMask, NumLockMask, LockMask | NumLockMask}) {
            if (variant == heldVariant)
                continue;
            OtherClient probe("h", ShiftMask | ControlMask | variant);
            QVERIFY2(probe.grabbed(), qPrintable(QString("variant %1 was left grabbed").arg(variant)));
        }
        platform::GlobalHotkey another(QKeySequence("Ctrl+Shift+J"), true);
        QVERIFY(another.isRegistered());        QCOMPARE(another.failure(), platform::GlobalHotkey::Failure::None);
    }

    // Why a key could not be taken, for the settings window to say.
    void failureReasons()
    {
        // The server switches consoles with Ctrl+Alt+F1..F12 and passes them to
        // nobody (measured: a grab succeeds, a press never arrives): refused.
        testenv::MessageRecorder recorder;
        platform::GlobalHotkey console(QKeySequence("Ctrl+Alt+F3"), true);
        QVERIFY(!console.isRegistered());
        QCOMPARE(console.failure(), platform::GlobalHotkey::Failure::HeldElsewhere);
        QCOMPARE(recorder.messages().filter("switch consoles").size(), 1);
        platform::GlobalHotkey notConsole(QKeySequence("Ctrl+Alt+K"), true);
        QVERIFY(notConsole.isRegistered());

        platform::GlobalHotkey noKey(QKeySequence(Qt::ControlModifier | Qt::Key_LaunchMedia), true);
        QVERIFY(!noKey.isRegistered());
        QCOMPARE(noKey.failure(), platform::GlobalHotkey::Failure::NoSuchKey);
        platform::GlobalHotkey twoKeys(QKeySequence("Ctrl+A, Ctrl+B"), true);
        QVERIFY(!twoKeys.isRegistered());
        QCOMPARE(twoKeys.failure(), platform::GlobalHotkey::Failure::NotOneKey);
        // A later success clears the reason.
        QVERIFY(twoKeys.setShortcut(QKeySequence("Ctrl+Shift+Print"), true));
        QCOMPARE(twoKeys.failure(), platform::GlobalHotkey::Failure::None);
    }
};

NORVEL_TEST_MAIN(TestGlobalHotkey, QApplication)
#include "tst_globalhotkey.moc"
