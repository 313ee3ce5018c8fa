#include "platform/platform.h"
#include "support/testenv.h"

#include <QApplication>
#include <QWidget>

// The recording-time guard against the real window manager: a restore the
// system makes is undone, the program's own restore passes, a move does not
// activate the window.
class GuardedWindow : public QWidget
{
public:
    bool guarding = false;

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override
    {
        if (guarding && platform::filterRecordingWindowMessage(windowHandle(), eventType, message, result))
            return true;
        return QWidget::nativeEvent(eventType, message, result);
    }
};

class TestRecordingGuard : public QObject
{
    Q_OBJECT

    std::unique_ptr<GuardedWindow> window;

    QString id() const { return QString::number(window->winId()); }

    bool iconic() const
    {
        return testenv::run("xprop", {"-id", id(), "WM_STATE"}).contains("window state: Iconic");
    }

    void minimiseOwn()
    {
        window->showMinimized();
        QVERIFY(testenv::waitUntil([&] { return iconic(); }, 5000));
    }

    // What a taskbar or pager does: ask the window manager to activate it.
    void restoreFromOutside() { testenv::run("xdotool", {"windowactivate", id()}); }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
    }

    void init()
    {
        window = std::make_unique<GuardedWindow>();
        window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window->resize(400, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup() { window.reset(); }

    void restoreFromOutsideIsUndone()
    {
        minimiseOwn();
        window->guarding = true;
        restoreFromOutside();
        // The window manager maps it, the guard minimises it again at once.
        QTest::qWait(1500);
        QVERIFY(iconic());
        QVERIFY(window->isMinimized());
    }

    void withoutTheGuardTheRestoreHolds()
    {
        minimiseOwn();
        restoreFromOutside();
        QVERIFY(testenv::waitUntil([&] { return !iconic(); }, 5000));
        QTest::qWait(500);
        QVERIFY(!iconic());
    }

    void ownRestorePasses()
    {
        minimiseOwn();
        window->guarding = true;
        window->showNormal();
        QVERIFY(testenv::waitUntil([&] { return !iconic(); }, 5000));
        QTest::qWait(500);
        QVERIFY(!iconic());
        QVERIFY(!window->isMinimized());
    }

    void maximiseFromOutside_data()
    {
        QTest::addColumn<bool>("guarding");
        QTest::newRow("guarded: undone") << true;
        QTest::newRow("unguarded: holds") << false;
    }

    void maximiseFromOutside()
    {
        QFETCH(bool, guarding);
        window->guarding = guarding;
        const QSize before = window->size();
        const auto maximised = [&] {
            return testenv::run("xprop", {"-id", id(), "_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED");
        };
        // What the window manager's own menu or a maximise shortcut does.
        testenv::run("wmctrl", {"-i", "-r", id(), "-b", "add,maximized_vert,maximized_horz"});
        if (guarding) {
            QTest::qWait(1500);
            QVERIFY(!maximised());
            QVERIFY2(testenv::waitUntil([&] { return window->size() == before; }, 3000),
                     qPrintable(QString("%1x%2").arg(window->width()).arg(window->height())));
        } else {
            QVERIFY(testenv::waitUntil(maximised, 5000));
        }
    }

    void moveDoesNotActivate()
    {
        QWidget other;
        other.resize(300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        testenv::run("xdotool", {"windowactivate", "--sync", QString::number(other.winId())});
        const QString active = testenv::run("xdotool", {"getactivewindow"});
        QCOMPARE(active, QString::number(other.winId()));
        window->guarding = true;
        testenv::run("xdotool", {"windowmove", "--sync", id(), "700", "500"});
        QTest::qWait(300);
        QCOMPARE(testenv::run("xdotool", {"getactivewindow"}), active);
    }
};

NORVEL_TEST_MAIN(TestRecordingGuard, QApplication)
#include "tst_recordingguard.moc"
