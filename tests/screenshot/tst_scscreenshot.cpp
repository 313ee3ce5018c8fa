#include "screenshot/scscreenshot.h"

#include "app/settings.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QImage testImage()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(5, 7, QColor(250, 0, 0));
    return image;
}

QByteArray formatOnDisk(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.format();
}

} // namespace

class TestScreenshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(dir.isValid());
        store = settings::openSettings();
        store->setValue(settings::key::screenshotSaveLocation, dir.path());
        store->setValue(settings::key::screenshotFormat, "PNG");
    }

    void generatedNameFollowsTheFormatSetting_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("PNG") << "PNG" << QByteArray("png");
        QTest::newRow("JPG") << "JPG" << QByteArray("jpeg");
    }

    void generatedNameFollowsTheFormatSetting()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, written);
        store->setValue(settings::key::screenshotFormat, format);
        SCScreenshot screenshot;
        const QRegularExpression name("^Screenshot_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\." + format.toLower() + "$");
        QVERIFY2(name.match(screenshot.generateFileName()).hasMatch(), qPrintable(screenshot.generateFileName()));

        QSignalSpy saved(&screenshot, &SCScreenshot::screenshotSaved);
        QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), QString()));
        QCOMPARE(saved.count(), 1);
        const QString path = saved.first().first().toString();
        QCOMPARE(screenshot.lastSavedPath(), path);
        QCOMPARE(QFileInfo(path).absolutePath(), dir.path());
        QVERIFY(name.match(QFileInfo(path).fileName()).hasMatch());
        QCOMPARE(formatOnDisk(path), written);
        const QImage back(path);
        QCOMPARE(back.size(), QSize(64, 48));
        if (format == "PNG")
            QCOMPARE(back.pixelColor(5, 7), QColor(250, 0, 0)); // lossless
    }

    void shotsInTheSameSecondKeepEachOther()
    {
        SCScreenshot screenshot;
        // Names already taken this second (a file and its " (2)") are skipped.
        const QString name = screenshot.generateFileName();
        const QString stem = dir.path() + "/" + QFileInfo(name).completeBaseName();
        for (const QString &taken : {stem + ".png", stem + " (2).png"}) {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), QString()));
        if (screenshot.generateFileName() != name)
            QSKIP("the clock turned to the next second meanwhile");
        QCOMPARE(screenshot.lastSavedPath(), stem + " (3).png");
        QFile earlier(stem + ".png");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    }

    void tenShotsGiveTenFiles()
    {
        SCScreenshot screenshot;
        for (int i = 0; i < 10; ++i)
            QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), QString()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 10);
    }

    void missingFolderIsCreatedWithItsParents()
    {
        const QString folder = dir.path() + "/not/yet";
        store->setValue(settings::key::screenshotSaveLocation, folder);
        SCScreenshot screenshot;
        QDir(dir.path() + "/not").removeRecursively(); // made by the constructor: the save makes it again
        QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), QString()));
        QCOMPARE(QFileInfo(screenshot.lastSavedPath()).absolutePath(), folder);
        QVERIFY(QFileInfo(screenshot.lastSavedPath()).size() > 0);
    }

    void callerGivenPathIsWrittenInTheSettingsFormat()
    {
        store->setValue(settings::key::screenshotFormat, "JPG");
        SCScreenshot screenshot;
        const QString path = dir.path() + "/deeper/given.png";
        QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), path));
        QCOMPARE(screenshot.lastSavedPath(), path);
        QCOMPARE(formatOnDisk(path), QByteArray("jpeg"));
    }

    void failuresAreReportedAndWriteNothing_data()
    {
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<QString>("folder"); // relative to the test folder
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("message"); // the start of it
        QTest::newRow("empty image") << true << "" << "PNG" << "Cannot save empty screenshot";
        // Root ignores file modes, so the folder is made impossible instead: a file lies in its place.
        QTest::newRow("folder cannot be made") << false << "a-file/shots" << "PNG" << "Failed to save screenshot to ";
        QTest::newRow("unknown format") << false << "" << "XYZ" << "Failed to save screenshot to ";
    }

    void failuresAreReportedAndWriteNothing()
    {
        QFETCH(bool, nullImage);
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QString, message);
        QFile blocker(dir.path() + "/a-file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString location = folder.isEmpty() ? dir.path() + "/shots" : dir.path() + "/" + folder;
        SCScreenshot screenshot;
        QVERIFY(screenshot.savePixmap(QPixmap::fromImage(testImage()), dir.path() + "/before.png"));
        const QString before = screenshot.lastSavedPath();
        store->setValue(settings::key::screenshotSaveLocation, location);
        store->setValue(settings::key::screenshotFormat, format);
        QSignalSpy saved(&screenshot, &SCScreenshot::screenshotSaved);
        QSignalSpy error(&screenshot, &SCScreenshot::error);
        QVERIFY(!screenshot.savePixmap(nullImage ? QPixmap() : QPixmap::fromImage(testImage()), QString()));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(error.count(), 1);
        const QString text = error.first().first().toString();
        QVERIFY2(text.startsWith(message), qPrintable(text));
        if (!nullImage)
            QVERIFY2(text.contains(location + "/Screenshot_"), qPrintable(text));
        QCOMPARE(screenshot.lastSavedPath(), before);
        QDir shots(location);
        QCOMPARE(shots.exists() ? shots.entryList(QDir::Files | QDir::Hidden).size() : 0, 0);
    }

    void cleanup()
    {
        store.reset();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

private:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
};

NORVEL_TEST_MAIN(TestScreenshot, QGuiApplication)
#include "tst_scscreenshot.moc"
