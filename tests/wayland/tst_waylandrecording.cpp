// Recording a Wayland desktop through the main window, as a user does it: the
// screen comes through the portal; the start control is also the stop, since
// the program cannot place its toolbar there. Checked against grim.
#include "mainwindow/scmainwindow.h"

#include "app/settings.h"
#include "engine/obswrapper.h"
#include "platform/screencast.h"
#include "recording/scfullscreentoolbar.h"
#include "support/media.h"
#include "support/testenv.h"
#include "tools/areaselector.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <memory>

namespace {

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
        qWarning() << "grim failed:" << process.error() << process.exitCode() << process.readAllStandardError();
        return {};
    }
    return QImage::fromData(process.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
}

QImage frameNearEnd(const QString &file, double secondsFromEnd)
{
    return media::frameNearEnd(file, secondsFromEnd).convertToFormat(QImage::Format_RGB32);
}

// How far a lossy recording's frame is from the picture: the mean difference
// per channel, and the share of pixels off by more than 32 in some channel.
struct Closeness
{
    double mean = 255;
    double farShare = 1;
};

Closeness closeness(const QImage &a, const QImage &b)
{
    Closeness c;
    if (a.size() != b.size() || a.isNull())
        return c;
    double sum = 0;
    qint64 far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(ra[x]) - qRed(rb[x])), dg = std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                      db = std::abs(qBlue(ra[x]) - qBlue(rb[x]));
            sum += dr + dg + db;
            far += std::max({dr, dg, db}) > 32;
        }
    }
    const double n = double(a.width()) * a.height();
    c.mean = sum / (3 * n);
    c.farShare = double(far) / n;
    return c;
}

QString probeSize(const QString &file)
{
    return testenv::run(QStringLiteral("ffprobe"),
                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                         QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"),
                         QStringLiteral("-of"), QStringLiteral("csv=p=0:s=x"), file});
}

double probeDuration(const QString &file)
{
    return testenv::run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                   QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), file})
        .toDouble();
}

} // namespace

class tst_WaylandRecording : public QObject
{
    Q_OBJECT

    std::unique_ptr<SCMainWindow> window;
    QString folder;

    template<typename T>
    T *child(const char *name) const
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QString newRecording(const QStringList &before) const
    {
        QStringList now = QDir(folder).entryList(QDir::Files, QDir::Time | QDir::Reversed);
        for (const QString &name : before)
            now.removeOne(name);
        return now.isEmpty() ? QString() : folder + QLatin1Char('/') + now.last();
    }
    // Records for ms from the start control and stops from the same control;
    // the grim picture taken a moment before the stop in *picture.
    QString record(int ms, const QRect &area, QImage *picture);

private Q_SLOTS:
    void initTestCase();
    void fullScreenMatchesGrim();
    void regionIsTheCroppedArea();
    void windowTileSaysWhy();
    void sigtermFinishesTheFile();
};

QString tst_WaylandRecording::record(int ms, const QRect &area, QImage *picture)
{
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton); // the countdown runs in here
    if (!QTest::qWaitFor([&] { return window->isRecordingActive(); }, 10000)) {
        qWarning() << "the recording did not start";
        return QString();
    }
    QTest::qWait(ms);
    // The stop is where the start was: the main window stays, no toolbar shows.
    if (!window->isVisible() || window->isMinimized()
        || child<QLabel>("recordingLabel")->text() != QStringLiteral("Stop Recording")) {
        qWarning() << "no stop where the start was:" << window->isVisible() << window->isMinimized()
                   << child<QLabel>("recordingLabel")->text();
        return QString();
    }
    if (window->toolbar() && window->toolbar()->isVisible()) {
        qWarning() << "the toolbar shows";
        return QString();
    }
    *picture = grim(area);
    QTest::qWait(300);
    QTest::mouseClick(child<QWidget>("recordingControlWidget"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !window->isRecordingActive(); }, 30000)) {
        qWarning() << "the recording did not stop";
        return QString();
    }
    return newRecording(before);
}

void tst_WaylandRecording::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("NORVEL_SESSION") || !platform::isPortalSession())
        QSKIP("needs the Wayland session (scripts/session --wayland)");
    folder = QDir::homePath() + QStringLiteral("/Videos/Norvel");
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::micSwitch, false);
        store->setValue(settings::key::speakerSwitch, false);
    }
    window = std::make_unique<SCMainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->initializeObs();
    QVERIFY(window->engine());
}

void tst_WaylandRecording::fullScreenMatchesGrim()
{
    QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
    QImage picture;
    const QString file = record(5000, QRect(), &picture);
    QVERIFY(!file.isEmpty());
    QCOMPARE(probeSize(file), QStringLiteral("1920x1080"));
    QVERIFY2(probeDuration(file) >= 4.5, qPrintable(QString::number(probeDuration(file))));
    QVERIFY(!picture.isNull());
    // The still screen (the main window's clock aside) as grim saw it just before the stop.
    const Closeness c = closeness(frameNearEnd(file, 0.2), picture);
    QVERIFY2(c.mean < 3 && c.farShare < 0.01, qPrintable(QStringLiteral("mean %1, far %2").arg(c.mean).arg(c.farShare)));
}

