#include "enginetest.h"

#include "engine/gifconverter.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace enginetest;

// The GIF made from an intermediate has every frame in its place, looks as
// ffmpeg's two-pass recipe makes it, and is no larger.
class TestGifConverter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString intermediate;

    static QString run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(120000);
        return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())
                                 : QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
    }
    // The SSIM of each frame of a GIF against the same frame of the intermediate.
    static QList<double> ssimPerFrame(const QString &a, const QString &b)
    {
        const QString log = QDir(QFileInfo(a).path()).filePath("ssim.log");
        run("ffmpeg", {"-nostdin", "-v", "error", "-i", a, "-i", b, "-lavfi",
                       "[0:v]format=rgb24[a];[1:v]scale=in_color_matrix=bt709:in_range=limited,format=rgb24[b];"
                       "[a][b]ssim=stats_file=" + log, "-f", "null", "-"});
        QFile file(log);
        QList<double> values;
        if (!file.open(QIODevice::ReadOnly))
            return values;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int at = line.indexOf("All:");
            if (at >= 0)
                values << line.mid(at + 4).split(' ').value(0).toDouble();
        }
        return values;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // What the engine writes: Ut Video, BT.709 limited, 30 fps; a picture
        // that moves and changes its colours half-way.
        intermediate = dir.filePath("rec.gif.part.mkv");
        const QString made = run("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                            "testsrc2=size=320x240:rate=30:d=1,format=yuv420p", "-f", "lavfi", "-i",
                                            "mandelbrot=size=320x240:rate=30,format=yuv420p", "-filter_complex",
                                            "[1:v]trim=duration=1[m];[0:v][m]concat=n=2:v=1", "-c:v", "utvideo",
                                            "-colorspace", "bt709", "-color_range", "tv", intermediate});
        QVERIFY2(!made.startsWith("failed"), qPrintable(made));
    }

    void looksAsTheRecipeMakesIt()
    {
        const QString gif = dir.filePath("program.gif");
        int last = 0, total = 0;
        QCOMPARE(gifconverter::convert(intermediate, gif,
                                       [&](int done, int of) {
                                           QVERIFY(done == last + 1); // in order, each once
                                           last = done;
                                           total = of;
                                       }),
                 QString());
        QCOMPARE(last, 60);
        QCOMPARE(total, 60);

        const QString rgb = "scale=in_color_matrix=bt709:in_range=limited,format=rgb24";
        const QString palette = dir.filePath("palette.png"), recipe = dir.filePath("recipe.gif");
        QVERIFY(!run("ffmpeg", {"-nostdin", "-v", "error", "-i", intermediate, "-vf", rgb + ",palettegen", palette})
                     .startsWith("failed"));
        QVERIFY(!run("ffmpeg", {"-nostdin", "-v", "error", "-i", intermediate, "-i", palette, "-lavfi",
                                "[0:v]" + rgb + "[v];[v][1:v]paletteuse", recipe})
                     .startsWith("failed"));
        QString errors;
        QVERIFY2(decodesCleanly(gif, &errors), qPrintable(errors));
        QVERIFY2(QFileInfo(gif).size() <= QFileInfo(recipe).size() * 1.02,
                 qPrintable(QString("%1 bytes, the recipe %2").arg(QFileInfo(gif).size()).arg(QFileInfo(recipe).size())));
        // Frame by frame against the recording: a frame out of its place would
        // look nothing like the recording there.
        const QList<double> ours = ssimPerFrame(gif, intermediate), theirs = ssimPerFrame(recipe, intermediate);
        QCOMPARE(ours.size(), 60);
        QCOMPARE(theirs.size(), 60);
        double sum = 0, recipeSum = 0;
        for (int i = 0; i < ours.size(); ++i) {
            QVERIFY2(ours[i] > theirs[i] - 0.02, qPrintable(QString("frame %1: SSIM %2, the recipe's %3").arg(i).arg(ours[i]).arg(theirs[i])));
            sum += ours[i];
            recipeSum += theirs[i];
        }
        QVERIFY2(sum / 60 > recipeSum / 60 - 0.005, qPrintable(QString("SSIM %1, the recipe's %2").arg(sum / 60).arg(recipeSum / 60)));
    }

    // The palette gathered from the frames as they were recorded gives the
    // very GIF that the palette made from the file gives: every frame of the
    // file counted, a repeated frame as often as it came, and none of the
    // frames that came before the file's writer started or that its encoder
    // kept at the end.
    void aPaletteGatheredWhileRecordingGivesTheSameGif_data()
    {
        QTest::addColumn<QString>("filter"); // what is recorded, from the moving intermediate
        QTest::addColumn<int>("writerFrom"); // the first frame the file gets; -1: it gets all
        QTest::addColumn<int>("lostAtEnd");  // frames the file lacks at the end
        QTest::newRow("moving") << "null" << -1 << 0;
        // Two frames a second, each repeated 15 times, the first one held 1 s.
        QTest::newRow("mostly still") << "fps=2,fps=30,tpad=start_duration=1:start_mode=clone" << -1 << 0;
        // Red frames the file does not have: red must not be in its palette.
        QTest::newRow("writer starts late") << "tpad=start=10:color=red" << 10 << 0;
        QTest::newRow("the last frames kept by the encoder") << "tpad=stop=3:color=red" << -1 << 3;
    }

    void aPaletteGatheredWhileRecordingGivesTheSameGif()
    {
        QFETCH(QString, filter);
        QFETCH(int, writerFrom);
        QFETCH(int, lostAtEnd);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const auto utvideo = [&](const QString &from, const QString &vf, const QString &to) {
            return !run("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", from, "-vf", vf, "-c:v", "utvideo",
                                   "-colorspace", "bt709", "-color_range", "tv", to})
                        .startsWith("failed");
        };
        const QString recorded = dir.filePath(tag + ".rec.mkv"), file = dir.filePath(tag + ".gif.part.mkv");
        QVERIFY(utvideo(intermediate, filter, recorded));
        QString why;
        const int recordedFrames = gifconverter::framesIn(recorded, &why);
        QVERIFY2(recordedFrames > 0, qPrintable(why));
        QVERIFY(utvideo(recorded,
                        QString("trim=start_frame=%1:end_frame=%2,setpts=PTS-STARTPTS")
                            .arg(std::max(0, writerFrom))
                            .arg(recordedFrames - lostAtEnd),
                        file));
        const int fileFrames = gifconverter::framesIn(file, &why);
        QCOMPARE(fileFrames, recordedFrames - lostAtEnd - std::max(0, writerFrom));
        // The frames as the engine hands them over: I420, in order.
        QProcess raw;
        raw.start("ffmpeg", {"-nostdin", "-v", "error", "-i", recorded, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
        QVERIFY(raw.waitForFinished(60000) && raw.exitCode() == 0);
        const QByteArray bytes = raw.readAllStandardOutput();
        constexpr int w = 320, h = 240, frameBytes = w * h * 3 / 2;
        QVERIFY(bytes.size() >= frameBytes && bytes.size() % frameBytes == 0);
        const int count = int(bytes.size() / frameBytes);
        gifconverter::PaletteCollector collector;
        for (int i = 0; i < count; ++i) {
            const auto *y = reinterpret_cast<const uint8_t *>(bytes.constData() + qsizetype(i) * frameBytes);
            const uint8_t *planes[3] = {y, y + w * h, y + w * h * 5 / 4};
            const uint32_t linesize[3] = {w, w / 2, w / 2};
            collector.add(planes, linesize, w, h, true, false, writerFrom < 0 ? -1 : std::max(0, i - writerFrom));
            QTest::qWait(33); // the recording's pace
        }
        const gifconverter::Palette palette = collector.finish(&why, fileFrames);
        QVERIFY2(palette, qPrintable(why));
        QCOMPARE(collector.framesAdded(), count - std::max(0, writerFrom));

        const QString fromFile = dir.filePath(tag + "_fromfile.gif"), gathered = dir.filePath(tag + "_gathered.gif");
        QCOMPARE(gifconverter::convert(file, fromFile), QString());
        int frames = 0, total = 0;
        QCOMPARE(gifconverter::convert(file, gathered, [&](int done, int of) { frames = done, total = of; }, palette),
                 QString());
        QCOMPARE(frames, fileFrames);
        QVERIFY2(qAbs(total - frames) <= 1, qPrintable(QString("about %1 of %2").arg(total).arg(frames)));
        QFile a(fromFile), b(gathered);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), "the GIFs differ");
    }

    // A collector far behind the recording is not waited for: it gives up,
    // and says so, instead of a palette that misses frames.
    void aCollectorTooFarBehindGivesNoPalette()
    {
        constexpr int w = 1280, h = 720;
        QByteArray frame(w * h * 3 / 2, '\0');
        gifconverter::PaletteCollector collector;
        for (int i = 0; i < 150; ++i) {
            std::fill(frame.begin(), frame.begin() + w * h, char(16 + i)); // every frame another grey
            const auto *y = reinterpret_cast<const uint8_t *>(frame.constData());
            const uint8_t *planes[3] = {y, y + w * h, y + w * h * 5 / 4};
            const uint32_t linesize[3] = {w, w / 2, w / 2};
            collector.add(planes, linesize, w, h, true, false);
        }
        QString why;
        QVERIFY(!collector.finish(&why));
        QVERIFY2(why.contains("fell behind"), qPrintable(why));
    }

    void aCutOffIntermediateGivesWhatItHolds()
    {
        QFile whole(intermediate);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = dir.filePath("cut.gif.part.mkv");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes.left(bytes.size() / 2)) > 0);
        out.close();
        const QString gif = dir.filePath("cut.gif");
        int frames = 0;
        QCOMPARE(gifconverter::convert(cut, gif, [&](int done, int) { frames = done; }), QString());
        QVERIFY2(frames >= 20 && frames < 60, qPrintable(QString::number(frames)));
        QVERIFY(decodesCleanly(gif));
    }

    void whatIsNoVideoIsAnError()
    {
        const QString junk = dir.filePath("junk.gif.part.mkv");
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no video here") > 0);
        file.close();
        const QString gif = dir.filePath("junk.gif");
        QVERIFY(!gifconverter::convert(junk, gif).isEmpty());
        QVERIFY(!gifconverter::convert(dir.filePath("none.mkv"), gif).isEmpty());
    }
};

NORVEL_TEST_MAIN(TestGifConverter, QCoreApplication)
#include "tst_gifconverter.moc"
