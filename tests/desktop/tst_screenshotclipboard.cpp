#include "desktop/screenshotclipboard.h"
#include "support/testenv.h"
#include "xclip.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// A picture whose every pixel has its own colour.
QImage pattern()
{
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y, (x / 256) * 128 + 7));
    return image;
}

QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A saved screenshot on the clipboard, read back by another program.
class TestScreenshotClipboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(dir.isValid());
    }

    void pictureAndAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "Screenshot_1.png" << QByteArray("PNG");
        // A JPG's clipboard picture is what the file decodes to, as PNG.
        QTest::newRow("jpg") << "Screenshot_2.jpg" << QByteArray("JPG");
        // The address is encoded: blanks and letters beyond ASCII.
        QTest::newRow("name with blank and umlaut") << "Bild schön 3.png" << QByteArray("PNG");
    }

    void pictureAndAddress()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QString path = dir.filePath(name);
        QVERIFY(pattern().save(path, format.constData()));

        QString why;
        QVERIFY2(desktop::copyScreenshotToClipboard(path, &why), qPrintable(why));

        const QStringList targets = QString::fromUtf8(clipboardTarget("TARGETS")).split('\n', Qt::SkipEmptyParts);
        for (const char *target : {"image/png", "text/uri-list", "x-special/gnome-copied-files"})
            QVERIFY2(targets.contains(target), qPrintable(targets.join(' ')));

        const QByteArray png = clipboardTarget("image/png");
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage fromClipboard = QImage::fromData(png, "PNG");
        QVERIFY(!fromClipboard.isNull());
        QCOMPARE(rgb(fromClipboard), rgb(QImage(path)));
        if (format == "PNG") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(png, file.readAll());
        }

        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        QVERIFY(!uri.contains(' '));
        QCOMPARE(clipboardTarget("text/uri-list").trimmed(), uri);
        QCOMPARE(QUrl::fromEncoded(uri).toLocalFile(), path);
        QCOMPARE(clipboardTarget("x-special/gnome-copied-files"), "copy\n" + uri);
    }

    // A file that is no picture is refused with its reason; the clipboard keeps what it had.
    void noPictureLeavesTheClipboard()
    {
        QApplication::clipboard()->setText("kept");
        QTRY_COMPARE(clipboardTarget("UTF8_STRING"), QByteArray("kept"));
        const QString path = dir.filePath("broken.png");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QString why;
        QVERIFY(!desktop::copyScreenshotToClipboard(path, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!desktop::copyScreenshotToClipboard(dir.filePath("missing.png"), &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(clipboardTarget("UTF8_STRING"), QByteArray("kept"));
    }

private:
    QTemporaryDir dir;
};

NORVEL_TEST_MAIN(TestScreenshotClipboard, QApplication)
#include "tst_screenshotclipboard.moc"