void tst_WaylandRecording::regionIsTheCroppedArea()
{
    // The area selector covers the output (full screen: the desktop places windows).
    QTest::mouseClick(child<QWidget>("selectRegionWidget"), Qt::LeftButton);
    QPointer<AreaSelector> selector;
    QVERIFY(QTest::qWaitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<AreaSelector *>(w); s && s->isVisible())
                selector = s;
        return selector != nullptr;
    }, 5000));
    QVERIFY(QTest::qWaitForWindowExposed(selector));
    QTRY_VERIFY_WITH_TIMEOUT(selector->isFullScreen(), 5000);
    QTest::qWait(300);
    // The drag as Qt delivers it: the headless sway has no pointer device, so
    // its seat offers clients no pointer for `swaymsg seat seat0 cursor` to move.
    const QPoint from(300, 200), to(1100, 650);
    QTest::mousePress(selector, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(selector, from + (to - from) * i / 10, 15);
    QTest::mouseRelease(selector, Qt::LeftButton, {}, to);
    QTRY_VERIFY_WITH_TIMEOUT(!selector || !selector->isVisible(), 5000);
    const QRect area = AreaSelector::spannedArea(from, to);
    QCOMPARE(child<QLineEdit>("widthLineEdit")->text().toInt(), area.width());
    QCOMPARE(child<QLineEdit>("heightLineEdit")->text().toInt(), area.height());

    QImage picture;
    const QString file = record(2000, area, &picture);
    QVERIFY(!file.isEmpty());
    const QSize size = picture.size();
    QVERIFY(!size.isEmpty());
    // The frame's size is even and a multiple of 4 wide: the area's own pixels fill it.
    const QImage frame = frameNearEnd(file, 0.2);
    QCOMPARE(frame.width(), (area.width() + 3) / 4 * 4);
    QCOMPARE(frame.height(), (area.height() + 1) / 2 * 2);
    const Closeness c = closeness(frame.copy(QRect(QPoint(0, 0), size)), picture);
    QVERIFY2(c.mean < 3 && c.farShare < 0.01, qPrintable(QStringLiteral("mean %1, far %2").arg(c.mean).arg(c.farShare)));
    QTest::mouseClick(child<QWidget>("fullScreenWidget"), Qt::LeftButton);
}

void tst_WaylandRecording::windowTileSaysWhy()
{
    if (platform::portalWindowSourceAvailable())
        QSKIP("this desktop offers single windows");
    const QString why = SCMainWindow::windowSourceMissingText();
    QCOMPARE(child<QWidget>("selectWindowWidget")->toolTip(), why);
    QCOMPARE(child<QWidget>("selectWindowShotWidget")->toolTip(), why);
}

void tst_WaylandRecording::sigtermFinishesTheFile()
{
    // The program itself, ended by SIGTERM while it records: the file is complete.
    testenv::PrivateHome home;
    QVERIFY(home.isValid());
    // The desktop's own runtime folder: its Wayland and PipeWire sockets are there.
    QProcessEnvironment environment = home.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(testenv::norvelExecutable(), {});
    QVERIFY(program.waitForStarted());
    const QString videos = home.path() + QStringLiteral("/home/Videos/Norvel");
    QString log;
    QVERIFY(QTest::qWaitFor([&] {
        const QStringList logs = QDir(home.logFolder()).entryList({QStringLiteral("*.log")});
        if (!logs.isEmpty()) {
            QFile f(home.logFolder() + QLatin1Char('/') + logs.first());
            if (f.open(QIODevice::ReadOnly))
                log = QString::fromUtf8(f.readAll());
        }
        return log.contains(QStringLiteral("OBS initialized successfully"));
    }, 30000));
    // The running instance is asked to record, as a desktop shortcut does.
    QProcess toggle;
    toggle.setProcessEnvironment(environment);
    toggle.start(testenv::norvelExecutable(), {QStringLiteral("--toggle-recording")});
    QVERIFY(toggle.waitForFinished(20000));
    QVERIFY(QTest::qWaitFor([&] {
        QFile f(home.logFolder() + QLatin1Char('/') + QDir(home.logFolder()).entryList({QStringLiteral("*.log")}).first());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Recording status: 0");
    }, 20000));
    QTest::qWait(2000);
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    const QStringList files = QDir(videos).entryList({QStringLiteral("*.mp4")});
    QCOMPARE(files.size(), 1);
    const QString file = videos + QLatin1Char('/') + files.first();
    QCOMPARE(probeSize(file), QStringLiteral("1920x1080"));
    QVERIFY2(probeDuration(file) >= 1.5, qPrintable(QString::number(probeDuration(file))));
}

QTEST_MAIN(tst_WaylandRecording)
#include "tst_waylandrecording.moc"
