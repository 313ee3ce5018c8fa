// The screen read through the ScreenCast portal and PipeWire, checked pixel by
// pixel against grim's picture of the same output (run in the Wayland session).
#include "platform/capture.h"
#include "platform/screencast.h"
#include "platform/screengrab.h"

#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

// Every pixel of the output its own colour, so a shifted or scaled grab differs.
QRgb patternAt(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, ((x >> 8) & 0x0f) | ((y >> 8) << 4));
}

class PatternWindow : public QWidget
{
public:
    PatternWindow()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // A plain block over the pattern's top-left corner, or none.
    void setBlock(const QColor &colour)
    {
        block = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatioF();
        QImage image(size() * ratio, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = patternAt(x, y);
        }
        image.setDevicePixelRatio(ratio);
        QPainter painter(this);
        painter.drawImage(0, 0, image);
        if (block.isValid())
            painter.fillRect(QRect(0, 0, 200, 100), block);
    }

private:
    QColor block;
};

// grim's picture of the output (or of `area`), as the compositor has it now.
QImage grim(const QRect &area = QRect())
{
    QStringList args{QStringLiteral("-t"), QStringLiteral("ppm")};
    if (!area.isNull())
        args << QStringLiteral("-g")
             << QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    args << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("grim"), args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0) {
        qWarning() << "grim failed:" << process.readAllStandardError();
        return {};
    }
    return QImage::fromData(process.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

int differingPixels(const QImage &a, const QImage &b, QString *first)
{
    if (a.size() != b.size()) {
        *first = QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        return a.width() * a.height();
    }
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff) && count++ == 0)
                *first = QStringLiteral("(%1,%2): %3 against %4")
                             .arg(x)
                             .arg(y)
                             .arg(a.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))
                             .arg(b.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
    return count;
}

QImage grabbed(const platform::GrabbedImage &image)
{
    return QImage(image.pixels, image.width, image.height, image.stride, QImage::Format_RGB32).copy();
}

} // namespace

class tst_PortalCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void grabberMatchesGrim_data();
    void grabberMatchesGrim();
    void movedAreaFollows();
    void framesFollowChanges();
    void screenshotMatchesGrim();
    void restoreTokenKept();

private:
    PatternWindow window;
    QString token;
    int tokenWrites = 0;
};

void tst_PortalCapture::initTestCase()
{
    if (!platform::isPortalSession())
        QSKIP("Not a Wayland session");
    platform::setScreenCastTokenStore([this] { return token; },
                                      [this](const QString &t) {
                                          token = t;
                                          ++tokenWrites;
                                      });
    window.showFullScreen();
    // The compositor shows the pattern when grim's picture has it.
    QTRY_VERIFY_WITH_TIMEOUT(grim(QRect(1900, 1060, 1, 1)).pixel(0, 0) == patternAt(1900, 1060), 20000);
}

void tst_PortalCapture::grabberMatchesGrim_data()
{
    QTest::addColumn<QRect>("area");
    QTest::newRow("whole output") << QRect(0, 0, 1920, 1080);
    QTest::newRow("region") << QRect(100, 200, 640, 360);
    QTest::newRow("odd region at the far corner") << QRect(1587, 999, 333, 81);
    QTest::newRow("region reaching past the output") << QRect(1800, 1000, 400, 300);
}

void tst_PortalCapture::grabberMatchesGrim()
{
    QFETCH(QRect, area);
    platform::ScreenGrabber grabber;
    QVERIFY2(grabber.open(QByteArray(), area, false), qPrintable(grabber.errorText()));
    const QRect expected = area & QRect(0, 0, 1920, 1080);
    QCOMPARE(grabber.area(), expected);
    platform::GrabbedImage image;
    QVERIFY2(grabber.grab(&image), qPrintable(grabber.errorText()));
    QString first;
    const int differing = differingPixels(grabbed(image), grim(expected), &first);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first)));
}

void tst_PortalCapture::movedAreaFollows()
{
    platform::ScreenGrabber grabber;
    QVERIFY2(grabber.open(QByteArray(), QRect(0, 0, 320, 240), false), qPrintable(grabber.errorText()));
    // Kept on the output: a move past its edge stops there.
    grabber.moveTo(QPoint(1700, 900));
    QCOMPARE(grabber.area(), QRect(1600, 840, 320, 240));
    // The next frames are cut at the new place (the screen is still: wait for one).
    platform::GrabbedImage image;
    QTRY_VERIFY_WITH_TIMEOUT(grabber.grab(&image) && QColor(grabbed(image).pixel(0, 0)).rgb() == patternAt(1600, 840),
                             10000);
}

void tst_PortalCapture::framesFollowChanges()
{
    // The first picture of a still screen and every change after it.
    platform::ScreenGrabber grabber;
    QVERIFY2(grabber.open(QByteArray(), QRect(0, 0, 400, 300), false), qPrintable(grabber.errorText()));
    platform::GrabbedImage image;
    QVERIFY(grabber.grab(&image));
    QCOMPARE(grabbed(image).pixel(50, 50), patternAt(50, 50));
    for (const QColor &colour : {QColor(Qt::red), QColor(Qt::green)}) {
        window.setBlock(colour);
        QTRY_VERIFY_WITH_TIMEOUT(grabber.grab(&image) && grabbed(image).pixel(50, 50) == colour.rgb(), 10000);
        QCOMPARE(grabbed(image).pixel(250, 150), patternAt(250, 150));
    }
    window.setBlock(QColor());
    QTRY_VERIFY_WITH_TIMEOUT(grabber.grab(&image) && grabbed(image).pixel(50, 50) == patternAt(50, 50), 10000);
}

void tst_PortalCapture::screenshotMatchesGrim()
{
    bool excluded = true;
    const QImage shot = platform::grabScreen(QRect(0, 0, 1920, 1080), &excluded);
    QVERIFY(!shot.isNull());
    // Nothing is kept out of a cast: the caller hides its windows first.
    QVERIFY(!excluded);
    QVERIFY(!platform::captureExclusionAvailable());
    QString first;
    const int differing = differingPixels(shot.convertToFormat(QImage::Format_RGB32), grim(), &first);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ, first %2").arg(differing).arg(first)));
}

void tst_PortalCapture::restoreTokenKept()
{
    // A session the portal (version 4) approves hands a token, which the next
    // one presents; a session is kept for each cursor mode, so the cursor in
    // the frames asks for a new one here.
    const int before = tokenWrites;
    QVERIFY(!token.isEmpty());
    platform::ScreenGrabber grabber;
    QVERIFY2(grabber.open(QByteArray(), QRect(0, 0, 64, 64), true), qPrintable(grabber.errorText()));
    QCOMPARE(tokenWrites, before + 1);
    QVERIFY(!token.isEmpty());
}

QTEST_MAIN(tst_PortalCapture)
#include "tst_portalcapture.moc"
