#include "support/mp4boxes.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <sys/ipc.h>
#include <sys/shm.h>

// The program as a process, killed in the middle of a recording and started
// again: what reached the disk must come back as a playable file in the library.
class TestRecordingRecovery : public QObject
{
    Q_OBJECT

    static QString newestLog(const testenv::PrivateHome &home)
    {
        const QStringList logs = QDir(home.logFolder()).entryList({"quillbox_*.log"}, QDir::Files, QDir::Time);
        return logs.isEmpty() ? QString() : home.logFolder() + "/" + logs.first();
    }

    static bool logHas(const testenv::PrivateHome &home, const QString &text, int timeoutMs)
    {
        return testenv::waitUntil([&] {
            QFile f(newestLog(home));
            return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text);
        }, timeoutMs);
    }

    static void writeSettings(const testenv::PrivateHome &home, const QString &format, const QString &folder)
    {
        QDir().mkpath(QFileInfo(home.settingsFile()).path());
        QFile f(home.settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        const bool audio = format == "MP3" || format == "AAC" || format == "FLAC";
        f.write(QStringLiteral("[%General]\nfirstRun=false\nlanguage=en_US\n\n[recording]\nformat=%1\n"
                               "saveLocation=%2\nscreenSwitch=%3\nspeakerSwitch=true\n")
                    .arg(format, folder, audio ? "false" : "true")
                    .toUtf8());
    }

    static std::unique_ptr<QProcess> launch(const testenv::PrivateHome &home)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(home.environment());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(testenv::norvelExecutable(), {});
        process->waitForStarted(10000);
        return process;
    }

    // Starts a recording from the start control as a user would.
    static bool startRecording(const testenv::PrivateHome &home, QProcess &process)
    {
        if (!logHas(home, "OBS initialized successfully", 30000))
            return false;
        QString window;
        testenv::waitUntil([&] {
            window = testenv::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(process.processId())})
                         .section('\n', 0, 0);
            return !window.isEmpty();
        }, 10000);
        QTest::qWait(500);
        const QString shell = testenv::run("xdotool", {"getwindowgeometry", "--shell", window});
        const int x = shell.section("X=", 1).section('\n', 0, 0).toInt();
        const int y = shell.section("Y=", 1).section('\n', 0, 0).toInt();
        testenv::run("xdotool", {"mousemove", QString::number(x + 560), QString::number(y + 240), "click", "1"});
        return logHas(home, "Recording status: 0", 15000);
    }

    static double duration(const QString &file)
    {
        return testenv::run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
            .toDouble();
    }

    // ffmpeg's complaints while decoding the whole file; "failed" when it gives up.
    static QString decodeErrors(const QString &file)
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return "failed: " + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed();
    }


