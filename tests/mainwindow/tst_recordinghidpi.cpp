#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using namespace recordingtest;

// Runs with QT_SCALE_FACTOR=1.5: the 1920 x 1080 screen is 1280 x 720 logical
// pixels, and everything the engine gets is the logical value times 1.5.
class TestRecordingHiDpi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fullScreenInPhysicalPixels()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        QCOMPARE(screen->geometry().size(), QSize(1280, 720));

        settings::openSettings()->setValue(settings::key::firstRun, false);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.initializeObs();

        QCOMPARE(window.findChild<QLineEdit *>("widthLineEdit")->text(), QString("1920"));
        QCOMPARE(window.findChild<QLineEdit *>("heightLineEdit")->text(), QString("1080"));
        // Area (0,0)-(1279,719): right and bottom are one logical pixel, 1.5 truncated.
        QCOMPARE(engineCrop(window.engine()), (QList<long long>{0, 1, 0, 1}));
        QCOMPARE(engineVideoSize(window.engine()), QSize(1920, 1080));

        QTest::mouseClick(window.findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window.isRecordingActive(); }, 5000));
        QTest::qWait(1000);
        QTest::mouseClick(window.toolbar()->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window.isRecordingActive(); }, 20000));
        const QString folder = QDir::homePath() + "/Videos/Norvel";
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const MediaInfo info = probe(folder + "/" + files.first());
        QCOMPARE(QSize(info.width, info.height), QSize(1920, 1080));
    }
};

NORVEL_TEST_MAIN(TestRecordingHiDpi, QApplication)
#include "tst_recordinghidpi.moc"
