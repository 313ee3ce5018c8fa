#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

// The program as a native client of a headless Wayland desktop (scripts/session
// --wayland): it starts without a box, its engine comes up, the command line
// reaches it, and it ends cleanly.
class TestWaylandStartup : public QObject
{
    Q_OBJECT

    testenv::PrivateHome home;
    QProcess first;
    QString firstErrors;

    QString logText() const { return home.logText(); }

    // Every view sway shows: {app_id or X11 class, title}.
    static QList<QPair<QString, QString>> views()
    {
        QList<QPair<QString, QString>> found;
        const QJsonDocument tree = QJsonDocument::fromJson(testenv::run("swaymsg", {"-r", "-t", "get_tree"}).toUtf8());
        std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.contains("pid") && node.value("visible").toBool())
                found.append({node.value("app_id").toString() + node.value("window_properties")["class"].toString(),
                              node.value("name").toString()});
            for (const char *key : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(key).toArray())
                    walk(child.toObject());
        };
        walk(tree.object());
        return found;
    }

    int runSecond(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(testenv::norvelExecutable(), arguments);
        // Generous: a loaded machine, and a first start in a fresh home builds font caches.
        if (!second.waitForFinished(60000)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("DISPLAY"),
                 "runs in scripts/session --wayland");
        QVERIFY(QFileInfo::exists(testenv::norvelExecutable()));
    }

    // Started with a command and none running: it starts, and runs the
    // command once its engine is up.
    void startsNativelyWithoutABox()
    {
        QProcessEnvironment env = home.environment();
        env.remove("QT_QPA_PLATFORM"); // what Qt picks itself in a Wayland session
        first.setProcessEnvironment(env);
        connect(&first, &QProcess::readyReadStandardError, this,
                [this] { firstErrors += QString::fromLocal8Bit(first.readAllStandardError()); });
        first.start(testenv::norvelExecutable(), {"--screenshot"});
        QVERIFY(first.waitForStarted(10000));
        QVERIFY2(testenv::waitUntil([&] { return logText().contains("OBS initialized successfully"); }, 60000),
                 qPrintable(logText()));
        QVERIFY(logText().contains("Main window displayed"));
        QVERIFY2(firstErrors.contains("The engine uses the Wayland display"), qPrintable(firstErrors));
        // A Wayland client (an X11 one would have a class, and there is no X server),
        // named by its desktop entry so that the desktop shows the entry's icon.
        const QString appId = QStringLiteral("com.zantaro.Norvel");
        QVERIFY2(testenv::waitUntil([&] { return views().contains({appId, "Norvel"}); }, 10000),
                 qPrintable(testenv::run("swaymsg", {"-t", "get_tree"})));
        // Nothing but our own windows, and no box among them.
        for (const auto &view : views()) {
            QCOMPARE(view.first, appId);
            QVERIFY2(view.second != "Error", qPrintable(view.second));
        }
        QVERIFY(logText().contains("picking a window is unavailable"));
        QVERIFY(logText().contains("Global hotkeys are unavailable in this session"));
        QVERIFY(testenv::waitUntil([&] { return logText().count("Command: screenshot") == 1; }, 10000));
        QVERIFY(logText().indexOf("OBS initialized successfully") < logText().indexOf("Command: screenshot"));
    }

    // Later starts hand their command to the running one and end; a plain
    // start asks it to come forward. One instance throughout.
    void laterStartsReachTheRunningOne()
    {
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(runSecond({"--screenshot"}), 0);
        QVERIFY(testenv::waitUntil([&] { return logText().count("Command: screenshot") == 2; }, 10000));
        QCOMPARE(runSecond({}), 0);
        QVERIFY(testenv::waitUntil([&] { return logText().contains("Another start asked for the window"); }, 10000));
        QCOMPARE(first.state(), QProcess::Running);
        QVERIFY(!logText().contains("Taking over a stale single-instance block"));
    }

    void endsCleanly()
    {
        QCOMPARE(first.state(), QProcess::Running);
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(logText().contains("Application exiting..."));
    }
};

NORVEL_TEST_MAIN(TestWaylandStartup, QCoreApplication)

#include "tst_waylandstartup.moc"