private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(QFileInfo::exists(testenv::norvelExecutable()));
        tone = testenv::run("pactl", {"load-module", "module-sine", "sink=@DEFAULT_SINK@", "frequency=660"});
    }

    void cleanupTestCase()
    {
        if (!tone.isEmpty())
            testenv::run("pactl", {"unload-module", tone});
    }

    void killedRecordingIsRepaired_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"MP4", "AVI", "FLV", "GIF", "MP3", "AAC", "FLAC"})
            QTest::newRow(format) << QString(format);
    }

    void killedRecordingIsRepaired()
    {
        QFETCH(QString, format);
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        writeSettings(home, format, folder);

        auto first = launch(home);
        QVERIFY(startRecording(home, *first));
        QTest::qWait(int(kRecordedSeconds * 1000));
        const qint64 deadPid = first->processId();
        ::kill(pid_t(deadPid), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        const QString journal = home.dataFolder() + "/unfinished";
        QCOMPARE(QDir(journal).entryList(QDir::Files).size(), 1);
        QVERIFY(unusedSegmentsOf(deadPid) > 0); // the capture's buffer, left behind

        auto second = launch(home);
        QVERIFY(logHas(home, "Recovery finished", 120000));
        // Only the single-instance block of the dead run is left, and that one is in use again.
        QCOMPARE(unusedSegmentsOf(deadPid), 0);
        second->kill();
        second->waitForFinished(10000);

        checkRecording(home, folder, format);
    }

    // Killed while paused: what was recorded before the pause comes back, the
    // pause itself adds nothing (no frozen picture, no silence).
    void killedWhilePausedIsRepaired_data()
    {
        QTest::addColumn<QString>("format");
        for (const char *format : {"MP4", "GIF", "FLAC"})
            QTest::newRow(format) << QString(format);
    }

    void killedWhilePausedIsRepaired()
    {
        QFETCH(QString, format);
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        writeSettings(home, format, folder);
        {
            QFile f(home.settingsFile());
            QVERIFY(f.open(QIODevice::Append));
            f.write("\n[hotkeys]\npause=F8\n");
        }

        auto first = launch(home);
        QVERIFY(startRecording(home, *first));
        QTest::qWait(2500);
        testenv::run("xdotool", {"key", "F8"});
        QVERIFY(logHas(home, "Info: Recording paused", 5000));
        QTest::qWait(3000);
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        QCOMPARE(QDir(home.dataFolder() + "/unfinished").entryList(QDir::Files).size(), 1);

        auto second = launch(home);
        QVERIFY(logHas(home, "Recovery finished", 120000));
        second->kill();
        second->waitForFinished(10000);

        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = folder + "/" + files.first();
        const double kept = duration(file);
        qInfo("%s: %.2f s kept of 2.5 s recorded before the pause", qPrintable(format), kept);
        // 2.5 s recorded: the written fragments (one a second) of it, never the 3 s of the pause.
        QVERIFY2(kept >= 1.0 && kept <= 3.0, qPrintable(QString::number(kept)));
        const QString errors = decodeErrors(file);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QVERIFY(home.libraryFiles().contains(file));
        QVERIFY(QDir(home.dataFolder() + "/unfinished").entryList(QDir::Files).isEmpty());
    }

    // The user moves the save folder after a crash: the recording is still
    // found where it was written, repaired and put in the library.
    void recoveredAfterTheSaveFolderChanged()
    {
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        writeSettings(home, "MP4", folder);

        auto first = launch(home);
        QVERIFY(startRecording(home, *first));
        QTest::qWait(int(kRecordedSeconds * 1000));
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        const QString journal = home.dataFolder() + "/unfinished";
        const QStringList notes = QDir(journal).entryList({"*.json"}, QDir::Files);
        QCOMPARE(notes.size(), 1);
        QFile note(journal + "/" + notes.first());
        QVERIFY(note.open(QIODevice::ReadOnly));
        const QJsonObject noted = QJsonDocument::fromJson(note.readAll()).object();
        QCOMPARE(noted.value("folder").toString(), folder);
        QVERIFY(!noted.value("inode").toString().isEmpty()); // learnt while recording

        const QString elsewhere = home.path() + "/home/Movies";
        writeSettings(home, "MP4", elsewhere);
        auto second = launch(home);
        QVERIFY(logHas(home, "Recovery finished", 120000));
        second->kill();
        second->waitForFinished(10000);
        checkRecording(home, folder, "MP4");
    }

    // Notes that do not name, as it is now, a file this program was writing
    // in the save folder of its time, and repairs that fail: every file keeps
    // its bytes over two starts, the note goes and the log says why.
    void foreignNotesTouchNothing_data()
    {
        QTest::addColumn<QString>("target"); // $DOCS and $SAVE stand for the two folders
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("folder");     // the save folder the note gives
        QTest::addColumn<QString>("identityOf"); // whose device, inode and size it gives
        QTest::addColumn<int>("notedSecondsAgo");
        QTest::addColumn<QString>("noteName"); // empty: the name the program gives
        QTest::addColumn<bool>("heldOpen");    // by another process, for writing
        QTest::addColumn<QString>("logLine");
        const int mp4 = 0, flv = 2, gif = 3, mp3 = 4;
        QTest::newRow("finished MP4 elsewhere, a note as they were")
            << "$DOCS/film.mp4" << mp4 << "" << "" << 0 << "" << false << "no save folder";
        QTest::newRow("finished MP4 elsewhere, the save folder given")
            << "$DOCS/film.mp4" << mp4 << "$SAVE" << "$DOCS/film.mp4" << 0 << "" << false << "not a file of its own in";
        QTest::newRow("tagged MP3 elsewhere, another file's identity")
            << "$DOCS/song.mp3" << mp3 << "$DOCS" << "$SAVE/frag.mp4" << 0 << "" << false
            << "is another file than the one recorded";
        QTest::newRow("FLV another program is writing")
            << "$SAVE/live.flv" << flv << "$SAVE" << "$SAVE/live.flv" << 0 << "" << true << "another program has";
        QTest::newRow("FLV written after the note")
            << "$SAVE/live.flv" << flv << "$SAVE" << "$SAVE/live.flv" << 600 << "" << false << "was changed after";
        QTest::newRow("GIF over an existing GIF")
            << "$SAVE/keep.gif" << gif << "$SAVE" << "$SAVE/keep.gif.part.mkv" << 0 << "" << false
            << "is there already";
        QTest::newRow("named for another target")
            << "$SAVE/frag.mp4" << mp4 << "$SAVE" << "$SAVE/frag.mp4" << 0
            << "0123456789abcdef0123456789abcdef01234567.json" << false << "is not the one of the recording";
        QTest::newRow("a name the program never gives")
            << "$SAVE/frag.mp4" << mp4 << "$SAVE" << "$SAVE/frag.mp4" << 0 << "frag.json" << false
            << "not a note this program writes";
        QTest::newRow("symbolic link in the save folder")
            << "$SAVE/link.mp4" << mp4 << "$SAVE" << "$DOCS/film.mp4" << 0 << "" << false << "(missing or a link)";
        QTest::newRow("a path through ..")
            << "$SAVE/../../Documents/film.mp4" << mp4 << "$SAVE" << "$DOCS/film.mp4" << 0 << "" << false
            << "not a file of its own in";
        // Notes that hold up, for files that cannot be repaired.
        QTest::newRow("GIF from a damaged intermediate")
            << "$SAVE/new.gif" << gif << "$SAVE" << "$SAVE/new.gif.part.mkv" << 0 << "" << false
            << "Could not recover";
        QTest::newRow("damaged MP4")
            << "$SAVE/junk.mp4" << mp4 << "$SAVE" << "$SAVE/junk.mp4" << 0 << "" << false << "Could not recover";
    }

    void foreignNotesTouchNothing()
    {
        QFETCH(QString, target);
        QFETCH(int, format);
        QFETCH(QString, folder);
        QFETCH(QString, identityOf);
        QFETCH(int, notedSecondsAgo);
        QFETCH(QString, noteName);
        QFETCH(bool, heldOpen);
        QFETCH(QString, logLine);
        testenv::PrivateHome home;
        const QString save = home.path() + "/home/Videos/Norvel";
        const QString docs = home.path() + "/home/Documents";
        writeSettings(home, "MP4", save);
        makeOutsideFiles(docs, save);
        const auto expand = [&](QString path) { return path.replace("$DOCS", docs).replace("$SAVE", save); };
        target = expand(target);

        QJsonObject note{{"target", target},
                         {"written", format == 3 ? target + ".part.mkv" : target},
                         {"format", format}};
        if (!folder.isEmpty())
            note.insert("folder", expand(folder));
        if (!identityOf.isEmpty()) {
            const QStringList identity =
                testenv::run("stat", {"-L", "-c", "%d %i %s", expand(identityOf)}).split(' ');
            QCOMPARE(identity.size(), 3);
            note.insert("device", identity[0]);
            note.insert("inode", identity[1]);
            note.insert("size", identity[2]);
            note.insert("noted", QString::number(QDateTime::currentMSecsSinceEpoch() - notedSecondsAgo * 1000LL));
        }
        const QString journal = home.dataFolder() + "/unfinished";
        QDir().mkpath(journal);
        if (noteName.isEmpty())
            noteName = QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha1).toHex() + ".json";
        QFile file(journal + "/" + noteName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(note).toJson());
        file.close();

        QProcess holder;
        if (heldOpen) {
            holder.start("sh", {"-c", "exec 3>>\"$1\"; echo open; exec sleep 600", "sh", target});
            QVERIFY(holder.waitForReadyRead(10000));
        }
        const QMap<QString, QString> before = contents({docs, save});
        QVERIFY(before.size() >= 9);

        for (int start = 1; start <= 2; ++start) {
            auto process = launch(home);
            QVERIFY(logHas(home, "OBS initialized successfully", 60000));
            if (start == 1) {
                QVERIFY2(logHas(home, logLine, 60000), qPrintable(logLine));
                if (logLine == "Could not recover")
                    QVERIFY(logHas(home, "Recovery finished", 60000)); // the user is told now
            }
            process->kill();
            process->waitForFinished(10000);
            QCOMPARE(contents({docs, save}), before);
            QVERIFY(QDir(journal).entryList(QDir::Files).isEmpty());
            QVERIFY(!home.libraryFiles().contains(target));
        }
        if (heldOpen) {
            holder.kill();
            holder.waitForFinished(5000);
        }
    }

    // A logout, a shutdown, Ctrl+C: the program stops the recording, finishes
    // the file and exits normally; nothing is left to repair.
    void terminatedRecordingIsFinished_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("signal");
        QTest::newRow("MP4 SIGTERM") << "MP4" << SIGTERM;
        QTest::newRow("GIF SIGTERM") << "GIF" << SIGTERM;
        QTest::newRow("MP4 SIGINT") << "MP4" << SIGINT;
        QTest::newRow("AAC SIGHUP") << "AAC" << SIGHUP;
    }

    void terminatedRecordingIsFinished()
    {
        QFETCH(QString, format);
        QFETCH(int, signal);
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        writeSettings(home, format, folder);

        auto process = launch(home);
        QVERIFY(startRecording(home, *process));
        QTest::qWait(int(kRecordedSeconds * 1000));
        ::kill(pid_t(process->processId()), signal);
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QVERIFY(logHas(home, "Application exiting...", 1000));
        checkRecording(home, folder, format);
    }

    // An X session manager's logout: the program finishes the file before it
    // answers that it has saved, and ends when told to.
    void sessionLogoutFinishesRecording()
    {
        testenv::PrivateHome home;
        const QString folder = home.path() + "/home/Videos/Norvel";
        writeSettings(home, "MP4", folder);
        QProcess manager;
        manager.start(qEnvironmentVariable("NORVEL_SESSIONMANAGER"), {});
        QVERIFY(manager.waitForStarted(5000));
        QString said;
        const auto waitForLine = [&](const QString &line, int timeoutMs) {
            return testenv::waitUntil([&] {
                said += QString::fromUtf8(manager.readAllStandardOutput());
                return said.split('\n').contains(line);
            }, timeoutMs);
        };
        QVERIFY(testenv::waitUntil([&] {
            said += QString::fromUtf8(manager.readAllStandardOutput());
            return said.contains('\n');
        }, 5000));
        const QString address = said.section('\n', 0, 0).section("SESSION_MANAGER=", 1);
        QVERIFY(!address.isEmpty());

        QProcess process;
        QProcessEnvironment environment = home.environment();
        environment.insert("SESSION_MANAGER", address);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(testenv::norvelExecutable(), {});
        QVERIFY(process.waitForStarted(10000));
        QVERIFY(waitForLine("registered", 30000));
        QVERIFY(startRecording(home, process));
        QTest::qWait(int(kRecordedSeconds * 1000));

        manager.write("logout\n");
        QVERIFY2(waitForLine("saved 1", 60000), qPrintable(said));
        // Answered only once the file was complete, with the program still up.
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY(logHas(home, "The session is ending", 1000));
        checkRecording(home, folder, "MP4");

        manager.write("die\n");
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        manager.closeWriteChannel();
        manager.waitForFinished(5000);
    }

    // A disk that fills up: the user is told what was kept, and the file stays
    // in the library only when some of it plays.
    void fullDiskKeepsWhatFits_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("atLeast"); // seconds that fit for sure
        QTest::newRow("room for seconds") << "300k" << 1.0;
        QTest::newRow("room for a frame or none") << "4k" << 0.0;
    }

    void fullDiskKeepsWhatFits()
    {
        QFETCH(QString, size);
        QFETCH(double, atLeast);
        testenv::PrivateHome home;
        const QString folder = home.path() + "/small-disk";
        QDir().mkpath(folder);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder}) != 0)
            QSKIP("needs to mount a small file system (root)");
        struct Unmount
        {
            QString folder;
            ~Unmount() { QProcess::execute("umount", {"-l", folder}); }
        } unmount{folder};
        writeSettings(home, "MP4", folder);

        auto process = launch(home);
        QVERIFY(startRecording(home, *process));
        QVERIFY(logHas(home, "Disk full:", 60000));
        QFile log(newestLog(home));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(log.readAll()).section("Disk full: ", 1).section('\n', 0, 0);
        const double reported = line.section(' ', 0, 0).toDouble();
        const QString file = line.section(" kept in ", 1).trimmed();
        // The library takes the file right after the line is written.
        const bool listed = testenv::waitUntil([&] { return home.libraryFiles().contains(file); }, reported > 0 ? 5000 : 1000);
        process->kill();
        process->waitForFinished(10000);

        QVERIFY2(QFileInfo::exists(file), qPrintable(line));
        QVERIFY2(reported >= atLeast, qPrintable(line));
        QCOMPARE(listed, reported > 0);
        if (reported > 0) {
            QVERIFY(qAbs(duration(file) - reported) < 0.5);
            const QString errors = decodeErrors(file);
            QVERIFY2(!errors.startsWith("failed"), qPrintable(errors));
        }
    }

