#include "enginetest.h"

#include "engine/obswrapper.h"
#include "support/media.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace enginetest {

QString Probe::codecs() const
{
    QStringList names;
    for (const Stream &s : streams)
        names.append(s.codec);
    names.sort(); // muxers differ in the order they put the streams in
    return names.join(QLatin1Char('+'));
}

Probe probe(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-of", "json", file});
    Probe result;
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const QJsonObject format = root.value("format").toObject();
    result.formatName = format.value("format_name").toString();
    result.duration = format.value("duration").toString().toDouble();
    for (const QJsonValue &v : root.value("streams").toArray()) {
        const QJsonObject o = v.toObject();
        result.streams.append({o.value("codec_type").toString(), o.value("codec_name").toString(),
                               o.value("width").toInt(), o.value("height").toInt()});
    }
    result.ok = true;
    return result;
}

bool decodesCleanly(const QString &file, QString *errors)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-f", "null", "-"});
    if (!p.waitForFinished(60000))
        return false;
    const QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (errors)
        *errors = text;
    return p.exitCode() == 0 && text.isEmpty();
}

QList<qint16> decodeSound(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:a:0", "-ac", "1", "-ar",
                                       QString::number(kSoundRate), "-f", "s16le", "-"});
    QList<qint16> samples;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return samples;
    const QByteArray raw = p.readAllStandardOutput();
    samples.resize(raw.size() / 2);
    std::memcpy(samples.data(), raw.constData(), size_t(samples.size()) * 2);
    return samples;
}

QList<QImage> decodeFrames(const QString &file, int w, int h, int fps)
{
    QProcess p;
    const QString scale = QStringLiteral("scale=%1:%2").arg(w).arg(h);
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", file, "-map", "0:v:0", "-vsync", "passthrough", "-vf",
                                       fps > 0 ? QStringLiteral("fps=%1,").arg(fps) + scale : scale, "-f", "rawvideo",
                                       "-pix_fmt", "rgb24", "-"});
    QList<QImage> frames;
    if (!p.waitForFinished(60000))
        return frames;
    const QByteArray raw = p.readAllStandardOutput();
    const qsizetype size = qsizetype(w) * h * 3;
    for (qsizetype at = 0; at + size <= raw.size(); at += size)
        frames.append(QImage(reinterpret_cast<const uchar *>(raw.constData() + at), w, h, w * 3,
                             QImage::Format_RGB888)
                          .copy());
    return frames;
}

QImage frameAt(const QString &file, double seconds)
{
    return media::frameAt(file, seconds);
}

bool nearColour(QColor c, QColor e, int tolerance)
{
    return qAbs(c.red() - e.red()) <= tolerance && qAbs(c.green() - e.green()) <= tolerance
           && qAbs(c.blue() - e.blue()) <= tolerance;
}

ColourWindow::ColourWindow(const QRect &geometry, QList<QColor> quadrants)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
    , colours(std::move(quadrants))
{
    setGeometry(geometry);
}

void ColourWindow::setColours(QList<QColor> quadrants)
{
    colours = std::move(quadrants);
    repaint();
}

void ColourWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int hw = width() / 2, hh = height() / 2;
    p.fillRect(0, 0, hw, hh, colours.value(0));
    p.fillRect(hw, 0, width() - hw, hh, colours.value(1));
    p.fillRect(0, hh, hw, height() - hh, colours.value(2));
    p.fillRect(hw, hh, width() - hw, height() - hh, colours.value(3));
}

NoiseWindow::NoiseWindow(const QRect &geometry)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint)
{
    setGeometry(geometry);
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    timer->start(33);
}

void NoiseWindow::paintEvent(QPaintEvent *)
{
    QImage noise(size(), QImage::Format_RGB32);
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        rng->fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
    QPainter(this).drawImage(0, 0, noise);
}

static double recordSpan = 0;

QList<int> record(ObsWrapper &obs, const QString &base, int w, int h, int format, int ms,
                  const std::function<void()> &during)
{
    QList<int> statuses;
    QMetaObject::Connection c =
        QObject::connect(&obs, &ObsWrapper::recordStatusChanged, [&statuses](int s) { statuses.append(s); });
    obs.setupFFmpeg(base, uint32_t(w), uint32_t(h), 30, 4, format);
    QElapsedTimer span;
    span.start();
    obs.startRecording();
    // The recording's time runs from status 0, when frames are flowing.
    testenv::waitUntil([&] { return !statuses.isEmpty(); }, 10000);
    if (during)
        during();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !statuses.contains(2))
        QTest::qWait(10);
    if (!statuses.contains(2))
        obs.stopRecording(false);
    testenv::waitUntil([&] { return statuses.contains(2); }, 15000);
    recordSpan = span.elapsed() / 1000.0;
    QObject::disconnect(c);
    return statuses;
}

double lastRecordSpan()
{
    return recordSpan;
}

} // namespace enginetest
