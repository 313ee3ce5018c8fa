#include "tools/windowhighlighter.h"
#include "platform/hotkey.h"
#include "support/mouse.h"
#include "support/testenv.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>

// The window picker with a real pointer over ordinary windows. Runs at scale 1
// and at QT_SCALE_FACTOR=1.5 (the pointer and the reported rectangles are
// physical pixels, the outline's geometry logical).
namespace mouse = testenv::mouse;

namespace {

class ColourWindow : public QWidget
{
public:
    ColourWindow(QColor colour, QRect logical, bool unmanaged = false)
    {
        if (unmanaged)
            setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setGeometry(logical);
        show();
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

QMenu *openMenu()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(widget); menu && menu->isVisible())
            return menu;
    return nullptr;
}

} // namespace

class TestWindowHighlighter : public QObject
{
    Q_OBJECT

    qreal dpr = 1;
    QPoint physical(QPoint logical) const { return (QPointF(logical) * dpr).toPoint(); }
    QRect physical(QRect logical) const
    {
        return QRect(physical(logical.topLeft()), (QSizeF(logical.size()) * dpr).toSize());
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        dpr = QGuiApplication::primaryScreen()->devicePixelRatio();
    }

    void outlinesAndReportsTheWindowUnderThePointer()
    {
        // An unmanaged window has no frame: its rectangle is known exactly.
        ColourWindow blue(Qt::blue, QRect(200, 100, 800, 600), true);
        ColourWindow red(Qt::red, QRect(50, 450, 300, 200));
        QVERIFY(QTest::qWaitForWindowExposed(&blue));
        QVERIFY(QTest::qWaitForWindowExposed(&red));
        QTest::qWait(300);

        WindowHighlighter picker;
        QSignalSpy clicked(&picker, &WindowHighlighter::windowClicked);
        picker.show();
        mouse::moveTo(physical(QPoint(600, 300)), 20, 5);
        QTRY_COMPARE(picker.geometry(), QRect(200, 100, 800, 600));
        QVERIFY(picker.isVisible());

        // The managed window: its rectangle includes openbox's frame.
        mouse::moveTo(physical(QPoint(100, 600)), 20, 5);
        QTRY_VERIFY(picker.geometry() != QRect(200, 100, 800, 600));
        const QRect outlined = picker.geometry();
        QVERIFY2(outlined.contains(red.geometry()) && outlined.height() > red.height(), qPrintable(
                     QString("%1,%2 %3x%4").arg(outlined.x()).arg(outlined.y()).arg(outlined.width()).arg(outlined.height())));

        // A click reports the physical rectangle; a window of ours is only
        // picked, the press kept from it (another program's gets it: below).
        mouse::moveTo(physical(QPoint(600, 300)), 20, 5);
        QTRY_COMPARE(picker.geometry(), QRect(200, 100, 800, 600));
        mouse::click(physical(QPoint(600, 300)));
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toRect(), physical(QRect(200, 100, 800, 600)));
        QTest::qWait(300);
        QCOMPARE(blue.presses, 0);

        // The outline follows the hovered window when it moves.
        blue.move(260, 140);
        QTRY_COMPARE(picker.geometry(), QRect(260, 140, 800, 600));

