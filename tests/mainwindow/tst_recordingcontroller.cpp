#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/sctranslator.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"
#include "support/testenv.h"
#include "widgets/scswitchwidget.h"
#include "widgets/volumecontrol.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace recordingtest;

// The main window with the real engine, driven as a user drives it: one window
// (and so one engine) for the whole process.
class TestRecordingController : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;
    QString folder;

    template<typename T>
    T *child(const char *name) const
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    SCSwitchWidget *switchNamed(const char *name) const { return child<SCSwitchWidget>(name); }
    QStringList recordings() const { return QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed); }

    // Starts from the start control (the countdown runs inside), records for
    // ms and stops from the toolbar; returns the file that appeared.
    QString recordFromStartControl(int ms, QStringList *countdownTexts = nullptr, QRect *countdownGeometry = nullptr,
                                   bool *minimisedDuringCountdown = nullptr)
    {
        const QStringList before = recordings();
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *countdown = qobject_cast<SCCountdownWidget *>(widget);
                if (!countdown || !countdown->isVisible())
                    continue;
                if (countdownTexts && (countdownTexts->isEmpty() || countdownTexts->last() != countdown->countText()))
                    *countdownTexts << countdown->countText();
                if (countdownGeometry)
                    *countdownGeometry = countdown->geometry();
                if (minimisedDuringCountdown)
                    *minimisedDuringCountdown = window->isMinimized();
            }
        });
        sampler.start(40);
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton); // the countdown runs in here
        sampler.stop();
        if (!QTest::qWaitFor([&] { return window->isRecordingActive(); }, 5000))
            return QString();
        QTest::qWait(ms);
        auto *stop = window->toolbar()->findChild<QPushButton *>("recordButton");
        QTest::mouseClick(stop, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000))
            return QString();
        QStringList now = recordings();
        for (const QString &name : before)
            now.removeOne(name);
        return now.isEmpty() ? QString() : folder + "/" + now.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        folder = QDir::homePath() + "/Videos/Norvel";
        {
            auto store = settings::openSettings();
            store->setValue(settings::key::firstRun, false);
            store->setValue(settings::key::showHighlight, false);
            store->setValue(settings::key::mouseSwitch, true);
            store->setValue(settings::key::micSwitch, false);
        }
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Before the engine runs the mouse switch shows the highlight option ...
        QCOMPARE(switchNamed("mouseSwitch")->isChecked(), false);
        window->initializeObs();
        QVERIFY(window->engine()->isRecording() == false);
        // ... and the stored switch once it does.
        QCOMPARE(switchNamed("mouseSwitch")->isChecked(), true);
        QCOMPARE(switchNamed("screenSwitch")->isChecked(), true);
        QCOMPARE(switchNamed("speakerSwitch")->isChecked(), true);
        QCOMPARE(switchNamed("micSwitch")->isChecked(), false);
        // The microphone switch is off: nothing on the microphone channel.
        OBSSourceAutoRelease mic = obs_get_output_source(2);
        QVERIFY(!mic);
    }

    void fullScreenArea()
    {
        QCOMPARE(child<QLineEdit>("widthLineEdit")->text(), QString("1920"));
        QCOMPARE(child<QLineEdit>("heightLineEdit")->text(), QString("1080"));
        // Area (0,0)-(1919,1079): the right and bottom crops take the last pixel as one past it.
        QCOMPARE(engineCrop(window->engine()), (QList<long long>{0, 1, 0, 1}));
        QCOMPARE(engineVideoSize(window->engine()), QSize(1920, 1080));
    }

    void recordsTheScreenWithSound()
    {
        Tone tone;
        QVERIFY(tone.isPlaying());
        QStringList texts;
        QRect countdown;
        bool minimised = false;
        QTimer meterCheck;
        int maxLit = 0;
        connect(&meterCheck, &QTimer::timeout, this,
                [&] { maxLit = qMax(maxLit, litSegments(child<VolumeControl>("speakerMeter"))); });
        meterCheck.start(100);
        const QDateTime started = QDateTime::currentDateTime();
        const QString file = recordFromStartControl(3000, &texts, &countdown, &minimised);
        meterCheck.stop();

        QCOMPARE(texts, (QStringList{"3", "2", "1"}));
        QVERIFY(minimised);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred on the area (0,0)-(1919,1079): 959 - 200 / 2, 539 - 240 / 2.
        QCOMPARE(countdown.topLeft(), QPoint(screen.right() / 2 - 100, screen.bottom() / 2 - 120));
        QVERIFY2(maxLit >= 3, qPrintable(QString::number(maxLit)));

        QVERIFY(!file.isEmpty());
        QVERIFY(!window->isMinimized()); // restored when the recording ended
        // Named after the moment the countdown ended.
        QVERIFY2(QRegularExpression(R"(^Recording_\d{4}_\d\d_\d\d_\d\d-\d\d-\d\d\.mp4$)").match(QFileInfo(file).fileName()).hasMatch(),
                 qPrintable(file));
        const QDateTime named = QDateTime::fromString(QFileInfo(file).completeBaseName().mid(10), "yyyy_MM_dd_HH-mm-ss");
        QVERIFY(qAbs(named.secsTo(started)) <= 5);

        const MediaInfo info = probe(file);
        QVERIFY(info.ok && info.hasVideo && info.hasAudio);
        QCOMPARE(info.width, 1920);
        QCOMPARE(info.height, 1080);
        QCOMPARE(info.frameRate, QString("30/1"));
        QVERIFY2(info.duration > 2.3 && info.duration < 4.5, qPrintable(QString::number(info.duration)));
        const double volume = meanVolume(file);
        QVERIFY2(volume > -40, qPrintable(QString::number(volume)));

        // The library has it, and the Files page shows it.
        QTRY_VERIFY(child<QPushButton>("fileTab")->isChecked());
    }

    void speakerOffRecordsSilence()
    {
        switchNamed("speakerSwitch")->setChecked(false);
        QCOMPARE(settings::openSettings()->value(settings::key::speakerSwitch).toBool(), false);
        Tone tone;
        const QString file = recordFromStartControl(2000);
        QVERIFY(!file.isEmpty());
        const double volume = meanVolume(file);
        QVERIFY2(volume < -80, qPrintable(QString::number(volume)));
        QCOMPARE(litSegments(child<VolumeControl>("speakerMeter")), 0);
        switchNamed("speakerSwitch")->setChecked(true);
    }

    void microphoneIsRecorded()
    {
        QVERIFY(pactl({"set-default-source", "norvel_sine"}));
        switchNamed("speakerSwitch")->setChecked(false);
        switchNamed("micSwitch")->setChecked(true);
        QCOMPARE(settings::openSettings()->value(settings::key::micSwitch).toBool(), true);
        const QString file = recordFromStartControl(2000);
        switchNamed("micSwitch")->setChecked(false);
        switchNamed("speakerSwitch")->setChecked(true);
        QVERIFY(pactl({"set-default-source", "norvel_speakers.monitor"}));
        QVERIFY(!file.isEmpty());
        const double volume = meanVolume(file);
        QVERIFY2(volume > -40, qPrintable(QString::number(volume)));
    }

    void audioFormatRecordsSoundOnly()
    {
        auto *format = child<QComboBox>("recordFormatComboBox");
        format->setCurrentIndex(options::FLAC);
        QCOMPARE(switchNamed("screenSwitch")->isChecked(), false);
        auto store = settings::openSettings();
        QCOMPARE(store->value(settings::key::screenSwitch).toBool(), false);
        QCOMPARE(store->value(settings::key::recordFormat).toString(), QString("FLAC"));

        Tone tone;
        const QString file = recordFromStartControl(2000);
        QVERIFY(file.endsWith(".flac"));
        const MediaInfo info = probe(file);
        QVERIFY(info.ok && info.hasAudio && !info.hasVideo);
        QVERIFY(meanVolume(file) > -40);
        QVERIFY(window->toolbar()->isVisible()); // audio recordings are run from the toolbar

        // A language switch keeps the screen off and the audio format.
        window->setTranslator(std::make_shared<SCTranslator>());
        QMetaObject::invokeMethod(window.get(), "onLanguageChanged", Q_ARG(QString, "de_DE"));
        QCOMPARE(format->currentText(), QString("FLAC"));
        QCOMPARE(switchNamed("screenSwitch")->isChecked(), false);
        QMetaObject::invokeMethod(window.get(), "onLanguageChanged", Q_ARG(QString, "en_US"));

        // Turning the screen on brings a video format back.
        switchNamed("screenSwitch")->setChecked(true);
        QCOMPARE(format->currentText(), QString("MP4"));
        QCOMPARE(settings::openSettings()->value(settings::key::recordFormat).toString(), QString("MP4"));
    }

    void startWhileStoppingIsIgnored()
    {
        auto *format = child<QComboBox>("recordFormatComboBox");
        format->setCurrentIndex(options::GIF); // written after the stop: seconds of "stopping"
        const QStringList before = recordings();
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 5000));
        QTest::qWait(1000);
        QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(window->isRecordingActive()); // still finishing the file
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY2(clock.elapsed() < 1000, "a countdown ran while the last recording was being finished");
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 60000));
        QVERIFY(!window->engine()->isRecording());
        QCOMPARE(recordings().size(), before.size() + 1);
        format->setCurrentIndex(options::MP4);
    }

    void customNamesNeverOverwrite()
    {
        auto *name = child<QLineEdit>("filenameEdit");
        name->setText("  take one ");
        const QString first = recordFromStartControl(800);
        const QString second = recordFromStartControl(800);
        QCOMPARE(QFileInfo(first).fileName(), QString("take one.mp4"));
        QCOMPARE(QFileInfo(second).fileName(), QString("take one (2).mp4"));
        QVERIFY(probe(first).ok && probe(second).ok);

        name->setText("../escape");
        MessageBoxAnswer answer;
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QTRY_VERIFY(answer.seen());
        QVERIFY(answer.shownText().contains("cannot be used"));
        QVERIFY(!window->isRecordingActive());
        QVERIFY(!window->engine()->isRecording());
        QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Videos/escape.mp4"));
        QVERIFY(!window->isMinimized());
        name->clear();
    }

    void failedRecordingIsReported()
    {
        auto *location = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = location->text();
        location->setText(QDir::homePath() + "/missing/parent/Norvel");
        MessageBoxAnswer answer(30000);
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen(), 15000);
        QVERIFY2(answer.shownText().contains("failed"), qPrintable(answer.shownText()));
        QTRY_VERIFY(!window->isRecordingActive());
        QVERIFY(!window->isMinimized());
        location->setText(saved);
    }

    void optionsSurviveARestart()
    {
        child<QComboBox>("recordFormatComboBox")->setCurrentIndex(options::AVI);
        switchNamed("mouseSwitch")->setChecked(false);
        auto store = settings::openSettings();
        QCOMPARE(store->value(settings::key::mouseSwitch).toBool(), false);
        QCOMPARE(store->value(settings::key::showHighlight).toBool(), false);
        QCOMPARE(store->value(settings::key::showCursor).toBool(), true);

        window.reset(); // ends the engine too
        window = std::make_unique<SCMainWindow>();
        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), QString("AVI"));
        QCOMPARE(child<QLineEdit>("saveLocationLineEdit")->text(), folder);
        QCOMPARE(switchNamed("mouseSwitch")->isChecked(), false);
        window.reset();
    }

    void cleanupTestCase() { window.reset(); }
};

NORVEL_TEST_MAIN(TestRecordingController, QApplication)
#include "tst_recordingcontroller.moc"
