#include "cameratest.h"

#include "app/sclogger.h"
#include "support/testenv.h"
#include "tools/sccamerawindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

namespace cameratest {

namespace {
QString g_logPath;
}

bool waitForLiveFrames(SCCameraWindow *window, int timeoutMs)
{
    QElapsedTimer total, live;
    total.start();
    bool showing = false;
    while (total.elapsed() < timeoutMs) {
        if (!window->isShowingFrames()) {
            showing = false;
        } else if (!showing) {
            showing = true;
            live.start();
        } else if (live.elapsed() >= 1500) {
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

void startLog()
{
    // The main window starts it on its default file; then that one is read.
    if (!SCLogger::instance()->isInitialized()) {
        const QString path = QDir::temp().filePath(QStringLiteral("camera-test.log"));
        QFile::remove(path);
        SCLogger::instance()->init(path);
    }
    g_logPath = SCLogger::instance()->logFilePath();
}

QString logText()
{
    QFile file(g_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

int logCount(const QString &line)
{
    return logText().count(line);
}

QColor screenColour(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

int whitePixels(const QRect &area)
{
    const QImage image =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
    return count;
}

bool isGreen(const QColor &colour)
{
    // videotestsrc's "green" through YUV and back: about (0, 255, 0).
    return colour.isValid() && colour.green() > 200 && colour.red() < 60 && colour.blue() < 60;
}

bool plugCamera(const QString &folder, const QString &name, const QString &formats)
{
    const QString hidden = folder + QStringLiteral("/.") + name;
    QFile file(hidden);
    if (!file.open(QIODevice::WriteOnly) || file.write(formats.toUtf8()) != formats.toUtf8().size())
        return false;
    file.close();
    return QFile::rename(hidden, folder + QLatin1Char('/') + name);
}

bool unplugCamera(const QString &folder, const QString &name)
{
    return QFile::remove(folder + QLatin1Char('/') + name);
}

} // namespace cameratest
