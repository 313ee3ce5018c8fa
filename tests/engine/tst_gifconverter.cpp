#include "enginetest.h"

#include "engine/gifconverter.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
