#include "recording/sccountdownwidget.h"
#include "app/settings.h"
#include "support/testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>

class TestCountdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsThreeTwoOneInThreeSeconds()
    {
        settings::openSettings()->setValue(settings::key::recordingHotkey, "F9");
        SCCountdownWidget countdown;
        QCOMPARE(countdown.hotkeyTitle(), QString("Start/Stop"));
        QCOMPARE(countdown.hotkeyText(), QString("F9"));
        QCOMPARE(countdown.size(), QSize(200, 240));

        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        QStringList seen;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            if (countdown.isVisible() && (seen.isEmpty() || seen.last() != countdown.countText()))
                seen << countdown.countText();
        });
        sampler.start(50);

        QElapsedTimer clock;
        clock.start();
        countdown.start(3);
        QVERIFY(countdown.isVisible());
        QCOMPARE(countdown.countText(), QString("3"));
        countdown.waitUntilFinished();
        const qint64 waited = clock.elapsed();

        QCOMPARE(finished.count(), 1);
        QVERIFY(!countdown.isVisible());
        QCOMPARE(seen, (QStringList{"3", "2", "1"})); // "0" is never shown
        QVERIFY2(waited >= 2900 && waited < 3600, qPrintable(QString::number(waited)));
    }

    void nothingToCount_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -2;
    }

    void nothingToCount()
    {
        QFETCH(int, seconds);
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.start(seconds);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!countdown.isVisible());
        QElapsedTimer clock;
        clock.start();
        countdown.waitUntilFinished();
        QVERIFY(clock.elapsed() < 100);
    }

    void stopReturnsTheWaiterWithoutFinishing()
    {
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.start(3);
        QTimer::singleShot(1200, &countdown, &SCCountdownWidget::stop);
        QElapsedTimer clock;
        clock.start();
        countdown.waitUntilFinished();
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(finished.count(), 0);
        QVERIFY(countdown.isVisible()); // the caller hides it
        QCOMPARE(countdown.countText(), QString("2"));
        countdown.stop(); // over already: nothing happens
        QCOMPARE(finished.count(), 0);
    }

    void noHintWithoutHotkey()
    {
        settings::openSettings()->setValue(settings::key::recordingHotkey, "None");
        SCCountdownWidget countdown;
        QVERIFY(countdown.hotkeyTitle().isEmpty());
        QVERIFY(countdown.hotkeyText().isEmpty());
    }

    // The hint names the stored key as the keyboard does, whole, however long.
    void hintShowsTheWholeKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown"); // empty: no hint
        QTest::newRow("F9") << "F9" << "F9";
        QTest::newRow("with modifiers") << "Ctrl+Shift+R" << "Ctrl+Shift+R";
        QTest::newRow("long") << "Ctrl+Alt+Shift+Meta+PgDown" << "Meta+Ctrl+Alt+Shift+PgDown";
        QTest::newRow("no key") << "Ctrl+Nonsense" << "";
        QTest::newRow("missing") << "" << "";
    }
    void hintShowsTheWholeKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        settings::openSettings()->setValue(settings::key::recordingHotkey, stored);
        SCCountdownWidget countdown;
        QCOMPARE(countdown.hotkeyText(), shown);
        if (shown.isEmpty())
            return;
        countdown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&countdown));
        QLabel *key = nullptr;
        for (QLabel *label : countdown.findChildren<QLabel *>())
            key = label->text() == shown ? label : key;
        QVERIFY(key);
        QVERIFY2(key->width() >= key->sizeHint().width(),
                 qPrintable(QString("%1 < %2").arg(key->width()).arg(key->sizeHint().width())));
        QVERIFY(countdown.rect().contains(key->geometry().translated(key->parentWidget()->pos())));
        QCOMPARE(countdown.height(), 240);
    }
};

NORVEL_TEST_MAIN(TestCountdown, QApplication)
#include "tst_sccountdownwidget.moc"
