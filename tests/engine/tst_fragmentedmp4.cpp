#include "enginetest.h"

#include "engine/fragmentedmp4.h"
#include "engine/remux.h"
#include "support/mp4boxes.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace enginetest;

// A fragmented MP4 finished in place reads as an ordinary MP4 with every
// sample of the fragments at its time, and a finish cut short at any step
// leaves a file that plays and that a second finish completes.
class TestFragmentedMp4 : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static bool makeMp4(const QString &path, const QStringList &options)
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                           "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine=frequency=440"}
                                   + options
                                   + QStringList{"-t", "4", "-c:v", "libx264", "-preset", "veryfast", "-g", "15", "-c:a",
                                                 "aac", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                                                 "-frag_duration", "500000", path});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    }
    // Every packet as a reader sees it: stream, times, size, key frame (not its
    // duration: ffmpeg 5.1 gives the first sample of a fragment the duration of
    // the second when reading fragments).
    static QString packets(const QString &file)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts,dts,size,flags",
                                  "-of", "csv=p=0", file});
        ffprobe.waitForFinished(60000);
        return QString::fromUtf8(ffprobe.readAllStandardOutput());
    }
    // Each stream's start and the file's duration, in seconds.
    static QList<double> times(const QString &file)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration:stream=start_time", "-of", "csv=p=0",
                                  file});
        ffprobe.waitForFinished(60000);
        QList<double> values;
        for (const QString &line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            values << line.toDouble();
        return values;
    }
    // Moves the fragments of the second track (the sound) later by ticks of its
    // time scale, as a recording whose sound starts after the picture has them.
    static void delaySecondTrack(QByteArray &bytes, quint64 ticks)
    {
        const auto children = [&](qint64 from, qint64 to, const std::function<void(qint64, qint64, QByteArray)> &each) {
            while (from + 8 <= to) {
                const qint64 size = qFromBigEndian<quint32>(bytes.constData() + from);
                if (size < 8)
                    return;
                each(from, from + size, bytes.mid(from + 4, 4));
                from += size;
            }
        };
        children(0, bytes.size(), [&](qint64 at, qint64 end, const QByteArray &type) {
            if (type != "moof")
                return;
            children(at + 8, end, [&](qint64 trafAt, qint64 trafEnd, const QByteArray &trafType) {
                if (trafType != "traf" || qFromBigEndian<quint32>(bytes.constData() + trafAt + 20) != 2)
                    return; // the tfhd's track id
                children(trafAt + 8, trafEnd, [&](qint64 boxAt, qint64, const QByteArray &boxType) {
                    if (boxType == "tfdt" && bytes.at(boxAt + 8) == 1)
                        qToBigEndian(qFromBigEndian<quint64>(bytes.constData() + boxAt + 12) + ticks,
                                     bytes.data() + boxAt + 12);
                });
            });
        });
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    QString finished(const QString &source)
    {
        const QString file = source + ".finished.mp4";
        QFile::remove(file);
        QString error;
        if (!QFile::copy(source, file)
            || fragmentedmp4::finishInPlace(file, &error) != fragmentedmp4::Finish::Finished)
            qWarning() << "finish failed:" << error;
        return file;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void finishesIntoAnOrdinaryMp4_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("soundLater"); // ticks of 1/44100 s
        QTest::newRow("B-frames (composition offsets)") << QStringList{} << 0;
        QTest::newRow("as recorded (zerolatency)") << QStringList{"-tune", "zerolatency"} << 0;
        QTest::newRow("sound starting later") << QStringList{"-tune", "zerolatency"} << 30870;
    }

    void finishesIntoAnOrdinaryMp4()
    {
        QFETCH(QStringList, options);
        QFETCH(int, soundLater);
        const QString source = dir.filePath(QString("%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(makeMp4(source, options));
        // ffmpeg 5.1 counts a late start twice in a fragmented file's duration;
        // the sound (the longer stream) ends that much later than it did.
        const double duration = times(source).value(2) + soundLater / 44100.0;
        if (soundLater > 0) {
            QByteArray bytes = read(source);
            delaySecondTrack(bytes, quint64(soundLater));
            QVERIFY(write(source, bytes));
            QCOMPARE(times(source).value(1), 0.7);
        }
        const QString file = finished(source);

        const QByteArray bytes = read(file);
        QCOMPARE(mp4boxes::topLevel(bytes), (QStringList{"ftyp", "mdat", "moov"}));
        QVERIFY(mp4boxes::isOrdinary(bytes));
        QCOMPARE(packets(file), packets(source)); // every sample, at its time
        const QList<double> before = times(source), after = times(file);
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.mid(0, 2), before.mid(0, 2)); // picture and sound start as they did
        QVERIFY2(qAbs(after[2] - duration) <= 0.001, qPrintable(QString("%1 s, not %2 s").arg(after[2]).arg(duration)));
        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
        // No second copy: only the index is added.
        QVERIFY(bytes.size() - QFileInfo(source).size() < 32 * 1024);
        QCOMPARE(bytes.left(28), read(source).left(28)); // the file type box is the one it had

        QString error;
        QCOMPARE(fragmentedmp4::finishInPlace(file, &error), fragmentedmp4::Finish::NotFragmented);
        QCOMPARE(read(file), bytes);
    }

    // The finish appends the index, then turns the first moov into the head of
    // one mdat. Each state a crash can leave is played, then finished again.
    void aFinishCutShortLeavesAPlayableFile_data()
    {
        QTest::addColumn<int>("indexKept"); // bytes of the appended index on the disk; -1: all of it
        QTest::newRow("nothing of the index") << 0;
        QTest::newRow("a part of the index") << 500;
        QTest::newRow("the whole index, not switched") << -1;
    }

    void aFinishCutShortLeavesAPlayableFile()
    {
        QFETCH(int, indexKept);
        const QString source = dir.filePath("crash.mp4");
        if (!QFileInfo::exists(source))
            QVERIFY(makeMp4(source, {"-tune", "zerolatency"}));
        const QByteArray original = read(source);
        const QByteArray done = read(finished(source));
        const QString file = dir.filePath("crashed.mp4");
        const qint64 index = done.size() - original.size();
        QVERIFY(write(file, original + done.right(index).left(indexKept < 0 ? index : indexKept)));

        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
        QCOMPARE(packets(file), packets(source));

        QCOMPARE(remux::keepWholeFragments(file), QString());
        QString error;
        QCOMPARE(fragmentedmp4::finishInPlace(file, &error), fragmentedmp4::Finish::Finished);
        QCOMPARE(read(file), done);
    }

    void whatItCannotReadIsLeftAsItIs()
    {
        const QString file = dir.filePath("ordinary.mp4");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10", "-t",
                                "1", "-c:v", "libx264", file});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        const QByteArray ordinary = read(file);
        QString error;
        QCOMPARE(fragmentedmp4::finishInPlace(file, &error), fragmentedmp4::Finish::NotFragmented);
        QCOMPARE(read(file), ordinary);

        const QString junk = dir.filePath("junk.mp4");
        QVERIFY(write(junk, QByteArray("not a video at all, only words")));
        QCOMPARE(fragmentedmp4::finishInPlace(junk, &error), fragmentedmp4::Finish::Failed);
        QVERIFY(!error.isEmpty());
        QCOMPARE(read(junk), QByteArray("not a video at all, only words"));
        QCOMPARE(fragmentedmp4::finishInPlace(dir.filePath("none.mp4"), &error), fragmentedmp4::Finish::Failed);
    }
};

NORVEL_TEST_MAIN(TestFragmentedMp4, QCoreApplication)
#include "tst_fragmentedmp4.moc"
