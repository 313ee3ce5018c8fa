#include "tools/areaselector.h"
#include "support/mouse.h"
#include "support/testenv.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>

// The area selector under a real pointer (xdotool moves that make raw motion,
// as a mouse does). Runs twice: at scale 1 and at QT_SCALE_FACTOR=1.5, where
// the pointer's X positions are physical and the rectangle is logical.
namespace mouse = testenv::mouse;

class TestAreaSelector : public QObject
{
    Q_OBJECT

    qreal dpr = 1;
    QPoint physical(QPoint logical) const { return QPoint(qRound(logical.x() * dpr), qRound(logical.y() * dpr)); }

    static QColor pixelOnScreen(QPoint physicalPoint)
    {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.pixelColor(physicalPoint);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    }

    void dragsGiveTheNormalizedRectangle_data()
    {
        QTest::addColumn<QPoint>("from"); // logical
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("down-right slow") << QPoint(100, 100) << QPoint(499, 299) << 40 << 15 << QRect(100, 100, 400, 200);
        QTest::newRow("up-left fast") << QPoint(499, 299) << QPoint(100, 100) << 4 << 0 << QRect(100, 100, 400, 200);
        QTest::newRow("down-left") << QPoint(600, 120) << QPoint(300, 400) << 12 << 5 << QRect(300, 120, 301, 281);
        QTest::newRow("click without moving") << QPoint(250, 250) << QPoint(250, 250) << 1 << 0 << QRect(250, 250, 1, 1);
    }
    void dragsGiveTheNormalizedRectangle()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, steps);
        QFETCH(int, delayMs);
        QFETCH(QRect, expected);

        AreaSelector selector;
        QCOMPARE(selector.geometry(), QGuiApplication::primaryScreen()->geometry());
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));

        mouse::moveTo(physical(from));
        mouse::press();
        mouse::moveTo(physical(to), steps, delayMs);
        QTest::qWait(200);
        QCOMPARE(selected.count(), 0);
        // While held: the veil, the lighter selection and the size label.
        if (expected.width() > 20) {
            const QColor veil = pixelOnScreen(physical(expected.topLeft() - QPoint(30, 0)) + QPoint(0, 30));
            const QColor inside = pixelOnScreen(physical(expected.topLeft() + QPoint(10, 30)));
            QVERIFY2(inside.lightness() > veil.lightness() + 10,
                     qPrintable(QString("%1 vs %2").arg(inside.name(), veil.name())));
            const QColor outline = pixelOnScreen(physical(expected.topLeft() + QPoint(expected.width() / 2, 0)));
            QVERIFY2(outline.lightness() > 200, qPrintable(outline.name()));
        }
        mouse::release();
        QTRY_COMPARE(selected.count(), 1);
        QCOMPARE(selected.first().first().toRect(), expected);
        QVERIFY(selector.isVisible()); // hiding is the receiver's
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void otherButtonsAndEscapeSelectNothing()
    {
        AreaSelector selector;
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        selector.activateWindow();
        QTRY_VERIFY(selector.isActiveWindow());

        // Right press, left release: nothing.
        mouse::moveTo(physical(QPoint(200, 200)));
        mouse::press(3);
        mouse::moveTo(physical(QPoint(300, 300)));
        mouse::release(3);
        mouse::release(1);
        QTest::qWait(200);
        QCOMPARE(selected.count(), 0);

        // Escape in the middle of a drag hides the selector and pops the cursor.
        QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        mouse::press();
        mouse::moveTo(physical(QPoint(400, 350)));
        testenv::run("xdotool", {"key", "Escape"});
        QTRY_VERIFY(!selector.isVisible());
        mouse::release();
        QTest::qWait(200);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
};

NORVEL_TEST_MAIN(TestAreaSelector, QApplication)
#include "tst_areaselector.moc"
