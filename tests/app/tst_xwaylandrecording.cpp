#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

// The program forced onto X11 in a Wayland desktop (XWayland): a recording
// started and stopped from the command line leaves the X server running and
// a file with the output's frames.
class TestXWaylandRecording : public QObject
{
    Q_OBJECT

    testenv::PrivateHome home;

    QString logText() const { return home.logText(); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        return env;
    }

    // A second start that hands the toggle to the running one; what it said
    // goes into *told when it fails.
    bool toggle(QString *told) const
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(testenv::norvelExecutable(), {"--toggle-recording"});
        const bool finished = second.waitForFinished(60000);
        if (finished && second.exitCode() == 0)
            return true;
        *told = (finished ? QStringLiteral("exit code %1: ").arg(second.exitCode())
                          : QStringLiteral("still running after 60 s: "))
            + QString::fromLocal8Bit(second.readAll().right(2000));
        return false;
    }

    static bool xServerAnswers()
    {
        QProcess probe;
        probe.start("xdpyinfo", {});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

private Q_SLOTS:
    void recordsWithoutHarmingTheServer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("direct") << "direct";
        QTest::newRow("engine") << "engine";
    }

    void recordsWithoutHarmingTheServer()
    {
        QFETCH(QString, path);
        QVERIFY2(qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY"),
                 "runs in scripts/session --xwayland");
        QVERIFY(xServerAnswers());
        const QStringList before = QDir(home.path() + "/home/Videos/Norvel").entryList({"*.mp4"}, QDir::Files);
        QProcess program;
        QProcessEnvironment env = environment();
        env.insert("NORVEL_CAPTURE_PATH", path);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        program.start(testenv::norvelExecutable(), {"--toggle-recording"});
        QVERIFY(program.waitForStarted(10000));
        const int started = logText().count("Recording started...");
        QVERIFY2(testenv::waitUntil([&] { return logText().count("Recording started...") > started; }, 60000),
                 qPrintable(logText()));
        // The pointer moves over the recorded output meanwhile.
        for (int i = 0; i < 5; ++i) {
            testenv::run("swaymsg", {"seat", "seat0", "cursor", "set", QString::number(400 + 100 * i), "500"});
            QTest::qWait(600);
        }
        QVERIFY(xServerAnswers());
        const int finished = logText().count("Recording status: 2");
        QString told;
        QVERIFY2(toggle(&told), qPrintable(told));
        QVERIFY(testenv::waitUntil([&] { return logText().count("Recording status: 2") > finished; }, 60000));
        QVERIFY(xServerAnswers());
        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);

        QStringList files = QDir(home.path() + "/home/Videos/Norvel").entryList({"*.mp4"}, QDir::Files);
        for (const QString &old : before)
            files.removeOne(old);
        QCOMPARE(files.size(), 1);
        const QString size = testenv::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                      "stream=width,height", "-of", "csv=p=0",
                                                      home.path() + "/home/Videos/Norvel/" + files.first()});
        QCOMPARE(size, QString("1920,1080"));
    }
};

NORVEL_TEST_MAIN(TestXWaylandRecording, QCoreApplication)

#include "tst_xwaylandrecording.moc"
