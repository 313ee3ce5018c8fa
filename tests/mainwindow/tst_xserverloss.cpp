#include "recordingtest.h"

#include "app/settings.h"
#include "support/program.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <csignal>

using namespace recordingtest;

// The real program on an X server of the test's own, which then goes away
// (a logout, a crash of the display, Ctrl+C of a private session): the
// program must end by itself without a crash, and a recording that runs must
// be finished and playable. The suite's own display is never touched.
class TestXServerLoss : public QObject
{
    Q_OBJECT

    // An X server and a window manager for one case; the server ends when the
    // case kills it, or here at the latest.
    struct OwnDisplay
    {
        QProcess server;
        QProcess windowManager;
        QString name;
        QString displayFile;

        // Empty when the server and its window manager run, else what went wrong.
        QString start(const QString &folder)
        {
            displayFile = folder + "/displayfd";
            server.setProcessChannelMode(QProcess::MergedChannels);
            // exec: the process QProcess knows is the X server itself.
            server.start("sh", {"-c",
                                "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp +extension RANDR "
                                "+extension GLX -dpi 96 3>\"$0\"",
                                displayFile});
            if (!server.waitForStarted(10000))
                return "Xvfb did not start";
            QByteArray number;
            const bool announced = testenv::waitUntil([&] {
                QFile f(displayFile);
                // The number and a line end, written at once once the server listens (:0 too).
                const QByteArray line = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                number = line.endsWith('\n') ? line.trimmed() : QByteArray();
                return !number.isEmpty() || server.state() == QProcess::NotRunning;
            }, 30000);
            if (!announced || number.isEmpty())
                return "Xvfb gave no display: " + QString::fromLocal8Bit(server.readAll());
            name = ":" + QString::fromLatin1(number);
            windowManager.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
            windowManager.start("openbox", {"--sm-disable"});
            if (!windowManager.waitForStarted(10000))
                return "openbox did not start";
            if (!testenv::waitUntil([&] { return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window"); },
                                    30000))
                return "openbox did not take " + name;
            return {};
        }

        QProcessEnvironment environment(QProcessEnvironment env) const
        {
            env.insert("DISPLAY", name);
            return env;
        }

        QString run(const QString &program, const QStringList &arguments) const
        {
            QProcess process;
            process.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
            process.start(program, arguments);
            if (!process.waitForFinished(10000) || process.exitCode() != 0)
                return {};
            return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        }

        ~OwnDisplay()
        {
            for (QProcess *p : {&windowManager, &server}) {
                if (p->state() != QProcess::NotRunning) {
                    p->kill();
                    p->waitForFinished(10000);
                }
            }
        }
    };


private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(QFileInfo::exists(testenv::norvelExecutable()));
    }

    void displayGoes_data()
    {
        QTest::addColumn<QString>("format"); // empty: idle
        QTest::addColumn<int>("signal");     // what ends the X server
        QTest::newRow("MP4 recording, server killed") << "MP4" << SIGKILL;
        QTest::newRow("FLV recording, server ended") << "FLV" << SIGTERM;
        QTest::newRow("GIF recording, server killed") << "GIF" << SIGKILL; // converted after the stop
        QTest::newRow("AAC recording, server killed") << "AAC" << SIGKILL; // sound only: the toolbar shows
        QTest::newRow("idle, server killed") << QString() << SIGKILL;
    }

    void displayGoes()
    {
        QFETCH(QString, format);
        QFETCH(int, signal);
        testenv::PrivateHome home;
        OwnDisplay display;
        const QString notStarted = display.start(home.path());
        QVERIFY2(notStarted.isEmpty(), qPrintable(notStarted));
        const QString folder = home.path() + "/home/Videos/Norvel";
        {
            QSettings store(home.settingsFile(), QSettings::IniFormat);
            store.setValue(settings::key::firstRun, false);
            store.setValue(settings::key::recordFormat, format.isEmpty() ? QString("MP4") : format);
            store.setValue(settings::key::recordSaveLocation, folder);
            store.setValue(settings::key::screenSwitch, format != "AAC");
            store.setValue(settings::key::speakerSwitch, true);
            store.setValue(settings::key::micSwitch, false);
        }

        testenv::Program norvel(display.environment(home.environment()));
        QProcess &program = norvel.process();
        const QString &output = norvel.output();
        const auto said = [&](const QString &text) { return norvel.said(text); };
        QVERIFY2(norvel.waitForEngine(60000), qPrintable(output));
        QString window;
        QVERIFY(testenv::waitUntil([&] {
            window = display.run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.processId())})
                         .section('\n', 0, 0);
            return !window.isEmpty();
        }, 10000));
        QTest::qWait(500); // the switches' restore has run

        if (!format.isEmpty()) {
            const QString shell = display.run("xdotool", {"getwindowgeometry", "--shell", window});
            const int x = shell.section("X=", 1).section('\n', 0, 0).toInt();
            const int y = shell.section("Y=", 1).section('\n', 0, 0).toInt();
            display.run("xdotool", {"mousemove", QString::number(x + 560), QString::number(y + 240), "click", "1"});
            QVERIFY2(testenv::waitUntil([&] { return said("Recording status: 0"); }, 20000), qPrintable(output));
        }
        QTest::qWait(kSecondsBeforeLoss * 1000);
        ::kill(pid_t(display.server.processId()), signal);
        QVERIFY(display.server.waitForFinished(10000));

        QVERIFY2(program.waitForFinished(90000), qPrintable(output));
        said(QString());
        const QStringList dumps = QDir(home.logFolder()).entryList({"crash_*.dmp"}, QDir::Files);
        if (!dumps.isEmpty()) {
            QFile dump(home.logFolder() + "/" + dumps.first());
            dump.open(QIODevice::ReadOnly);
            QFAIL(qPrintable("a crash dump was written:\n" + QString::fromUtf8(dump.read(1500)) + "\n" + output.right(3000)));
        }
        QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(output.contains("The connection to the display was lost"), qPrintable(output));
        if (format.isEmpty())
            return;

        // Finished at the loss, as at a stop: nothing left for the next start to repair.
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder + "/" + files.first();
        QVERIFY2(file.endsWith("." + format.toLower()), qPrintable(file));
        QVERIFY(QDir(home.dataFolder() + "/unfinished").entryList(QDir::Files).isEmpty());
        QCOMPARE(home.libraryFiles(), QStringList{file});
        const MediaInfo info = probe(file);
        QVERIFY2(info.ok && info.hasVideo == (format != "AAC"), qPrintable(file));
        qInfo("%s: %.2f s kept of %d s before the loss", qPrintable(format), info.duration, kSecondsBeforeLoss);
        QVERIFY2(info.duration >= kSecondsBeforeLoss - 2, qPrintable(QString::number(info.duration)));
    }

private:
    static constexpr int kSecondsBeforeLoss = 8;
};

NORVEL_TEST_MAIN(TestXServerLoss, QCoreApplication)
#include "tst_xserverloss.moc"
