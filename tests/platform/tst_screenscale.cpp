// Screens of different scales side by side: which screen a physical point is
// on, and what to ask the toolkit's screen grab for to get a physical area.

#include "platform/screenscale.h"

#include "support/desktop.h"
#include "support/testenv.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <cmath>

using platform::screenscale::GrabRequest;
using platform::screenscale::Screen;

namespace {

// 1920x1080 at 100 % with a 2560x1440 monitor at 125 % to its right, and the
// same two with the scales the other way round.
const QList<Screen> kPlainThenScaled = {{QRect(0, 0, 1920, 1080), 1.0}, {QRect(1920, 0, 2048, 1152), 1.25}};
const QList<Screen> kScaledThenPlain = {{QRect(0, 0, 1280, 720), 1.5}, {QRect(1920, 0, 1920, 1080), 1.0}};

// What Qt 6's QScreen::grabWindow(0, ...) reads for a logical request: the
// position relative to the screen and the size, each scaled and rounded.
QRect physicalRead(const Screen &screen, const QRect &logical)
{
    const QPoint at = screen.geometry.topLeft() + QPoint(qRound(logical.x() * screen.dpr), qRound(logical.y() * screen.dpr));
    return QRect(at, QSize(qRound(logical.width() * screen.dpr), qRound(logical.height() * screen.dpr)));
}

} // namespace

class TestScreenScale : public QObject
{
    Q_OBJECT

private slots:
    void screenAtPhysical_data()
    {
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<QPoint>("physical");
        QTest::addColumn<int>("screen");
        QTest::newRow("plain screen") << kPlainThenScaled << QPoint(100, 100) << 0;
        QTest::newRow("plain screen's last pixel") << kPlainThenScaled << QPoint(1919, 1079) << 0;
        QTest::newRow("scaled screen's first pixel") << kPlainThenScaled << QPoint(1920, 0) << 1;
        // Below the scaled screen's logical height, inside its physical one.
        QTest::newRow("scaled screen, low") << kPlainThenScaled << QPoint(3000, 1200) << 1;
        QTest::newRow("scaled screen's last pixel") << kPlainThenScaled << QPoint(4479, 1439) << 1;
        QTest::newRow("past the scaled screen") << kPlainThenScaled << QPoint(4480, 100) << -1;
        QTest::newRow("below the plain screen") << kPlainThenScaled << QPoint(100, 1080) << -1;
        // Past the scaled primary's logical width, inside its physical one.
        QTest::newRow("scaled primary, right part") << kScaledThenPlain << QPoint(1500, 500) << 0;
        QTest::newRow("plain screen beside it") << kScaledThenPlain << QPoint(1930, 10) << 1;
        QTest::newRow("no screens") << QList<Screen>() << QPoint(0, 0) << -1;
    }
    void screenAtPhysical()
    {
        QFETCH(QList<Screen>, screens);
        QFETCH(QPoint, physical);
        QFETCH(int, screen);
        QCOMPARE(platform::screenscale::screenAtPhysical(screens, physical), screen);
    }

    void grabRequest_data()
    {
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<QRect>("physical");
        QTest::addColumn<int>("screen");
        const qreal ratios[] = {1.0, 1.25, 1.5, 1.75, 2.0};
        const QRect areas[] = {QRect(0, 0, 1920, 1080), QRect(101, 57, 333, 201), QRect(300, 150, 1000, 601),
                               QRect(1, 1, 1, 1), QRect(1917, 1077, 3, 3)};
        for (qreal r : ratios)
            for (const QRect &area : areas)
                QTest::addRow("%d %%, %d,%d %dx%d", int(r * 100), area.x(), area.y(), area.width(), area.height())
                    << QList<Screen>{{QRect(0, 0, int(std::ceil(1920 / r)), int(std::ceil(1080 / r))), r}} << area << 0;
        QTest::newRow("on the scaled right screen") << kPlainThenScaled << QRect(2221, 301, 999, 500) << 1;
        QTest::newRow("on the plain right screen") << kScaledThenPlain << QRect(2001, 3, 640, 480) << 1;
    }
    void grabRequest()
    {
        QFETCH(QList<Screen>, screens);
        QFETCH(QRect, physical);
        QFETCH(int, screen);
        const GrabRequest request = platform::screenscale::grabRequest(screens, physical);
        QCOMPARE(request.screen, screen);
        const QRect read = physicalRead(screens[screen], request.logical);
        // The whole area is read, starting where the offset says, and not
        // more than two logical pixels around it.
        QVERIFY2(read.contains(physical), qPrintable(QStringLiteral("read %1,%2 %3x%4")
                                                         .arg(read.x()).arg(read.y()).arg(read.width()).arg(read.height())));
        QCOMPARE(read.topLeft() + request.offset, physical.topLeft());
        const qreal slack = 2 * screens[screen].dpr + 1;
        QVERIFY(read.width() - physical.width() <= slack && read.height() - physical.height() <= slack);
    }

    void grabRequestExact()
    {
        // 150 %: 101 physical is 67.33 logical; the request starts at 67 (100.5,
        // read as 101) and reaches past 434.
        const GrabRequest r = platform::screenscale::grabRequest({{QRect(0, 0, 1280, 720), 1.5}}, QRect(101, 57, 333, 201));
        QCOMPARE(r.logical, QRect(67, 38, 223, 135));
        QCOMPARE(r.offset, QPoint(0, 0));
        const QList<Screen> none;
        QCOMPARE(platform::screenscale::grabRequest(none, QRect(0, 0, 10, 10)).screen, -1);
        QCOMPARE(platform::screenscale::grabRequest({{QRect(0, 0, 100, 100), 1.0}}, QRect()).screen, -1);
        QCOMPARE(platform::screenscale::grabRequest({{QRect(0, 0, 100, 100), 1.0}}, QRect(200, 0, 5, 5)).screen, -1);
    }

    // The toolkit's own screens on a desktop of two monitors, the right one at
    // 150 %: a physical point on it is found there, where screenAt (which
    // wants logical points) finds nothing.
    void realScreens()
    {
        if (qEnvironmentVariable("NORVEL_SESSION_SIZE") != QLatin1String("3200x1080x24"))
            QSKIP("needs the two-monitor session of its CTest entry");
        testenv::desktop::Monitors monitors(testenv::desktop::primaryAndSmallerRight());
        QVERIFY2(monitors.waitUntilListed(), qPrintable(monitors.error()));
        QList<Screen> scales;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (const QScreen *each : screens)
            scales.append({each->geometry(), each->devicePixelRatio()});
        const QPoint low(3100, 700); // MonB's physical area is 1920..3199 x 0..719
        const int found = platform::screenscale::screenAtPhysical(scales, low);
        QVERIFY(found >= 0);
        QCOMPARE(screens[found]->name(), QStringLiteral("MonB"));
        QCOMPARE(screens[found]->devicePixelRatio(), 1.5);
        QVERIFY(!QGuiApplication::screenAt(low));
        QCOMPARE(screens[platform::screenscale::screenAtPhysical(scales, QPoint(1919, 1079))]->name(),
                 QStringLiteral("MonA"));
    }
};

int main(int argc, char **argv)
{
    testenv::PrivateHome home;
    home.applyToThisProcess();
    qputenv("QT_SCREEN_SCALE_FACTORS", "MonA=1;MonB=1.5");
    QGuiApplication app(argc, argv);
    TestScreenScale test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_screenscale.moc"
