#include "mainwindow/scmainwindow.h"
#include "recordingtest.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "recording/scfullscreentoolbar.h"
#include "support/media.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

using namespace recordingtest;

// A full-screen recording through the real program while the toolbar shows:
// the toolbar and its clock are nowhere in the file, what lies beneath them is
// (run under the session's compositor and once more without one).
namespace {

// The desktop for the test: two known colours, left and right.
class Backdrop : public QWidget
{
public:
    Backdrop() { setWindowFlags(Qt::Window | Qt::FramelessWindowHint); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(200, 40, 40));
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(40, 40, 200));
    }
};

QImage frameAt(const QString &file, double seconds)
{
    return media::frameAt(file, seconds).convertToFormat(QImage::Format_RGB32);
}

// Share of the rectangle's pixels that show the backdrop's colour there.
double backdropShare(const QImage &frame, const QRect &rect)
{
    int matching = 0, all = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor expected = x < frame.width() / 2 ? QColor(200, 40, 40) : QColor(40, 40, 200);
            const QColor seen = frame.pixelColor(x, y);
            ++all;
            if (qAbs(seen.red() - expected.red()) < 24 && qAbs(seen.green() - expected.green()) < 24 &&
                qAbs(seen.blue() - expected.blue()) < 24)
                ++matching;
        }
    return all ? double(matching) / all : 0;
}

} // namespace

class TestRecordingExclusion : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;
    std::unique_ptr<Backdrop> backdrop;

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        {
            auto store = settings::openSettings();
            store->setValue(settings::key::firstRun, false);
            store->setValue(settings::key::mouseSwitch, false);
            store->setValue(settings::key::micSwitch, false);
        }
        backdrop = std::make_unique<Backdrop>();
        // One row short of the screen: openbox makes a frameless window of the
        // screen's size a full-screen one, stacked above every other.
        backdrop->setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -1));
        backdrop->show();
        QVERIFY(QTest::qWaitForWindowExposed(backdrop.get()));
        window = std::make_unique<SCMainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->initializeObs();
    }

    void toolbarStaysOutOfTheRecording()
    {
        const QString folder = QDir::homePath() + "/Videos/Norvel";
        QTest::mouseClick(window->findChild<QWidget *>("recordingControlWidget"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return window->isRecordingActive(); }, 10000));
        SCFullscreenToolbar *toolbar = window->toolbar();
        QVERIFY(toolbar && toolbar->isVisible());
        QTest::qWait(1500);
        const QRect first = toolbar->frameGeometry();
        // Where a user drags it to.
        toolbar->move(300, 600);
        QTest::qWait(1500);
        const QRect second = toolbar->frameGeometry();
        QTest::mouseClick(toolbar->findChild<QPushButton *>("recordButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 20000));

        const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Time);
        QVERIFY(!files.isEmpty());
        const QString file = folder + "/" + files.first();
        const QImage before = frameAt(file, 0.8);
        const QImage after = frameAt(file, 2.3);
        QVERIFY2(!before.isNull() && !after.isNull(), qPrintable(QString::number(probe(file).duration)));
        // The toolbar's place (its clock included) shows the backdrop, before and after the move.
        QVERIFY2(backdropShare(before, first) > 0.98, qPrintable(QString::number(backdropShare(before, first))));
        QVERIFY2(backdropShare(after, second) > 0.98, qPrintable(QString::number(backdropShare(after, second))));
        QVERIFY(backdropShare(after, first) > 0.98);
    }
};

NORVEL_TEST_MAIN(TestRecordingExclusion, QApplication)
#include "tst_recordingexclusion.moc"
