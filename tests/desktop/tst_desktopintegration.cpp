#include "mainwindow/scmainwindow.h"

#include "app/settings.h"
#include "desktop/trayicon.h"
#include "screenshot/scscreenshotwindow.h"
#include "support/mainwindow.h"
#include "support/messagebox.h"
#include "support/mouse.h"
#include "support/openedurls.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "xclip.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

using testenv::visibleTopLevel;

// A program of the session that lives as long as this object.
class Helper
{
public:
    Helper(const QString &program, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        started = process.waitForStarted(5000);
    }
    ~Helper()
    {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    bool isRunning() const { return started && process.state() == QProcess::Running; }
    QProcess process;

private:
    bool started = false;
};

// The Notify calls on the session bus, as dbus-monitor shows them: each
// call's text, its arguments one per line.
class NotifyCalls
{
public:
    NotifyCalls()
        : monitor("dbus-monitor",
                  {"--session", "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"})
    {
        // It says so on the bus before it reports anything.
        ready = testenv::waitUntil([&] { return output().contains("NameLost") || output().contains("NameAcquired"); },
                                   5000);
    }
    bool isReady() const { return ready; }
    QStringList calls()
    {
        const QStringList blocks = output().split(QRegularExpression("\n(?=method call )"));
        QStringList result;
        for (const QString &block : blocks) {
            if (block.startsWith("method call ") && block.contains("member=Notify"))
                result.append(block);
        }
        return result;
    }

private:
    QString output()
    {
        text += QString::fromUtf8(monitor.process.readAll());
        return text;
    }
    Helper monitor;
    QString text;
    bool ready = false;
};

// Whether the call holds these arguments as strings, in this order.
bool hasStringsInOrder(const QString &call, const QStringList &strings)
{
    qsizetype at = 0;
    for (const QString &s : strings) {
        at = call.indexOf("string \"" + s + "\"", at);
        if (at < 0)
            return false;
    }
    return true;
}

bool serviceRuns(const QString &name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

// The notification daemon's context menu answered by a script, as a user
// picks an action from it: the line of the action with this label on the
// notification with this summary.
class Daemon
{
public:
    explicit Daemon(const QString &folder)
    {
        choice = folder + "/choice";
        const QString picker = folder + "/pick.sh";
        QFile script(picker);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\ngrep -m1 -F \"#$(cat '" + choice.toUtf8() + "')\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QFile config(folder + "/dunstrc");
        config.open(QIODevice::WriteOnly);
        config.write("[global]\ndmenu = " + picker.toUtf8() + "\n");
        config.close();
        dunst = std::make_unique<Helper>("dunst", QStringList{"-config", config.fileName()});
    }
    bool waitUntilServing() const
    {
        return testenv::waitUntil([] { return serviceRuns("org.freedesktop.Notifications"); }, 10000);
    }
    void invoke(const QString &label, const QString &summary) const
    {
        QFile file(choice);
        file.open(QIODevice::WriteOnly);
        file.write((label + " (" + summary + ")").toUtf8());
        file.close();
        testenv::run("dunstctl", {"context"});
    }

private:
    QString choice;
    std::unique_ptr<Helper> dunst;
};

} // namespace

// The tray icon in a real tray (trayer, XEmbed), notifications through a real
// daemon (dunst), the clipboard read by another program: in a session of its
// own, as a daemon's pop-ups and the tray would be on the shared screen.
class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(folder.isValid());
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::screenshotSaveLocation, folder.path() + "/shots");
        store->setValue(settings::key::screenshotFormat, "PNG");
        QVERIFY(notifyCalls.isReady());
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->move(600, 300);
        window->initializeObs();
        QVERIFY(window->engine());
        QVERIFY(window->tray());
    }

    void cleanupTestCase()
    {
        window.reset();
        daemon.reset();
        trayHost.reset();
    }

    // The program started before the desktop's tray: its icon goes in once the tray comes.
    void iconEntersATrayThatComesLater()
    {
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        trayHost = std::make_unique<Helper>(
            "trayer", QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                                  "--SetDockType", "true", "--transparent", "false", "--expand", "false"});
        QVERIFY(trayHost->isRunning());
        QVERIFY(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
        // In the screen's top right, where the tray sits once it has placed itself.
        QVERIFY2(QTest::qWaitFor([&] { return !iconArea().isEmpty() && iconArea().top() < 40 && iconArea().left() > 1500; },
                                 10000),
                 qPrintable(QString("%1,%2").arg(iconArea().x()).arg(iconArea().y())));
        QCOMPARE(window->tray()->systemTrayIcon()->toolTip(), QString("Norvel"));
        QCOMPARE(menuTexts(), QStringList({"Start Recording", "Screenshot", "Show Norvel", "", "Quit"}));
    }

    void showNorvelBringsTheWindowBack()
    {
        window->showMinimized();
        QVERIFY(QTest::qWaitFor([&] { return window->isMinimized(); }, 5000));
        QVERIFY(chooseFromTrayMenu("Show Norvel"));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized() && window->isActiveWindow(); }, 5000));
    }

    // Saved out of sight with no notification service: a line in the log, the
    // rest as always (library, clipboard).
    void noNotificationServiceIsALogLine()
    {
        QVERIFY(!serviceRuns("org.freedesktop.Notifications"));
        testenv::MessageRecorder messages;
        const int before = notifyCalls.calls().size();
        const QString path = shootRegionWhileMinimised();
        QVERIFY(!path.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return notifyCalls.calls().size() == before + 1; }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return messages.messages().join('\n').contains("No desktop notification for " + path); }, 15000));
        QVERIFY(testenv::run("xdotool", {"search", "--classname", "dunst"}).isEmpty());
        QVERIFY(window->isVisible());
        checkClipboardHolds(path);
    }

    void startNotificationService()
    {
        daemon = std::make_unique<Daemon>(folder.path());
        QVERIFY(daemon->waitUntilServing());
    }

    // A screenshot taken with the window in sight: clipboard, no notification.
    void screenshotInSightIsNotNotified()
    {
        window->showNormal();
        window->activateWindow();
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized() && window->isActiveWindow(); }, 5000));
        const int before = notifyCalls.calls().size();
        QTest::mouseClick(window->findChild<QPushButton *>("screenshotTab"), Qt::LeftButton);
        testenv::MessageBoxAnswer box;
        QTest::mouseClick(window->findChild<QWidget *>("fullScreenShotWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->currentScreenshotWindow()
                                             && window->currentScreenshotWindow()->isActiveWindow(); },
                                5000));
        testenv::run("xdotool", {"key", "Return"});
        QVERIFY(QTest::qWaitFor([&] { return box.seen(); }, 10000));
        const QString path = box.shownText().section("Screenshot saved to: ", 1);
        QVERIFY2(QFileInfo::exists(path), qPrintable(box.shownText()));
        checkClipboardHolds(path);
        // The next one out of sight is the first call since.
        const QString next = shootRegionWhileMinimised();
        QVERIFY(QTest::qWaitFor([&] { return notifyCalls.calls().size() > before; }, 10000));
        QCOMPARE(notifyCalls.calls().size(), before + 1);
        QVERIFY(notifyCalls.calls().last().contains(QFileInfo(next).fileName()));
        testenv::run("dunstctl", {"close-all"});
    }

    // Out of sight through the tray's menu: the notification names the file;
    // "Show in folder" shows it through the file manager path.
    void screenshotOutOfSightIsNotified()
    {
        const int before = notifyCalls.calls().size();
        OpenedUrls opened;
        const QString path = shootRegionWhileMinimised();
        QVERIFY(!path.isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return notifyCalls.calls().size() == before + 1; }, 10000));
        const QString call = notifyCalls.calls().last();
        const QFileInfo info(path);
        QVERIFY2(hasStringsInOrder(call, {"Norvel", "Screenshot saved", info.fileName() + "\n" + info.absolutePath(),
                                          "open", "Open", "show-in-folder", "Show in folder"}),
                 qPrintable(call));
        QVERIFY2(call.contains(QUrl::fromLocalFile(path).toEncoded()), qPrintable(call)); // the image hint
        QVERIFY(QTest::qWaitFor([] { return !testenv::run("dunstctl", {"count", "displayed"}).startsWith('0'); },
                                5000));
        daemon->invoke("Show in folder", "Screenshot saved");
        // No file manager in the session: the folder itself is opened.
        QVERIFY(QTest::qWaitFor([&] { return opened.urls().contains(QUrl::fromLocalFile(info.absolutePath())); },
                                15000));
        testenv::run("dunstctl", {"close-all"});
    }

    // Stopped from the main window brought back: it was in sight, no notification.
    void recordingStoppedInSightIsNotNotified()
    {
        callsBeforeRecordings = notifyCalls.calls().size();
        QVERIFY(chooseFromTrayMenu("Start Recording"));
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 15000));
        QVERIFY(window->isMinimized());
        QVERIFY(chooseFromTrayMenu("Show Norvel"));
        QVERIFY(QTest::qWaitFor([&] { return !window->isMinimized() && window->isVisible(); }, 5000));
        QTest::qWait(500);
        QTest::mouseClick(window->findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 30000));
        QCOMPARE(QDir(QDir::homePath() + "/Videos/Norvel").entryList(QDir::Files).size(), 1);
        // The tray's recording, next, is the first notification since.
    }

    // Started and stopped from the tray: its icon and menu follow the recording,
    // and "Open" of the notification opens the file.
    void recordingFromTheTray()
    {
        QSystemTrayIcon *icon = window->tray()->systemTrayIcon();
        const QImage idle = icon->icon().pixmap(32, 32).toImage();
        const int before = callsBeforeRecordings;
        const QString videos = QDir::homePath() + "/Videos/Norvel";
        const QStringList earlier = QDir(videos).entryList(QDir::Files);
        QVERIFY(chooseFromTrayMenu("Start Recording"));
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 15000));
        QVERIFY(window->tray()->isRecording());
        QCOMPARE(icon->toolTip(), QString("Norvel is recording"));
        QVERIFY(icon->icon().pixmap(32, 32).toImage() != idle);
        QCOMPARE(menuTexts().value(0), QString("Stop Recording"));
        QTest::qWait(1500);

        OpenedUrls opened;
        QVERIFY(chooseFromTrayMenu("Stop Recording"));
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 30000));
        QVERIFY(!window->tray()->isRecording());
        QCOMPARE(icon->toolTip(), QString("Norvel"));
        QCOMPARE(menuTexts().value(0), QString("Start Recording"));

        QStringList files = QDir(videos).entryList(QDir::Files);
        for (const QString &name : earlier)
            files.removeAll(name);
        QCOMPARE(files.size(), 1);
        const QString path = videos + "/" + files.first();
        QVERIFY(QTest::qWaitFor([&] { return notifyCalls.calls().join('\n').contains(files.first()); }, 10000));
        QCOMPARE(notifyCalls.calls().size(), before + 1); // none for the recording stopped in sight
        const QString call = notifyCalls.calls().last();
        QVERIFY2(hasStringsInOrder(call, {"Recording saved", files.first() + "\n" + videos, "open", "Open"}),
                 qPrintable(call));
        QVERIFY(QTest::qWaitFor([] { return !testenv::run("dunstctl", {"count", "displayed"}).startsWith('0'); },
                                5000));
        daemon->invoke("Open", "Recording saved");
        QVERIFY2(QTest::qWaitFor([&] { return opened.urls().contains(QUrl::fromLocalFile(path)); }, 15000),
                 qPrintable(QUrl::toStringList(opened.urls()).join(' ')));
    }

    void quitEndsLikeAClose()
    {
        QVERIFY(chooseFromTrayMenu("Quit"));
        QVERIFY(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    }

private:
    QRect iconArea() const { return window->tray()->systemTrayIcon()->geometry(); }

    QStringList menuTexts() const
    {
        QStringList texts;
        for (QAction *action : window->tray()->menu()->actions())
            texts << action->text();
        return texts;
    }

    // Right-clicks the icon in the tray and clicks the entry, with the real pointer.
    bool chooseFromTrayMenu(const QString &text)
    {
        QMenu *menu = window->tray()->menu();
        testenv::mouse::click(iconArea().center(), 3);
        if (!QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) {
            qWarning("The tray menu did not open");
            return false;
        }
        for (QAction *action : menu->actions()) {
            if (action->text() != text)
                continue;
            QTest::qWait(200); // the menu takes clicks once it has the pointer grab
            testenv::mouse::click(menu->mapToGlobal(menu->actionGeometry(action).center()));
            return QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000);
        }
        qWarning("No entry %s", qPrintable(text));
        return false;
    }

    // Minimises the window, takes a region screenshot from the tray's menu and
    // returns the file (the box that says so answered).
    QString shootRegionWhileMinimised()
    {
        window->showMinimized();
        if (!QTest::qWaitFor([&] { return window->isMinimized(); }, 5000) || !chooseFromTrayMenu("Screenshot"))
            return {};
        if (!QTest::qWaitFor([] { return visibleTopLevel<AreaSelector>(); }, 5000))
            return {};
        QTest::qWait(300);
        testenv::mouse::drag(QPoint(100, 100), QPoint(500, 400));
        if (!QTest::qWaitFor([&] { return window->currentScreenshotWindow()
                                         && window->currentScreenshotWindow()->isActiveWindow(); },
                             5000))
            return {};
        testenv::MessageBoxAnswer box;
        testenv::run("xdotool", {"key", "Return"});
        if (!QTest::qWaitFor([&] { return box.seen(); }, 10000))
            return {};
        return box.shownText().section("Screenshot saved to: ", 1);
    }

    void checkClipboardHolds(const QString &path)
    {
        const QImage file(path);
        QVERIFY(!file.isNull());
        const QImage clip = QImage::fromData(clipboardTarget("image/png"), "PNG");
        QCOMPARE(clip.convertToFormat(QImage::Format_RGB32), file.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(clipboardTarget("text/uri-list").trimmed(), QUrl::fromLocalFile(path).toEncoded());
    }

    QTemporaryDir folder;
    NotifyCalls notifyCalls;
    std::unique_ptr<SCMainWindow> window;
    std::unique_ptr<Helper> trayHost;
    std::unique_ptr<Daemon> daemon;
    int callsBeforeRecordings = 0;
};

NORVEL_TEST_MAIN(TestDesktopIntegration, QApplication)
#include "tst_desktopintegration.moc"
