// The webcam switch with no camera at all: a warning and the switch back off.
#include "app/settings.h"
#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"
#include "support/testenv.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QtTest>

class TestWebcamNoCamera : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchOnWithoutCamera()
    {
        QVERIFY(testenv::inSession());
        settings::openSettings()->setValue(settings::key::firstRun, false);
        SCMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *webcamSwitch = window.findChild<SCSwitchWidget *>("webcamSwitch");
        recordingtest::MessageBoxAnswer answer;
        QTest::mouseClick(webcamSwitch, Qt::LeftButton); // the box runs in here
        QVERIFY(answer.seen());
        QCOMPARE(answer.shownText(), QString("No camera device found!"));
        QVERIFY(!webcamSwitch->isChecked());
        QTest::qWait(500);
        QVERIFY(!window.cameraPreview());
    }
};

NORVEL_TEST_MAIN(TestWebcamNoCamera, QApplication)
#include "tst_webcamnocamera.moc"