private:
    static constexpr double kRecordedSeconds = 4;

    // The one file in the folder: the recording, playable from start to end,
    // in the library, with no note of an unfinished recording left.
    static void checkRecording(const testenv::PrivateHome &home, const QString &folder, const QString &format)
    {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1); // no intermediate or half-copied file beside it
        const QString file = folder + "/" + files.first();
        QVERIFY2(file.endsWith("." + format.toLower()), qPrintable(file));
        const double kept = duration(file);
        QVERIFY2(kept >= kRecordedSeconds - 2 && kept <= kRecordedSeconds + 1, qPrintable(QString::number(kept)));
        const QString errors = decodeErrors(file);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QVERIFY(home.libraryFiles().contains(file));
        QVERIFY(QDir(home.dataFolder() + "/unfinished").entryList(QDir::Files).isEmpty());
        if (format == "MP4") { // an ordinary MP4, as a stopped recording is
            QFile mp4(file);
            QVERIFY(mp4.open(QIODevice::ReadOnly));
            const QByteArray bytes = mp4.readAll();
            QVERIFY2(mp4boxes::isOrdinary(bytes), qPrintable(mp4boxes::topLevel(bytes).join(' ')));
        }
    }

    // Files of another program's and files that only look like ours: a
    // finished MP4 with a subtitle track and an MP3 with tags elsewhere, and in
    // the save folder a fragmented MP4, an FLV, a GIF with a damaged
    // intermediate beside it, damaged files and a link to the MP4 elsewhere.
    static void makeOutsideFiles(const QString &docs, const QString &save)
    {
        QVERIFY(QDir().mkpath(docs) && QDir().mkpath(save));
        QFile srt(docs + "/film.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:02,000\nHello\n\n");
        srt.close();
        const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=3"};
        const QStringList sound = {"-f", "lavfi", "-i", "sine=duration=3"};
        const auto ffmpeg = [](const QStringList &arguments) {
            return QProcess::execute("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments) == 0;
        };
        QVERIFY(ffmpeg(video + sound + QStringList{"-i", docs + "/film.srt", "-map", "0", "-map", "1", "-map", "2",
                                                    "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-c:s",
                                                    "mov_text", docs + "/film.mp4"}));
        QVERIFY(ffmpeg(sound + QStringList{"-metadata", "title=Song", "-metadata", "artist=Someone", docs + "/song.mp3"}));
        QVERIFY(ffmpeg(video + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-movflags",
                                           "frag_keyframe+empty_moov", save + "/frag.mp4"}));
        QVERIFY(ffmpeg(video + sound + QStringList{"-f", "flv", save + "/live.flv"}));
        QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", save + "/keep.gif"}));
        for (const char *name : {"keep.gif.part.mkv", "new.gif.part.mkv", "junk.mp4"}) {
            QFile junk(save + "/" + name);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x') + name);
        }
        QVERIFY(QFile::link(docs + "/film.mp4", save + "/link.mp4"));
    }

    // Every file under the folders with a checksum of its bytes (a link with
    // where it points).
    static QMap<QString, QString> contents(const QStringList &folders)
    {
        QMap<QString, QString> found;
        for (const QString &folder : folders) {
            QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                if (info.isSymLink()) {
                    found.insert(info.filePath(), "link to " + info.symLinkTarget());
                    continue;
                }
                QFile f(info.filePath());
                QCryptographicHash hash(QCryptographicHash::Sha256);
                if (f.open(QIODevice::ReadOnly))
                    hash.addData(&f);
                found.insert(info.filePath(), hash.result().toHex());
            }
        }
        return found;
    }

    // System V segments created by pid that nobody has attached.
    static int unusedSegmentsOf(qint64 pid)
    {
        shm_info info{};
        const int highest = ::shmctl(0, SHM_INFO, reinterpret_cast<shmid_ds *>(&info));
        int count = 0;
        for (int index = 0; index <= highest; ++index) {
            shmid_ds segment{};
            if (::shmctl(index, SHM_STAT, &segment) >= 0 && segment.shm_cpid == pid && segment.shm_nattch == 0)
                ++count;
        }
        return count;
    }

    QString tone;
};

NORVEL_TEST_MAIN(TestRecordingRecovery, QCoreApplication)
#include "tst_recordingrecovery.moc"
