#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"
#include "engine/recovery.h"

#include "app/sctranslator.h"
#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/sccountdownwidget.h"
#include "recording/scfullscreentoolbar.h"
#include "support/mp4boxes.h"
#include "support/testenv.h"
#include "tools/drawwindow.h"
#include "widgets/scswitchwidget.h"
#include "widgets/volumecontrol.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

using namespace recordingtest;

// Answers every message box while it lives and keeps their texts.
class BoxAnswerer
{
public:
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                    QString text = box->text() + "\n" + box->informativeText();
                    texts << text.remove(QChar(0x200B));
                    QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
                    if (button)
                        button->click();
                }
        });
        timer.start(20);
    }
    QStringList texts;

private:
    QTimer timer;
};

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
    QStringList recordings(const QString &in = QString()) const
    {
        return QDir(in.isEmpty() ? folder : in).entryList(QDir::Files, QDir::Time | QDir::Reversed);
    }
    // The library's file paths as saved, newest first.
    static QStringList libraryPaths()
    {
        QFile file(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/file_data.json");
        QStringList paths;
        if (file.open(QIODevice::ReadOnly))
            for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
                paths << entry.toObject().value("filepath").toString();
        return paths;
    }

    // Starts from the start control (the countdown runs inside), records for
    // ms and stops from the toolbar; returns the file that appeared.
    QString recordFromStartControl(int ms, const QString &in = QString(), QStringList *countdownTexts = nullptr,
                                   QRect *countdownGeometry = nullptr, bool *minimisedDuringCountdown = nullptr)
    {
        const QStringList before = recordings(in);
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
        QStringList now = recordings(in);
        for (const QString &name : before)
            now.removeOne(name);
        return now.isEmpty() ? QString() : (in.isEmpty() ? folder : in) + "/" + now.last();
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
        const QString file = recordFromStartControl(3000, QString(), &texts, &countdown, &minimised);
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
        // Written in fragments while recording, an ordinary MP4 once stopped;
        // nothing is left for the next start to repair.
        QFile mp4(file);
        QVERIFY(mp4.open(QIODevice::ReadOnly));
        const QByteArray bytes = mp4.readAll();
        QVERIFY2(mp4boxes::isOrdinary(bytes), qPrintable(mp4boxes::topLevel(bytes).join(' ')));
        QVERIFY(!QFileInfo::exists(file + ".finishing"));
        QVERIFY(QDir(recovery::journalFolder()).entryList(QDir::Files).isEmpty());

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
        // Written in fragments while recording, an ordinary MP4 once stopped;
        // nothing is left for the next start to repair.
        QFile mp4(file);
        QVERIFY(mp4.open(QIODevice::ReadOnly));
        const QByteArray bytes = mp4.readAll();
        QVERIFY2(mp4boxes::isOrdinary(bytes), qPrintable(mp4boxes::topLevel(bytes).join(' ')));
        QVERIFY(!QFileInfo::exists(file + ".finishing"));
        QVERIFY(QDir(recovery::journalFolder()).entryList(QDir::Files).isEmpty());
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
        auto *recordButton = window->toolbar()->findChild<QPushButton *>("recordButton");
        QTest::mouseClick(recordButton, Qt::LeftButton);
        QVERIFY(window->isRecordingActive()); // still finishing the file
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY2(clock.elapsed() < 1000, "a countdown ran while the last recording was being finished");

        // From the stop on: no clock, the file being saved with its progress,
        // and no button that starts another recording.
        auto *time = window->toolbar()->findChild<QLabel *>("timerLabel");
        QStringList shown;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (window->isRecordingActive() && (shown.isEmpty() || shown.last() != time->text()))
                shown << time->text();
        });
        sampler.start(20);
        QVERIFY(!recordButton->isEnabled());
        QVERIFY(child<QLabel>("recordingLabel")->text().startsWith("Saving"));
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 60000));
        sampler.stop();
        QVERIFY2(!shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [](const QString &t) { return t.startsWith("Saving"); }),
                 qPrintable(shown.join(", ")));
        QVERIFY2(std::any_of(shown.cbegin(), shown.cend(), [](const QString &t) { return t.contains(QRegularExpression("[1-9][0-9]?%")); }),
                 qPrintable(shown.join(", ")));
        QVERIFY(recordButton->isEnabled());
        QCOMPARE(time->text(), QString("00:00:00"));
        QVERIFY(!window->engine()->isRecording());
        QCOMPARE(recordings().size(), before.size() + 1);
        format->setCurrentIndex(options::MP4);
    }

    // Paused from the toolbar, resumed by the pause hotkey (a real key press),
    // paused again and stopped while paused: the clock stands while paused and
    // says so, and the file holds only the time recorded.
    void pauseResumeAndStopWhilePaused()
    {
        settings::openSettings()->setValue(settings::key::pauseHotkey, "F8");
        window->setupHotkeys();
        auto cleanup = qScopeGuard([this] {
            settings::openSettings()->remove(settings::key::pauseHotkey);
            window->setupHotkeys();
        });
        const QStringList before = recordings();
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 5000));
        QElapsedTimer recorded;
        recorded.start();
        auto *pause = window->toolbar()->findChild<QPushButton *>("pauseButton");
        auto *time = window->toolbar()->findChild<QLabel *>("timerLabel");
        QVERIFY(pause && pause->isVisible());
        QTest::qWait(2200);

        QTest::mouseClick(pause, Qt::LeftButton);
        qint64 kept = recorded.elapsed();
        QVERIFY(window->isRecordingPaused());
        QVERIFY(window->engine()->isRecordingPaused());
        QVERIFY2(time->text().endsWith("Paused"), qPrintable(time->text()));
        const QString stood = time->text();
        QCOMPARE(stood, QString("00:00:02  Paused"));
        QTest::qWait(2500);
        QCOMPARE(time->text(), stood); // the clock stands

        testenv::run("xdotool", {"key", "F8"});
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingPaused(); }, 3000));
        recorded.restart();
        QVERIFY(!window->engine()->isRecordingPaused());
        QVERIFY(!time->text().contains("Paused"));
        QTRY_COMPARE_WITH_TIMEOUT(time->text(), QString("00:00:03"), 2500); // and goes on from there
        QTest::qWait(800);

        testenv::run("xdotool", {"key", "F8"});
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingPaused(); }, 3000));
        kept += recorded.elapsed();
        QTest::qWait(1500);
        QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000));
        QVERIFY(!window->isRecordingPaused());
        QVERIFY(!pause->isVisible());
        QCOMPARE(time->text(), QString("00:00:00"));

        QStringList now = recordings();
        for (const QString &name : before)
            now.removeOne(name);
        QCOMPARE(now.size(), 1);
        const MediaInfo info = probe(folder + "/" + now.first());
        QVERIFY(info.ok && info.hasVideo && info.hasAudio);
        QVERIFY2(qAbs(info.duration - kept / 1000.0) < 0.6,
                 qPrintable(QStringLiteral("%1 s long, %2 s recorded").arg(info.duration).arg(kept / 1000.0)));
        QVERIFY(QDir(recovery::journalFolder()).entryList(QDir::Files).isEmpty());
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

        name->clear();
    }

    // What the program can find out before the countdown, it says at once: no
    // countdown, no file, no library entry, the window never minimised.
    void refusalsComeBeforeTheCountdown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("message");
        const QString blocker = QDir::homePath() + "/not-a-folder";
        QFile(blocker).open(QIODevice::WriteOnly);
        QTest::newRow("path separator") << "../escape" << folder << "cannot be used";
        QTest::newRow("folder cannot be made") << "" << blocker + "/Norvel" << "cannot be created";
        QTest::newRow("name too long") << QString(300, 'n') << folder << "File name too long";
    }

    void refusalsComeBeforeTheCountdown()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(QString, message);
        child<QLineEdit>("filenameEdit")->setText(name);
        auto *saveLocation = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = saveLocation->text();
        saveLocation->setText(location);
        const QStringList before = recordings();
        const QStringList entries = libraryPaths();
        bool countdownSeen = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                countdownSeen |= qobject_cast<SCCountdownWidget *>(widget) && widget->isVisible();
        });
        sampler.start(20);

        MessageBoxAnswer answer;
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QTRY_VERIFY(answer.seen());
        sampler.stop();
        qInfo("%s: message %lld ms after the click, %d px wide", QTest::currentDataTag(), answer.shownAfterMs(),
              answer.shownWidth());
        QVERIFY2(answer.shownText().contains(message), qPrintable(answer.shownText()));
        QVERIFY2(answer.shownAfterMs() < 1000, qPrintable(QString::number(answer.shownAfterMs())));
        QVERIFY(answer.shownWidth() <= 640);
        QVERIFY(!countdownSeen);
        QVERIFY(!window->isMinimized());
        QVERIFY(!window->isRecordingActive() && !window->engine()->isRecording());
        QCOMPARE(recordings(), before);
        QCOMPARE(libraryPaths(), entries);
        QVERIFY(!QFileInfo::exists(QDir::homePath() + "/Videos/escape.mp4"));
        saveLocation->setText(saved);
        child<QLineEdit>("filenameEdit")->clear();
    }

    void missingParentsOfTheFolderAreMade()
    {
        auto *location = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = location->text();
        const QString nested = QDir::homePath() + "/missing/parent/Norvel";
        location->setText(nested);
        const QString file = recordFromStartControl(800, nested);
        location->setText(saved);
        QVERIFY2(file.startsWith(nested + "/"), qPrintable(file));
        QVERIFY(probe(file).ok);
        QCOMPARE(libraryPaths().value(0), file);
    }

    // The engine ends the recording with an error (a full disk): reported, and a
    // row in the library only for a part that plays.
    void failedRecordingIsReportedAndNotEntered()
    {
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root; run the suite as root to cover a failed recording");
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        // Room for the file's start, not for its first key frame of the whole screen.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()}) != 0)
            QSKIP("this machine does not allow mounting a tmpfs here");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {mountPoint.path()}); });

        auto *location = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = location->text();
        location->setText(mountPoint.path());
        const QStringList entries = libraryPaths();
        QTest::qWait(200); // the last test's recording still opens the Files page
        child<QPushButton>("recordingTab")->click();
        QVERIFY(!child<QPushButton>("fileTab")->isChecked());
        MessageBoxAnswer answer(60000);
        QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answer.seen(), 50000);
        location->setText(saved);
        QVERIFY2(answer.shownText().contains("disk is full"), qPrintable(answer.shownText()));
        QTRY_VERIFY(!window->isRecordingActive());
        QVERIFY(!window->isMinimized());
        // In the library only when some of it plays, and then the message says where.
        const bool kept = answer.shownText().contains("were kept in");
        QCOMPARE(libraryPaths().size(), entries.size() + (kept ? 1 : 0));
        QTest::qWait(100);
        QVERIFY(!child<QPushButton>("fileTab")->isChecked()); // no Files page for a failed recording
    }

    // The save folder (and its parent) removed while the engine writes into it:
    // the folder is made again at the stop and the recording saved there, in
    // every format, whole, with its library entry, and without a word.
    void aRemovedSaveFolderKeepsTheRecording_data()
    {
        QTest::addColumn<int>("format");
        for (int format = options::MP4; format <= options::FLAC; ++format)
            QTest::newRow(qPrintable(options::recordFormatName(format))) << format;
    }

    void aRemovedSaveFolderKeepsTheRecording()
    {
        QFETCH(int, format);
        auto *formats = child<QComboBox>("recordFormatComboBox");
        auto *location = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = location->text();
        const QString parent = QDir::homePath() + "/removed";
        const QString removed = parent + "/Norvel";
        const auto restore = qScopeGuard([&] {
            location->setText(saved);
            formats->setCurrentIndex(options::MP4);
        });
        formats->setCurrentIndex(format);
        location->setText(removed);
        bool removedWhileRecording = false;
        const auto c = connect(window->engine(), &ObsWrapper::recordStatusChanged, this, [&](int status) {
            if (status == 0)
                QTimer::singleShot(1000, this, [&] {
                    removedWhileRecording = window->engine()->isRecording() && QDir(parent).removeRecursively();
                });
        });
        BoxAnswerer boxes;
        const QString file = recordFromStartControl(2500, removed);
        disconnect(c);
        QVERIFY(removedWhileRecording);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join("; ")));
        QCOMPARE(QDir(removed).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()}); // nothing beside it
        QVERIFY(file.endsWith("." + options::recordFormatName(format).toLower()));
        const MediaInfo info = probe(file);
        QVERIFY(info.ok);
        QVERIFY(options::isAudioOnlyFormat(format) ? info.hasAudio : info.hasVideo);
        QVERIFY2(info.duration > 1.5, qPrintable(QString::number(info.duration)));
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QCOMPARE(QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed(), QString());
        QCOMPARE(libraryPaths().value(0), file);
        QVERIFY(QDir(recovery::journalFolder()).entryList(QDir::Files).isEmpty());
    }

    // Where the folder cannot be made again (a file has taken its parent's
    // name), the user is told that the recording is lost; no library entry.
    void aRemovedSaveFolderThatCannotBeMadeAgainIsTold()
    {
        auto *location = child<QLineEdit>("saveLocationLineEdit");
        const QString saved = location->text();
        const QString parent = QDir::homePath() + "/taken";
        const QString removed = parent + "/Norvel";
        const auto restore = qScopeGuard([&] {
            location->setText(saved);
            QFile::remove(parent);
        });
        location->setText(removed);
        const QStringList entries = libraryPaths();
        QTest::qWait(200); // the last test's recording still opens the Files page
        child<QPushButton>("recordingTab")->click();
        bool taken = false;
        const auto c = connect(window->engine(), &ObsWrapper::recordStatusChanged, this, [&](int status) {
            if (status != 0)
                return;
            QTimer::singleShot(1000, this, [&] {
                QFile blocker(parent);
                taken = QDir(parent).removeRecursively() && blocker.open(QIODevice::WriteOnly);
            });
        });
        BoxAnswerer boxes;
        recordFromStartControl(2000, QDir::homePath());
        disconnect(c);
        QVERIFY(taken);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.first().contains("its file was removed or moved while it was being recorded"),
                 qPrintable(boxes.texts.first()));
        QVERIFY2(boxes.texts.first().contains(QDir::toNativeSeparators(removed)), qPrintable(boxes.texts.first()));
        QCOMPARE(libraryPaths(), entries);
        QVERIFY(QDir(recovery::journalFolder()).entryList(QDir::Files).isEmpty());
        QTest::qWait(100);
        QVERIFY(!child<QPushButton>("fileTab")->isChecked()); // no Files page for a lost recording
    }

    // The program's data folder cannot be written: recordings run without their
    // note and their library entry, and the user is told once, at the start,
    // and again only after it was fine in between.
    void anUnwritableDataFolderIsToldOnce()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QDir().mkpath(data + "/unfinished"));
        auto lock = [&](bool locked) {
            if (geteuid() == 0) // root writes anywhere: a read-only mount of the folder over itself
                return locked ? QProcess::execute("mount", {"--bind", data, data}) == 0
                        && QProcess::execute("mount", {"-o", "remount,bind,ro", data}) == 0
                              : QProcess::execute("umount", {data}) == 0;
            const auto mode = locked ? QFile::ReadOwner | QFile::ExeOwner
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            return QFile::setPermissions(data + "/unfinished", mode) && QFile::setPermissions(data, mode);
        };
        bool locked = false;
        const auto unlock = qScopeGuard([&] {
            if (locked)
                lock(false);
        });
        // Locked, twice; writable; locked again; writable, which saves the
        // library with the entries it could not save before.
        QList<int> told;
        for (bool state : {true, true, false, true, false}) {
            if (state != locked) {
                QVERIFY(lock(state));
                locked = state;
            }
            BoxAnswerer boxes;
            const QString file = recordFromStartControl(800);
            QVERIFY(!file.isEmpty());
            QVERIFY(probe(file).ok);
            told << int(boxes.texts.size());
            if (!boxes.texts.isEmpty()) {
                const QString text = boxes.texts.first();
                QVERIFY2(text.contains("not protected against a crash") && text.contains("not be listed under Files")
                             && text.contains(QDir::toNativeSeparators(data)),
                         qPrintable(text));
            }
            QCOMPARE(libraryPaths().value(0) == file, !locked);
        }
        QCOMPARE(told, (QList<int>{1, 0, 0, 1, 0}));
    }

    // The toolbar's button and the start control while the count runs: one recording.
    void secondStartDuringTheCountdownIsIgnored()
    {
        const QStringList before = recordings();
        const QStringList entries = libraryPaths();
        int countdowns = 0;
        QTimer::singleShot(1000, this, [&] {
            QTest::mouseClick(window->toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
            QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
            for (QWidget *widget : QApplication::topLevelWidgets())
                countdowns += qobject_cast<SCCountdownWidget *>(widget) && widget->isVisible();
        });
        const QString file = recordFromStartControl(1000);
        QCOMPARE(countdowns, 1);
        QVERIFY(!file.isEmpty());
        QTest::qWait(500);
        QVERIFY(!window->isRecordingActive());
        QCOMPARE(recordings().size(), before.size() + 1);
        QCOMPARE(libraryPaths().size(), entries.size() + 1);
        QCOMPARE(libraryPaths().value(0), file);
        const MediaInfo info = probe(file); // a recording, not the 0-second file of a second start
        QVERIFY2(info.hasVideo && info.duration > 0.1, qPrintable(QString::number(info.duration)));
        // Idle again: the toolbar's button shows no recording.
        QVERIFY(!window->toolbar()->findChild<QPushButton *>("recordButton")->isChecked());
    }

    // The main window stays minimised while recording: whatever chose the mode,
    // something on screen must offer the stop.
    void everyModeHasAVisibleStop_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("region tile") << "selectRegionWidget";
        QTest::newRow("window tile") << "selectWindowWidget";
        QTest::newRow("ratio preset") << "16:9";
        QTest::newRow("full screen tile") << "fullScreenWidget";
    }

    void everyModeHasAVisibleStop()
    {
        QFETCH(QString, choice);
        child<QPushButton>("recordingTab")->click();
        if (choice.contains(':'))
            child<QComboBox>("ratioComboBox")->setCurrentText(choice);
        else
            QTest::mouseClick(child<QWidget>(qPrintable(choice)), Qt::LeftButton);
        bool stopShown = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            // The toolbar, or the frame of a region, window or preset recording with its stop.
            SCFullscreenToolbar *bar = window->toolbar();
            const bool toolbarStop = bar && bar->isVisible() && bar->isShown()
                && bar->findChild<QPushButton *>("recordButton")->toolTip() == "Stop Recording";
            const bool frameStop = window->frame() && window->frame()->isVisible();
            stopShown |= window->isRecordingActive() && (toolbarStop || frameStop);
        });
        sampler.start(50);
        const QString file = recordFromStartControl(1000); // stops from the toolbar
        QVERIFY(stopShown);
        QVERIFY(!file.isEmpty());
        child<QComboBox>("ratioComboBox")->setCurrentIndex(0);
        QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
    }

    // The toolbar belongs to the Recording page: its record button must not
    // start a recording from the Screenshot page.
    void screenshotPageHidesTheToolbar()
    {
        QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
        SCFullscreenToolbar *bar = window->toolbar();
        QTRY_VERIFY(bar->isVisible());
        child<QPushButton>("screenshotTab")->click();
        QTRY_VERIFY(!bar->isVisible());
        child<QPushButton>("fileTab")->click();
        QTest::qWait(300);
        QVERIFY(!bar->isVisible());
        child<QPushButton>("recordingTab")->click();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(child<QLineEdit>("widthLineEdit")->text(), QString("1920"));
    }

    // Restarted with an audio format stored, the screen switch is off already:
    // the restore must still leave the switch and the mode in step, so that a
    // video format turns the screen on again and the recording shows its stop.
    void restartWithAnAudioFormat()
    {
        child<QComboBox>("recordFormatComboBox")->setCurrentIndex(options::MP3);
        QCOMPARE(settings::openSettings()->value(settings::key::screenSwitch).toBool(), false);
        window.reset();
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->initializeObs();
        QCOMPARE(switchNamed("screenSwitch")->isChecked(), false);
        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), QString("MP3"));

        child<QComboBox>("recordFormatComboBox")->setCurrentIndex(options::MP4);
        QVERIFY(switchNamed("screenSwitch")->isChecked());
        QTRY_VERIFY(window->toolbar() && window->toolbar()->isVisible());
        const QString file = recordFromStartControl(1000);
        QVERIFY(file.endsWith(".mp4"));
        QVERIFY(probe(file).hasVideo);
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
