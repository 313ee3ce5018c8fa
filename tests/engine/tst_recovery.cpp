#include "engine/recovery.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

// The notes of recordings in progress and the repairs they lead to, on files
// made here; no engine needed.
class TestRecovery : public QObject
{
    Q_OBJECT

    static QByteArray checksum(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : "-";
    }

    static bool write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile f(path);
        return f.open(mode) && f.write(bytes) == bytes.size();
    }

private Q_SLOTS:
    // A repair that fails leaves what is on disk as it was: the engine's file,
    // and a GIF already there under the target's name.
    void failedRepairChangesNothing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("targetThere"); // a GIF already under the name
        QTest::newRow("MP4") << 0 << "rec.mp4" << false;
        QTest::newRow("AVI") << 1 << "rec.avi" << false;
        QTest::newRow("FLV") << 2 << "rec.flv" << false;
        QTest::newRow("GIF") << 3 << "rec.gif" << false;
        QTest::newRow("GIF over a GIF") << 3 << "rec.gif" << true;
        QTest::newRow("MP3") << 4 << "rec.mp3" << false;
        QTest::newRow("AAC") << 5 << "rec.aac" << false;
        QTest::newRow("FLAC") << 6 << "rec.flac" << false;
    }

    void failedRepairChangesNothing()
    {
        QFETCH(int, format);
        QFETCH(QString, name);
        QFETCH(bool, targetThere);
        QTemporaryDir dir;
        recovery::Recording recording;
        recording.target = dir.filePath(name);
        recording.written = format == 3 ? gifconverter::intermediatePath(recording.target) : recording.target;
        recording.format = format;
        QVERIFY(write(recording.written, QByteArray(8192, 'x')));
        if (targetThere && recording.written != recording.target)
            QVERIFY(write(recording.target, "GIF89a and more"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        const QByteArray written = checksum(recording.written), target = checksum(recording.target);

        QVERIFY(!recovery::finish(recording, true).isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
        QCOMPARE(checksum(recording.written), written);
        QCOMPARE(checksum(recording.target), target);
    }

    // The note learns the engine's file once it is there and follows its
    // growth; a file put in its place afterwards is not the recording.
    void noteFollowsTheFileItNames()
    {
        QTemporaryDir journal, save;
        recovery::Recording recording;
        recording.target = save.filePath("rec.flv");
        recording.written = recording.target;
        recording.format = 2;
        QVERIFY(recovery::begin(journal.path(), recording));
        QCOMPARE(recording.folder, save.path());
        QVERIFY(recovery::refresh(journal.path(), recording)); // no file yet: nothing to learn
        QVERIFY(!recording.identity.isValid());
        QVERIFY(recovery::unfinished(journal.path()).isEmpty()); // a note that never saw its file goes
        QVERIFY(QDir(journal.path()).isEmpty());

        QVERIFY(recovery::begin(journal.path(), recording));
        QVERIFY(write(recording.written, QByteArray(1000, 'a')));
        QVERIFY(recovery::refresh(journal.path(), recording));
        QVERIFY(write(recording.written, QByteArray(500, 'b'), QIODevice::Append));
        QVERIFY(recovery::refresh(journal.path(), recording));
        QCOMPARE(recording.identity.size, 1500);
        QList<recovery::Recording> found = recovery::unfinished(journal.path());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().identity.file, recording.identity.file);
        QCOMPARE(found.first().identity.size, 1500);
        QCOMPARE(found.first().folder, save.path());

        // Another file under the same name (written anew, then moved there).
        QVERIFY(write(save.filePath("other"), QByteArray(2000, 'c')));
        QVERIFY(QFile::remove(recording.written) && QFile::rename(save.filePath("other"), recording.written));
        QVERIFY(!recovery::refresh(journal.path(), recording)); // the note keeps the first file
        QVERIFY(recovery::unfinished(journal.path()).isEmpty());
        QVERIFY(QDir(journal.path()).isEmpty());
        QCOMPARE(checksum(recording.written), QCryptographicHash::hash(QByteArray(2000, 'c'), QCryptographicHash::Sha256));
    }
};

NORVEL_TEST_MAIN(TestRecovery, QCoreApplication)
#include "tst_recovery.moc"