        // Hidden, it reports nothing.
        picker.hide();
        mouse::click(physical(QPoint(600, 300)));
        QTest::qWait(200);
        QCOMPARE(clicked.count(), 1);
    }

    // Another program's window under the outline still gets the click that picks it.
    void anotherProgramsWindowGetsTheClick()
    {
        QProcess xev;
        xev.start("xev", {"-geometry", "300x200+1300+300", "-event", "button"});
        QVERIFY(xev.waitForStarted());
        QString id;
        QVERIFY(QTest::qWaitFor([&] {
            // xev names no process id on its window: found by its title.
            id = testenv::run("xdotool", {"search", "--onlyvisible", "--name", "^Event Tester$"}).section('\n', 0, 0);
            return !id.isEmpty();
        }, 10000));
        QTest::qWait(300);
        QPoint origin;
        for (const QString &line : testenv::run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
            if (line.startsWith("X="))
                origin.setX(line.mid(2).toInt());
            else if (line.startsWith("Y="))
                origin.setY(line.mid(2).toInt());
        }
        WindowHighlighter picker;
        QSignalSpy clicked(&picker, &WindowHighlighter::windowClicked);
        picker.show();
        const QPoint inside = origin + QPoint(150, 100); // physical, as xdotool gives it
        mouse::moveTo(inside, 20, 5);
        QTRY_VERIFY(picker.isVisible() && picker.geometry().contains((QPointF(inside) / dpr).toPoint()));
        QString output;
        mouse::click(inside);
        QTRY_COMPARE(clicked.count(), 1);
        QVERIFY2(QTest::qWaitFor([&] { return (output += QString::fromLocal8Bit(xev.readAllStandardOutput())).contains("ButtonPress"); }, 5000),
                 qPrintable(output));
        xev.kill();
        xev.waitForFinished(5000);
    }

    void rightClickReportsThenOffersTheMenu()
    {
        ColourWindow green(Qt::green, QRect(300, 200, 400, 300), true);
        QVERIFY(QTest::qWaitForWindowExposed(&green));
        WindowHighlighter picker;
        QSignalSpy clicked(&picker, &WindowHighlighter::windowClicked);
        picker.show();
        mouse::moveTo(physical(QPoint(500, 350)), 20, 5);
        QTRY_COMPARE(picker.geometry(), QRect(300, 200, 400, 300));
        mouse::click(physical(QPoint(500, 350)), 3);
        QTRY_VERIFY(openMenu());
        QCOMPARE(clicked.count(), 1);
        QMenu *menu = openMenu();
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"Capture Window", "Close Highlighter"}));
        QVERIFY((menu->pos() - QPoint(500, 350)).manhattanLength() <= 2);
        menu->actions().at(1)->trigger();
        menu->close();
        QVERIFY(!picker.isVisible());
    }

    // The menu's first entry shows the window's place and size in a box that
    // holds its whole text.
    void windowInfoShowsAllItsText()
    {
        ColourWindow green(Qt::green, QRect(300, 200, 400, 300), true);
        QVERIFY(QTest::qWaitForWindowExposed(&green));
        WindowHighlighter picker;
        picker.show();
        mouse::moveTo(physical(QPoint(500, 350)), 20, 5);
        QTRY_COMPARE(picker.geometry(), QRect(300, 200, 400, 300));
        mouse::click(physical(QPoint(500, 350)), 3);
        QTRY_VERIFY(openMenu());
        QMenu *menu = openMenu();

        QString text;
        QString fit;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            auto *label = box->findChild<QLabel *>("qt_msgbox_label");
            text = box->text();
            const QRect inBox(label->mapTo(box, QPoint(0, 0)), label->size());
            const QSize needed = label->fontMetrics().size(0, text);
            if (label->width() < needed.width() || label->height() < needed.height() || !box->rect().contains(inBox))
                fit = QString("label %1x%2 at %3,%4 in a %5x%6 box, text needs %7x%8")
                          .arg(label->width()).arg(label->height()).arg(inBox.x()).arg(inBox.y())
                          .arg(box->width()).arg(box->height()).arg(needed.width()).arg(needed.height());
            box->accept();
        });
        poll.start(50);
        menu->actions().at(0)->trigger();
        menu->close();
        poll.stop();
        QCOMPARE(text, QString("Window Position: (%1, %2)\nSize: %3 x %4")
                           .arg(physical(QPoint(300, 200)).x()).arg(physical(QPoint(300, 200)).y())
                           .arg(physical(QRect(300, 200, 400, 300)).width())
                           .arg(physical(QRect(300, 200, 400, 300)).height()));
        QVERIFY2(fit.isEmpty(), qPrintable(fit));
    }

    void hotkeyTogglesIt()
    {
        WindowHighlighter picker;
        if (!picker.hotkey()->isRegistered())
            QFAIL("Ctrl+Shift+H could not be registered");
        mouse::moveTo(physical(QPoint(900, 500)));
        testenv::run("xdotool", {"key", "ctrl+shift+h"});
        QTRY_VERIFY(picker.isVisible());
        testenv::run("xdotool", {"key", "ctrl+shift+h"});
        QTRY_VERIFY(!picker.isVisible());
    }
};

NORVEL_TEST_MAIN(TestWindowHighlighter, QApplication)
#include "tst_windowhighlighter.moc"
