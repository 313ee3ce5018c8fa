#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "support/testenv.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>

using namespace recordingtest;

// A computer without any microphone: the sound server's only input source is
// taken away before the engine lists the devices.
class TestRecordingNoMic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(pactl({"unload-module", "module-sine-source"}));
    }

    void switchingTheMicrophoneOnWarns()
    {
        settings::openSettings()->setValue(settings::key::firstRun, false);
        SCMainWindow window;
        window.show();
        window.initializeObs();
        auto *mic = window.findChild<SCSwitchWidget *>("micSwitch");
        QVERIFY(mic && !mic->isChecked());

        MessageBoxAnswer answer;
        mic->setChecked(true);
        QTRY_VERIFY(answer.seen());
        QCOMPARE(answer.shownText(), QString("No microphone device found!"));
        QVERIFY(!mic->isChecked());
        QCOMPARE(settings::openSettings()->value(settings::key::micSwitch).toBool(), false);
    }

    void cleanupTestCase()
    {
        pactl({"load-module", "module-sine-source", "source_name=norvel_sine", "rate=48000", "frequency=440"});
    }
};

NORVEL_TEST_MAIN(TestRecordingNoMic, QApplication)
#include "tst_recordingnomic.moc"
