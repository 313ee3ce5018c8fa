#include "enginetest.h"

#include "engine/remux.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace enginetest;

// A fragmented MP4 cut off where a full disk cuts it keeps its whole fragments
// and decodes cleanly; a whole file and an ordinary MP4 are left as they are.
class TestRemux : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString fragmented; // 4 s in fragments of half a second, as the recordings are written
    QString plain;

    static bool makeMp4(const QString &path, const QStringList &muxing)
    {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30",
                                           "-f", "lavfi", "-i", "sine=frequency=440", "-t", "4", "-c:v", "libx264",
                                           "-preset", "veryfast", "-g", "15", "-c:a", "aac"}
                                   + muxing + QStringList{path});
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    }
    // Where each top-level box of the given type starts.
    static QList<qint64> boxStarts(const QByteArray &bytes, const char *type)
    {
        QList<qint64> starts;
        qint64 pos = 0;
        while (pos + 8 <= bytes.size()) {
            const auto size = qint64(quint32(quint8(bytes[pos]) << 24 | quint8(bytes[pos + 1]) << 16
                                             | quint8(bytes[pos + 2]) << 8 | quint8(bytes[pos + 3])));
            if (bytes.mid(pos + 4, 4) == type)
                starts << pos;
            if (size < 8)
                break;
            pos += size;
        }
        return starts;
    }
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fragmented = dir.filePath("fragmented.mp4");
        plain = dir.filePath("plain.mp4");
        QVERIFY(makeMp4(fragmented, {"-movflags", "frag_keyframe+empty_moov+default_base_moof", "-frag_duration",
                                     "500000"}));
        QVERIFY(makeMp4(plain, {}));
        QVERIFY(boxStarts(read(fragmented), "moof").size() >= 6);
    }

    void cutFilesKeepTheirWholeFragments_data()
    {
        // Where the copy is cut: in which fragment, and how far into it.
        QTest::addColumn<int>("fragment");
        QTest::addColumn<QString>("where");
        QTest::newRow("in the picture of a fragment") << 4 << "mdat";
        QTest::newRow("in a fragment's index") << 3 << "moof";
        QTest::newRow("in a box header") << 4 << "header";
        QTest::newRow("in the first fragment") << 0 << "mdat";
    }

    void cutFilesKeepTheirWholeFragments()
    {
        QFETCH(int, fragment);
        QFETCH(QString, where);
        const QByteArray whole = read(fragmented);
        const QList<qint64> moofs = boxStarts(whole, "moof");
        const QList<qint64> mdats = boxStarts(whole, "mdat");
        const qint64 start = moofs.at(fragment);
        const qint64 cut = where == "header" ? start + 5 : where == "moof" ? start + 40 : mdats.at(fragment) + 300;
        const QString file = dir.filePath(QString("cut-%1.mp4").arg(QTest::currentDataTag()).replace(' ', '-'));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(whole.left(cut)) == cut);
        out.close();
        if (where != "header")
            QVERIFY(!decodesCleanly(file)); // what a full disk leaves

        QCOMPARE(remux::keepWholeFragments(file), QString());
        QCOMPARE(QFileInfo(file).size(), start); // up to the fragment that was cut
        const double kept = remux::playableSeconds(file);
        if (fragment == 0) { // nothing whole: nothing to play, and nothing that plays badly
            QCOMPARE(kept, 0.0);
            return;
        }
        QString errors;
        QVERIFY2(decodesCleanly(file, &errors), qPrintable(errors));
        QVERIFY2(kept >= 0.5 * fragment - 0.1 && kept <= 0.5 * fragment + 0.6, qPrintable(QString::number(kept)));
    }

    void wholeAndOrdinaryFilesStayAsTheyAre()
    {
        for (const QString &original : {fragmented, plain}) {
            const QString file = original + ".copy.mp4";
            QVERIFY(QFile::copy(original, file));
            QCOMPARE(remux::keepWholeFragments(file), QString());
            QCOMPARE(read(file), read(original));
        }
        // An ordinary MP4 cut off is no file of fragments: it is not touched.
        const QByteArray bytes = read(plain);
        const QString cut = dir.filePath("plain-cut.mp4");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes.left(bytes.size() / 2)) > 0);
        out.close();
        QCOMPARE(remux::keepWholeFragments(cut), QString());
        QCOMPARE(QFileInfo(cut).size(), qint64(bytes.size() / 2));
    }

    void aMissingFileIsAnError()
    {
        const QString none = dir.filePath("none.mp4");
        QVERIFY(!remux::keepWholeFragments(none).isEmpty());
        QVERIFY(!QFileInfo::exists(none));
    }
};

NORVEL_TEST_MAIN(TestRemux, QCoreApplication)
#include "tst_remux.moc"
