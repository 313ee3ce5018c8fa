#include "app/singleinstance.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>

#include <QSharedMemory>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

// The program as a process in the private desktop session, each case in a home
// of its own.
class TestStartup : public QObject
{
    Q_OBJECT

    struct Instance
    {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QString window; // X window id as xdotool prints it
    };

    static QStringList files(const QString &folder, const QString &pattern)
    {
        return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
    }

    static QString logText(const testenv::PrivateHome &home)
    {
        QString text;
        for (const QString &name : files(home.logFolder(), "quillbox_*.log")) {
            QFile f(home.logFolder() + "/" + name);
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    // Starts the program and waits until its window is shown and registered.
    static Instance start(const testenv::PrivateHome &home)
    {
        Instance instance;
        instance.process->setProcessEnvironment(home.environment());
        instance.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        instance.process->start(testenv::norvelExecutable(), {});
        if (!instance.process->waitForStarted(10000))
            return instance;
        testenv::waitUntil([&] { return logText(home).contains("Stored window handle and process ID"); }, 20000);
        const QString pid = QString::number(instance.process->processId());
        testenv::waitUntil([&] {
            instance.window = testenv::run("xdotool", {"search", "--onlyvisible", "--pid", pid}).section('\n', 0, 0);
            return !instance.window.isEmpty();
        }, 10000);
        return instance;
    }

    // Closes the window as a user would (the window manager's Alt+F4).
    static void stop(Instance &instance)
    {
        if (instance.process->state() == QProcess::NotRunning)
            return;
        testenv::run("xdotool", {"windowactivate", "--sync", instance.window, "key", "--clearmodifiers", "alt+F4"});
        if (instance.process->waitForFinished(10000))
            return;
        instance.process->terminate();
        if (!instance.process->waitForFinished(10000))
            instance.process->kill();
        instance.process->waitForFinished(5000);
    }

    static QString activeWindow() { return testenv::run("xdotool", {"getactivewindow"}); }

    // Client windows from bottom to top, as decimal ids.
    static QList<quint64> stackingOrder()
    {
        const QString stacking = testenv::run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        QList<quint64> ids;
        for (const QString &word : stacking.section('#', 1).split(',', Qt::SkipEmptyParts))
            ids << word.trimmed().toULongLong(nullptr, 16);
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(QFileInfo::exists(testenv::norvelExecutable()));
    }

    void firstStartLogsInOrder()
    {
        testenv::PrivateHome home;
        Instance first = start(home);
        QVERIFY(!first.window.isEmpty());
        const QString log = logText(home);
        const QStringList expected{"=== Application Started ===", "Info: Logger initialized successfully",
                                   "Info: Log file: ", "Info: Application starting...",
                                   "Info: Creating main window...", "Info: Main window displayed",
                                   "Info: Stored window handle and process ID in shared memory"};
        qsizetype at = 0;
        for (const QString &line : expected) {
            const qsizetype found = log.indexOf(line, at);
            QVERIFY2(found >= 0, qPrintable("missing or out of order: " + line + "\n" + log));
            at = found;
        }
        QVERIFY(!log.contains("shared memory for single instance")); // logged before the file exists
        QCOMPARE(files(home.logFolder(), "quillbox_*.log").size(), 1);
        // The window is the real main window at its fixed size.
        const QString geometry = testenv::run("xdotool", {"getwindowgeometry", first.window});
        QVERIFY2(geometry.contains("650x322"), qPrintable(geometry));
        stop(first);
        QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
        QVERIFY(logText(home).contains("Info: Application exiting..."));
    }

    void secondStartHandsOver()
    {
        testenv::PrivateHome home;
        Instance first = start(home);
        QVERIFY(!first.window.isEmpty());

        // Someone else's window is active and on top, and ours is minimised.
        QWidget other;
        other.setWindowTitle("other");
        other.resize(800, 600);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        testenv::run("xdotool", {"windowminimize", "--sync", first.window});
        QVERIFY(testenv::waitUntil([&] { return activeWindow() != first.window; }, 5000));

        // Same user, another temporary folder: still the same single instance.
        QTemporaryDir otherTemp;
        QProcessEnvironment env = home.environment();
        env.insert("TMPDIR", otherTemp.path());
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(testenv::norvelExecutable(), {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(files(home.logFolder(), "quillbox_*.log").size(), 1);

        QVERIFY2(testenv::waitUntil([&] { return activeWindow() == first.window; }, 5000),
                 qPrintable(activeWindow() + " != " + first.window));
        // Above the window that was on top before (other tests' stay-on-top windows may be higher).
        const QList<quint64> stacking = stackingOrder();
        const qsizetype ours = stacking.indexOf(first.window.toULongLong());
        const qsizetype theirs = stacking.indexOf(other.winId());
        QVERIFY2(ours >= 0 && theirs >= 0 && ours > theirs, qPrintable(QString("%1 %2").arg(ours).arg(theirs)));
        // Raised, not pinned: no "always on top" state is left behind.
        QVERIFY(!testenv::run("xprop", {"-id", first.window, "_NET_WM_STATE"}).contains("_NET_WM_STATE_ABOVE"));
        QCOMPARE(first.process->state(), QProcess::Running);
        stop(first);
    }

    void staleBlockAfterKillIsTakenOver()
    {
        testenv::PrivateHome home;
        Instance first = start(home);
        QVERIFY(!first.window.isEmpty());
        first.process->kill(); // SIGKILL: no chance to detach
        QVERIFY(first.process->waitForFinished(5000));

        QTest::qWait(1100); // a new second, so a new log file name
        Instance next = start(home);
        QVERIFY2(!next.window.isEmpty(), "the next start handed over to a dead instance");
        QCOMPARE(next.process->state(), QProcess::Running);
        QCOMPARE(logText(home).count("Info: Main window displayed"), 2);
        stop(next);
    }

    // A block written by hand, as a crashed, killed or still-starting instance leaves it.
    void existingBlock_data()
    {
        QTest::addColumn<QString>("window"); // "none", "root", "own"
        QTest::addColumn<bool>("ownerAlive");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("owner still starting") << "none" << true << false << QStringList() << 0;
        QTest::newRow("owner gone before its window") << "none" << false << true << QStringList() << 0;
        QTest::newRow("window not the owner's") << "root" << true << true << QStringList() << 0;
        QTest::newRow("live owner with its window") << "own" << true << false << QStringList() << 0;
        // This test process owns the block and takes no commands: not done, and said so.
        QTest::newRow("command the owner does not take")
            << "own" << true << false << QStringList{"--screenshot"} << 1;
    }

    void existingBlock()
    {
        QFETCH(QString, window);
        QFETCH(bool, ownerAlive);
        QFETCH(bool, runs);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);

        QWidget own;
        own.resize(300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        quint64 handle = 0;
        if (window == "own")
            handle = own.winId();
        else if (window == "root") // exists, but no process owns it
            handle = testenv::run("xwininfo", {"-root"}).section("Window id: ", 1).section(' ', 0, 0)
                         .toULongLong(nullptr, 16);
        if (window != "none")
            QVERIFY(handle != 0);

        qint64 pid = QCoreApplication::applicationPid();
        if (!ownerAlive) { // above the kernel's largest process id: never alive
            QFile pidMax("/proc/sys/kernel/pid_max");
            QVERIFY(pidMax.open(QIODevice::ReadOnly));
            pid = pidMax.readAll().trimmed().toLongLong() + 1;
        }

        // The child shares this process's runtime folder, where the block's key lives.
        testenv::PrivateHome home;
        QProcessEnvironment env = home.environment();
        env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
        SingleInstanceGuard::KeyFolderScope scope;
        QSharedMemory block(SingleInstanceGuard::kKey);
        // A killed run elsewhere may have left a segment under the same System V key.
        if (!block.create(16))
            QVERIFY2(block.error() == QSharedMemory::AlreadyExists && block.attach(), qPrintable(block.errorString()));
        const qint64 data[2] = {qint64(handle), pid};
        block.lock();
        std::memcpy(block.data(), data, sizeof data);
        block.unlock();

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(testenv::norvelExecutable(), arguments);
        QVERIFY(program.waitForStarted());
        if (runs) {
            QVERIFY2(testenv::waitUntil([&] { return logText(home).contains("Main window displayed"); }, 20000),
                     "the program did not take over the stale block");
            // SIGTERM: the program ends as a close does, also before its engine is up.
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
        } else {
            QVERIFY(program.waitForFinished(15000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), exitCode);
            if (exitCode != 0)
                QVERIFY(program.readAllStandardError().contains("did not take the command"));
            QVERIFY(files(home.logFolder(), "quillbox_*.log").isEmpty());
        }
    }

    void fatalSignalWritesOneDump_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGSEGV") << int(SIGSEGV) << "SIGSEGV";
        QTest::newRow("SIGABRT") << int(SIGABRT) << "SIGABRT";
    }

    void fatalSignalWritesOneDump()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        testenv::PrivateHome home;
        Instance instance = start(home);
        QVERIFY(!instance.window.isEmpty());
        QCOMPARE(::kill(pid_t(instance.process->processId()), signal), 0);
        QVERIFY(instance.process->waitForFinished(10000));
        QCOMPARE(instance.process->exitStatus(), QProcess::CrashExit);

        const QStringList dumps = files(home.logFolder(), "crash_*.dmp");
        QCOMPARE(dumps.size(), 1);
        QVERIFY(QRegularExpression(R"(^crash_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.dmp$)").match(dumps[0]).hasMatch());
        QFile dump(home.logFolder() + "/" + dumps[0]);
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        QVERIFY2(text.contains("signal: " + name.toLatin1()), text.left(200).constData());
        QVERIFY(text.contains("backtrace:"));
        QVERIFY(text.contains("memory map:"));
        QVERIFY(text.contains("norvel")); // the map names the executable
    }

    // A damaged settings file is kept aside and the user is told once, with
    // the copy's path, in the same box as a damaged library: never twice.
    void damagedFilesAreToldOnce_data()
    {
        QTest::addColumn<bool>("library"); // the library file is damaged as well
        QTest::newRow("settings") << false;
        QTest::newRow("settings and library") << true;
    }
    void damagedFilesAreToldOnce()
    {
        QFETCH(bool, library);
        testenv::PrivateHome home;
        QVERIFY(QDir().mkpath(QFileInfo(home.settingsFile()).absolutePath()));
        const QByteArray damaged = "[recording]\nformat=AVI\nsaveLocatiom=/nowhere\n";
        {
            QFile file(home.settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        if (library) {
            QVERIFY(QDir().mkpath(home.dataFolder()));
            QFile file(home.dataFolder() + "/file_data.json");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[{\"filepath\": ");
        }
        const QString settingsFolder = QFileInfo(home.settingsFile()).absolutePath();
        const auto warnings = [](const Instance &instance) {
            // --all: every condition must hold (xdotool's default is any of them).
            return testenv::run("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                            QString::number(instance.process->processId()), "--name", "^Warning"})
                .split('\n', Qt::SkipEmptyParts);
        };
        // Every run's log is read: the second run's engine is up at the second line.
        const auto enginesUp = [&] {
            const QString log = logText(home);
            return log.count("OBS initialized successfully") + log.count("Failed to initialize OBS");
        };

        Instance first = start(home);
        QVERIFY(!first.window.isEmpty());
        QStringList boxes;
        QVERIFY2(testenv::waitUntil([&] { return !(boxes = warnings(first)).isEmpty(); }, 30000), "no box was shown");
        QTest::qWait(1000);
        QCOMPARE(warnings(first).size(), 1);
        const QStringList copies = files(settingsFolder, "Norvel.conf.corrupt-*");
        QCOMPARE(copies.size(), 1);
        QFile copy(settingsFolder + "/" + copies[0]);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), damaged);
        QVERIFY(logText(home).contains("The settings file was damaged; kept a copy as " + copy.fileName()));
        QCOMPARE(logText(home).contains("The library file was damaged"), library);
        // Dismissed, it does not come back in this run.
        testenv::run("xdotool", {"windowactivate", "--sync", boxes[0], "key", "--clearmodifiers", "Return"});
        QVERIFY(testenv::waitUntil([&] { return warnings(first).isEmpty(); }, 5000));
        QTest::qWait(1500);
        QVERIFY(warnings(first).isEmpty());
        stop(first);
        // What it still held of the program's own settings is used.
        QCOMPARE(QSettings(home.settingsFile(), QSettings::IniFormat).value("recording/format").toString(),
                 QString("AVI"));

        QTest::qWait(1100); // a new second, so a new log file name
        Instance next = start(home);
        QVERIFY(!next.window.isEmpty());
        QVERIFY(testenv::waitUntil([&] { return enginesUp() >= 2; }, 30000));
        QTest::qWait(2000);
        QVERIFY(warnings(next).isEmpty());
        QCOMPARE(files(settingsFolder, "Norvel.conf.corrupt-*").size(), 1);
        QCOMPARE(logText(home).count("The settings file was damaged"), 1);
        stop(next);
    }

    void unwritableLogFolderRunsOn()
    {
        testenv::PrivateHome home;
        QVERIFY(QDir().mkpath(home.dataFolder()));
        QFile blocker(home.logFolder()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess process;
        process.setProcessEnvironment(home.environment());
        process.start(testenv::norvelExecutable(), {});
        QVERIFY(process.waitForStarted());
        QString window;
        QVERIFY(testenv::waitUntil([&] {
            window = testenv::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())});
            return !window.isEmpty();
        }, 20000));
        QCOMPARE(process.state(), QProcess::Running);
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains("Failed to initialize logger"));
    }
};

NORVEL_TEST_MAIN(TestStartup, QApplication)
#include "tst_startup.moc"
