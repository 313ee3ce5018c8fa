#include "platform/pointer.h"
#include "support/mouse.h"
#include "support/testenv.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

// The passive pointer feed and the window lookup against the real X server,
// with another X client (xev, which prints the events it receives) under the
// pointer.
namespace mouse = testenv::mouse;

class TestPointerFeed : public QObject
{
    Q_OBJECT

    QProcess xev;
    quint64 xevWindow = 0; // the client window; openbox frames it
    QString xevOutput;

    int buttonPressesSeenByXev()
    {
        QTest::qWait(50);
        xevOutput += QString::fromLatin1(xev.readAllStandardOutput());
        return xevOutput.count("ButtonPress event");
    }

    static QRect geometryOf(quint64 id) // what xwininfo says, independently of the code under test
    {
        const QString info = testenv::run("xwininfo", {"-id", QString::number(id)});
        auto value = [&](const char *label) {
            return QRegularExpression(QString(label) + ":\\s+(-?\\d+)").match(info).captured(1).toInt();
        };
        const int border = value("Border width");
        return QRect(value("Absolute upper-left X") - border, value("Absolute upper-left Y") - border,
                     value("Width") + 2 * border, value("Height") + 2 * border);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        xev.start("xev", {"-geometry", "400x300+300+200", "-event", "button"});
        QVERIFY(xev.waitForStarted());
        QVERIFY(testenv::waitUntil(
            [&] {
                xevWindow = testenv::run("xdotool", {"search", "--onlyvisible", "--name", "^Event Tester$"})
                                .section('\n', 0, 0)
                                .toULongLong();
                return xevWindow != 0;
            },
            10000));
        QTest::qWait(300); // let openbox finish placing it
    }

    void cleanupTestCase()
    {
        xev.kill();
        xev.waitForFinished();
    }

    void reportsMovesAndPressesAndLetsThemThrough()
    {
        platform::PointerFeed feed;
        QVERIFY2(feed.isAvailable(), qPrintable(feed.error()));
        QSignalSpy moved(&feed, &platform::PointerFeed::moved);
        QSignalSpy pressed(&feed, &platform::PointerFeed::pressed);

        mouse::moveTo(QPoint(100, 900));
        QTest::qWait(100);
        QCOMPARE(moved.count(), 0); // not enabled yet

        feed.setEnabled(true);
        const QPoint inside(500, 400);
        for (QPoint stop : {QPoint(200, 700), QPoint(350, 500), inside}) {
            mouse::moveTo(stop, 20, 5);
            QTRY_VERIFY(!moved.isEmpty() && moved.last().at(0).toPoint() == stop);
        }
        // A burst of system events that arrived together is one report.
        QVERIFY2(moved.count() >= 3 && moved.count() < 30, qPrintable(QString::number(moved.count())));
        for (int i = 1; i < moved.count(); ++i)
            QVERIFY2(moved.at(i).at(0) != moved.at(i - 1).at(0), "a report without a change");

        const int before = buttonPressesSeenByXev();
        mouse::click(inside, 1);
        mouse::click(inside, 3);
        QTRY_COMPARE(pressed.count(), 2);
        QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::LeftButton);
        QCOMPARE(pressed.at(1).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(pressed.at(0).at(1).toPoint(), inside);
        QTRY_COMPARE(buttonPressesSeenByXev(), before + 2); // the click still reached the window below

        // The wheel is no press.
        testenv::run("xdotool", {"click", "4"});
        QTest::qWait(200);
        QCOMPARE(pressed.count(), 2);

        feed.setEnabled(false);
        moved.clear();
        mouse::moveTo(QPoint(700, 450));
        QTest::qWait(200);
        QCOMPARE(moved.count(), 0);
    }

    void findsTheFramedWindowUnderThePointer()
    {
        mouse::moveTo(QPoint(500, 400));
        const platform::NativeWindow found = platform::windowUnderPointer();
        QVERIFY(found.id != 0);
        QVERIFY(found.id != xevWindow); // the window manager's frame, not the client
        QVERIFY(!found.desktop);
        QCOMPARE(found.frame, geometryOf(found.id));
        const QRect client = geometryOf(xevWindow);
        QCOMPARE(client.size(), QSize(400, 300));
        QVERIFY(found.frame.contains(client));
        QVERIFY2(found.frame.height() > client.height(), "the title bar belongs to the window's rectangle");
        QRect now;
        QVERIFY(platform::windowFrame(found.id, &now));
        QCOMPARE(now, found.frame);

        mouse::moveTo(QPoint(1850, 1000));
        const platform::NativeWindow desktop = platform::windowUnderPointer();
        QVERIFY(desktop.desktop);
        QCOMPARE(desktop.frame, QRect(0, 0, 1920, 1080));
        QVERIFY(!platform::windowFrame(0, &now));
    }

    // The picker's outline: click-through, above everything, never "under the pointer".
    void passesOverOwnWindows()
    {
        mouse::moveTo(QPoint(500, 400));
        const platform::NativeWindow xevFrame = platform::windowUnderPointer();

        QWidget overlay;
        overlay.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                               | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
        overlay.setGeometry(350, 250, 300, 300);
        overlay.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overlay));
        QCOMPARE(platform::windowUnderPointer().id, xevFrame.id);
        const int before = buttonPressesSeenByXev();
        mouse::click(QPoint(500, 400));
        QTRY_COMPARE(buttonPressesSeenByXev(), before + 1);

        QWidget ownWindow; // an ordinary window of ours, framed by openbox
        ownWindow.setGeometry(420, 320, 200, 200);
        ownWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ownWindow));
        QTRY_VERIFY(platform::windowUnderPointer().id != xevFrame.id);
        QCOMPARE(platform::windowUnderPointer({ownWindow.winId(), overlay.winId()}).id, xevFrame.id);
    }
};

NORVEL_TEST_MAIN(TestPointerFeed, QApplication)
#include "tst_pointerfeed.moc"
