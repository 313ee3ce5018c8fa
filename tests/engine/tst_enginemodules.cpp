#include "engine/obswrapper.h"
#include "app/sclogger.h"
#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

// Start-up with a module that cannot be loaded in the program's obs-data folder,
// and the installed plugins that are not in it.
class TestEngineModules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aBrokenModuleIsReportedAndStartUpGoesOn()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/session)");
        QTemporaryDir logs;
        const QString logFile = logs.filePath("run.log");
        QVERIFY(SCLogger::instance()->init(logFile));
        testenv::MessageRecorder recorder;
        const QStringList &messages = recorder.messages();

        {
            ObsWrapper obs;
            QVERIFY(obs.initialize(640, 360, 30));
            QVERIFY(messages.contains("Failed to load 1 OBS modules:"));
            QVERIFY(messages.contains("  - Failed module: broken-module"));
            QVERIFY(!messages.contains("All OBS modules loaded successfully"));

            // The program's modules are loaded, installed ones outside its folder are not.
            for (const char *name : {"linux-capture", "linux-pulseaudio", "obs-ffmpeg", "obs-filters", "obs-transitions"})
                QVERIFY2(obs_get_module(name), name);
            for (const char *name : {"obs-x264", "image-source", "frontend-tools", "obs-websocket"})
                QVERIFY2(!obs_get_module(name), name);
            QCOMPARE(obs.createScene(), 0);
        }

        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Failed to load OBS module: broken-module"));
    }
};

NORVEL_TEST_MAIN(TestEngineModules, QApplication)
#include "tst_enginemodules.moc"
