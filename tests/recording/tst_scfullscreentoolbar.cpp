#include "recording/scfullscreentoolbar.h"
#include "support/testenv.h"
#include "widgets/healthbadge.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

class TestFullscreenToolbar : public QObject
{
    Q_OBJECT

    static void moveMouse(int x, int y)
    {
        testenv::run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y)});
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
    }

    void placedAtTopCentre()
    {
        SCFullscreenToolbar bar;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int x = (screen.width() - 280) / 2;
        bar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Whole on screen from the first show (no caption was removed to make up for).
        QTRY_COMPARE(bar.geometry().topLeft(), QPoint(x, screen.top()));
        QCOMPARE(bar.size(), QSize(280, 40));

        bar.hideToolbar();
        QTRY_VERIFY(!bar.isVisible());
        bar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTRY_COMPARE(bar.geometry().topLeft(), QPoint(x, screen.top()));
    }

    void fadeDrivesWindowOpacity()
    {
        SCFullscreenToolbar bar;
        QList<qreal> opacities;
        bar.showToolbar();
        QVERIFY(testenv::waitUntil([&] {
            opacities << bar.windowOpacity();
            return opacities.last() > 0.89;
        }, 2000));
        QVERIFY(opacities.first() < 0.5); // it faded in, not popped in
        for (qreal o : opacities)
            QVERIFY(o <= 230.0 / 255.0 + 0.01);
        bar.hideToolbar();
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), 1000);
        QVERIFY(bar.windowOpacity() < 0.1);
    }

    void autoHideFollowsTheMouse()
    {
        SCFullscreenToolbar bar;
        bar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *pin = bar.findChild<QPushButton *>("autoHideButton");
        QVERIFY(pin && pin->isChecked());

        // Pinned: the bar stays whatever the mouse does.
        moveMouse(900, 600);
        QTest::qWait(300);
        QVERIFY(bar.isVisible());

        pin->click();
        QVERIFY(bar.isAutoHide());
        QVERIFY(!pin->isChecked());
        moveMouse(400, 500);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), 1000);
        moveMouse(300, 5); // within 10 px of the top edge
        QTRY_VERIFY_WITH_TIMEOUT(bar.isVisible() && bar.isShown(), 1000);
        moveMouse(400, 500);
        QTRY_VERIFY_WITH_TIMEOUT(!bar.isVisible(), 1000);

        pin->click();
        QVERIFY(!bar.isAutoHide());
        moveMouse(300, 5);
        QTest::qWait(200);
        QVERIFY(!bar.isVisible()); // pinned again: no more sliding in
    }

    void recordButtonToggles()
    {
        SCFullscreenToolbar bar;
        auto *button = bar.findChild<QPushButton *>("recordButton");
        QVERIFY(button);
        QSignalSpy toggled(&bar, &SCFullscreenToolbar::recordingToggled);
        button->click();
        button->click();
        QCOMPARE(toggled.count(), 2);
        QCOMPARE(toggled.at(0).at(0).toBool(), true);
        QCOMPARE(toggled.at(1).at(0).toBool(), false);

        bar.setRecordingState(true);
        QCOMPARE(button->toolTip(), QString("Stop Recording"));
        bar.setRecordingState(false);
        QCOMPARE(button->toolTip(), QString("Start Recording"));
        button->click();
        QCOMPARE(toggled.last().at(0).toBool(), true);

        bar.setTimerText("00:01:02");
        QCOMPARE(bar.findChild<QLabel *>("timerLabel")->text(), QString("00:01:02"));
    }

    void healthWarningsShowBesideTheTime()
    {
        SCFullscreenToolbar bar;
        bar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *badge = bar.findChild<HealthBadge *>("healthBadge");
        auto *time = bar.findChild<QLabel *>("timerLabel");
        QVERIFY(badge && time);
        QVERIFY(!badge->isVisible());

        const QStringList reasons{"first reason", "second reason"};
        bar.setHealthWarnings(reasons);
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->toolTip(), QString("first reason\nsecond reason"));
        QCOMPARE(badge->accessibleDescription(), badge->toolTip());
        QCOMPARE(badge->accessibleName(), QString("Recording warning"));
        // Inside the time's field, clear of the centred time, the bar as it was.
        const QRect sign(badge->mapTo(&bar, QPoint(0, 0)), badge->size());
        const QRect field(time->mapTo(&bar, QPoint(0, 0)), time->size());
        QVERIFY(field.contains(sign));
        const int textRight = field.center().x() + time->fontMetrics().horizontalAdvance("00:00:00") / 2;
        QVERIFY2(sign.left() > textRight, qPrintable(QString("%1 %2").arg(sign.left()).arg(textRight)));
        QCOMPARE(bar.size(), QSize(280, 40));

        bar.setHealthWarnings({});
        QVERIFY(!badge->isVisible());
    }

    // The pause button is there while recording only, within the bar's own
    // width; paused, the time stands with "Paused" beside it.
    void pauseButtonWhileRecording()
    {
        SCFullscreenToolbar bar;
        bar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        auto *pause = bar.findChild<QPushButton *>("pauseButton");
        auto *record = bar.findChild<QPushButton *>("recordButton");
        auto *time = bar.findChild<QLabel *>("timerLabel");
        QVERIFY(pause && record && time);
        QVERIFY(!pause->isVisibleTo(&bar));
        QSignalSpy toggled(&bar, &SCFullscreenToolbar::pauseToggled);

        bar.setRecordingState(true);
        QVERIFY(pause->isVisibleTo(&bar));
        QCOMPARE(bar.width(), 280);
        QTRY_VERIFY(bar.rect().contains(record->geometry().translated(record->parentWidget()->pos())));
        QCOMPARE(pause->toolTip(), QString("Pause Recording"));
        pause->click();
        QCOMPARE(toggled.count(), 1);

        bar.setTimerText("00:00:07");
        bar.setPausedState(true);
        QVERIFY(bar.isPaused());
        QCOMPARE(time->text(), QString("00:00:07  Paused"));
        QCOMPARE(pause->toolTip(), QString("Resume Recording"));
        QVERIFY(time->fontMetrics().horizontalAdvance(time->text()) <= time->width());
        bar.setPausedState(false);
        QCOMPARE(time->text(), QString("00:00:07"));

        bar.setPausedState(true);
        bar.setRecordingState(false); // a recording that ends is not paused any more
        QVERIFY(!bar.isPaused());
        QVERIFY(!pause->isVisibleTo(&bar));
        QCOMPARE(time->text(), QString("00:00:07"));
    }
};

NORVEL_TEST_MAIN(TestFullscreenToolbar, QApplication)
#include "tst_scfullscreentoolbar.moc"
