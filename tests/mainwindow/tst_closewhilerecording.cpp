#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "support/program.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>

using namespace recordingtest;

namespace {
const QStringList kFormats{"MP4", "AVI", "FLV", "GIF", "MP3", "AAC", "FLAC"};
}

// The real program closed by the window manager (what `wmctrl -c` and a
// taskbar's close send) while it records or counts down. It must end cleanly:
// exit code 0, no crash dump, and the recording complete and in the library;
// closed during the count, no file and no entry. NORVEL_CLOSE_COUNT sets how
// many closes (bench/close-while-recording.sh runs 30).
class TestCloseWhileRecording : public QObject
{
    Q_OBJECT

    QPoint startControl; // centre of the start control, from the window's top-left

    static QString windowOf(qint64 pid)
    {
        const QStringList ids = testenv::run("xdotool", {"search", "--pid", QString::number(pid), "--name", "^MainWindow$"})
                                    .split('\n', Qt::SkipEmptyParts);
        return ids.value(0);
    }


private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        // Where the start control sits in the fixed-size window.
        SCMainWindow window;
        auto *control = window.findChild<QWidget *>("recordingControlWidget");
        QVERIFY(control);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        startControl = control->mapTo(&window, control->rect().center());
    }

    void closes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("duringCountdown");
        const int count = qEnvironmentVariableIsSet("NORVEL_CLOSE_COUNT") ? qEnvironmentVariableIntValue("NORVEL_CLOSE_COUNT")
                                                                          : kFormats.size() + 1;
        for (int i = 0; i < count; ++i) {
            // Every eighth close comes during the countdown.
            const bool countdown = i % (kFormats.size() + 1) == kFormats.size();
            const QString format = kFormats.at(i % kFormats.size());
            QTest::addRow("%d %s%s", i + 1, qPrintable(format), countdown ? " countdown" : "") << format << countdown;
        }
    }

    void closes()
    {
        QFETCH(QString, format);
        QFETCH(bool, duringCountdown);
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        {
            QSettings store(home.settingsFile(), QSettings::IniFormat);
            const bool audio = options::isAudioOnlyFormat(options::recordFormatIndex(format));
            store.setValue(settings::key::firstRun, false);
            store.setValue(settings::key::recordFormat, format);
            store.setValue(settings::key::recordSaveLocation, folder);
            store.setValue(settings::key::screenSwitch, !audio);
            store.setValue(settings::key::micSwitch, false);
        }

        testenv::Program norvel(home.environment());
        QProcess &program = norvel.process();
        const QString &output = norvel.output();
        const auto said = [&](const QString &text) { return norvel.said(text); };
        QVERIFY2(norvel.waitForEngine(30000), qPrintable(output));
        QString window;
        QVERIFY(testenv::waitUntil([&] { return !(window = windowOf(program.processId())).isEmpty(); }, 10000));
        QTest::qWait(300); // the switches' restore has run

        // A click on the start control, as a user gives it.
        const QStringList geometry = testenv::run("xdotool", {"getwindowgeometry", "--shell", window}).split('\n');
        QPoint origin;
        for (const QString &line : geometry) {
            if (line.startsWith("X="))
                origin.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                origin.setY(line.mid(2).toInt());
        }
        const QPoint click = origin + startControl;
        testenv::run("xdotool", {"mousemove", QString::number(click.x()), QString::number(click.y()), "click", "1"});
        // Away again: a pointer left there would hover the next test's window.
        testenv::run("xdotool", {"mousemove", "1910", "1070"});

        if (duringCountdown) {
            QVERIFY2(testenv::waitUntil([&] { return said("Countdown") || said("Recording status"); }, 1500) == false,
                     qPrintable(output));
        } else {
            QVERIFY2(testenv::waitUntil([&] { return said("Recording status: 0"); }, 10000), qPrintable(output));
            QTest::qWait(1500);
        }
        QElapsedTimer closing;
        closing.start();
        testenv::run("wmctrl", {"-i", "-c", window});

        QVERIFY2(program.waitForFinished(90000), qPrintable(output));
        said(QString());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        qInfo("%s: closed in %lld ms", qPrintable(format), closing.elapsed());
        QCOMPARE(QDir(home.logFolder()).entryList({"crash_*.dmp"}, QDir::Files), QStringList());

        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (duringCountdown) {
            QCOMPARE(files, QStringList());
            QCOMPARE(home.libraryFiles(), QStringList());
            QVERIFY2(!output.contains("Recording status"), qPrintable(output));
            return;
        }
        QCOMPARE(files.size(), 1);
        const QString file = folder + "/" + files.first();
        QVERIFY2(file.endsWith("." + format.toLower()), qPrintable(file));
        const MediaInfo info = probe(file);
        QVERIFY2(info.ok, qPrintable(file));
        // Complete: it opens and plays (a busy machine's engine may have lagged).
        QVERIFY2(info.duration > 0.1, qPrintable(QString::number(info.duration)));
        QCOMPARE(home.libraryFiles(), QStringList{file});
    }
};

NORVEL_TEST_MAIN(TestCloseWhileRecording, QApplication)
#include "tst_closewhilerecording.moc"
