#include "tools/sccamerawindow.h"

#include "app/settings.h"
#include "app/sclogger.h"
#include "tools/cameradrag.h"
#include "tools/cameraformats.h"
#include "widgets/stylesheet.h"

#include <QActionGroup>
#include <QCamera>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <exception>

namespace {
const QString kStyleSheet = QStringLiteral(":/res/style/camera-window.qss");
constexpr int kDeviceCheckMs = 2000;
// A started camera that shows nothing for this long is restarted, and waited for
// twice as long after each restart up to the limit: slow USB and virtual cameras
// take several seconds to their first frame, and each restart starts that again.
constexpr int kFrameTimeoutMs = 3000;
constexpr int kLongestFrameTimeoutMs = 24000;
// A camera whose frames stop for this long after they came is restarted. With Qt 6.4
// the first start in a window delivered one frame and then none; a restart streams.
constexpr int kStallTimeoutMs = 1000;
constexpr int kFrameCheckMs = 250;

SCLogger *logger()
{
    return SCLogger::instance();
}

QString rate(float value)
{
    return cameraformats::rateText(value);
}

QString describeFormat(const QCameraFormat &format)
{
    return QStringLiteral("%1x%2 @ %3 FPS")
        .arg(format.resolution().width())
        .arg(format.resolution().height())
        .arg(rate(format.maxFrameRate()));
}
} // namespace

SCCameraWindow::SCCameraWindow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking);
    setWindowFlags(Qt::Tool | Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(200, 112);

    // The picture is drawn in software: with OpenGL, the video widget's GL use in
    // this process made the engine's EGL context fail (EGL_BAD_ACCESS) and every
    // recording made while the camera showed came out without a picture (Qt 6.4,
    // Mesa). Read when the video widget's window is created, just below.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    videoWidget = new QVideoWidget(this);
    videoWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    videoWidget->setAttribute(Qt::WA_MouseTracking);
    videoWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    videoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
    // The picture is a native window that would cover the loading label: it is
    // shown with the first frame (onVideoFrame).
    videoWidget->hide();
    layout->addWidget(videoWidget);

    // Mouse input reaches the window through this (the picture is a native child
    // window that lets input through).
    mouseOverlay = new QWidget(this);
    mouseOverlay->setObjectName(QStringLiteral("mouseOverlay"));
    mouseOverlay->setMouseTracking(true);
    mouseOverlay->setGeometry(rect());
    mouseOverlay->raise();

    loadingLabel = new QLabel(tr("Loading camera..."), this);
    loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLabel->hide();

    loadStyleSheet(this, kStyleSheet);
    resize(400, 225);

    // The session streams into a sink of our own, kept for the window's life, that
    // hands each frame on to the picture, flipped when the mirror is on (Qt 6.4's
    // video widget has no mirror of its own; the frame's flag is honoured).
    frameSink = new QVideoSink(this);
    connect(frameSink, &QVideoSink::videoFrameChanged, this, &SCCameraWindow::onVideoFrame);
    menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("cameraMenu"));
    loadChoice();
    frameWatchdog = new QTimer(this);
    frameWatchdog->setInterval(kFrameCheckMs);
    connect(frameWatchdog, &QTimer::timeout, this, [this] {
        if (camera && camera->isActive() && isVisible() &&
            lastFrameClock.elapsed() > (framesShown ? kStallTimeoutMs : firstFrameTimeoutMs()))
            onNoFrames();
    });

    // Qt's notice of a camera gone or come, quicker than the poll. Queued: Qt sends
    // it from inside its own list update.
    mediaDevices = new QMediaDevices(this);
    connect(mediaDevices, &QMediaDevices::videoInputsChanged, this, &SCCameraWindow::refreshCameraList,
            Qt::QueuedConnection);

    deviceCheckTimer = new QTimer(this);
    deviceCheckTimer->setInterval(kDeviceCheckMs);
    connect(deviceCheckTimer, &QTimer::timeout, this, &SCCameraWindow::refreshCameraList);
    deviceCheckTimer->start();
    refreshCameraList();
}

SCCameraWindow::~SCCameraWindow()
{
    logger()->info(QStringLiteral("Camera window destructor called"));
    deviceCheckTimer->stop();
    delete deviceCheckTimer;
    deviceCheckTimer = nullptr;
    stopCamera();
}

bool SCCameraWindow::refreshCameraList()
{
    const QList<QCameraDevice> devices = deviceList.refresh();
    bool unchanged = devices.size() == cameras.size();
    for (int i = 0; unchanged && i < devices.size(); ++i)
        unchanged = devices[i].id() == cameras[i].id();

    if (unchanged && !devices.isEmpty()) {
        if (camera && !camera->isActive())
            QMetaObject::invokeMethod(this, &SCCameraWindow::startCamera, Qt::QueuedConnection);
        return false;
    }

    QByteArray runningId;
    if (selectedIndex >= 0 && selectedIndex < cameras.size()) {
        if (deviceList.isGone(cameras[selectedIndex].id()))
            noteCameraLost(cameras[selectedIndex]);
        else
            runningId = cameras[selectedIndex].id();
    }
    logger()->info(QStringLiteral("Found %1 camera devices").arg(devices.size()));
    cameras = devices;
    if (!devices.isEmpty()) {
        // A camera that came or went beside the running one leaves it running.
        const auto running = std::find_if(devices.cbegin(), devices.cend(),
                                          [&](const QCameraDevice &d) { return d.id() == runningId; });
        if (camera && !runningId.isEmpty() && running != devices.cend()) {
            selectedIndex = int(running - devices.cbegin());
            return false;
        }
        restartsWithoutFrames = 0;
        // The camera in use went: the others are offered in the menu, none is
        // started in its place; it is started again when it comes back.
        if (cameraLost && CameraDevices::find(devices, wanted.id, wanted.name) < 0) {
            logger()->info(QStringLiteral("Camera %1 is still missing; %2 other cameras are offered in the menu")
                               .arg(wanted.name)
                               .arg(devices.size()));
            return true;
        }
        QMetaObject::invokeMethod(this, [this] { onCameraSelected(startIndex()); }, Qt::QueuedConnection);
        return true;
    }
    restartsWithoutFrames = 0;
    logger()->warning(QStringLiteral("No camera devices detected. Check camera connection and permissions."));
    useFallbackCamera();
    return !unchanged;
}

void SCCameraWindow::noteCameraLost(const QCameraDevice &device)
{
    logger()->warning(QStringLiteral("Camera %1 was disconnected").arg(device.description()));
    stopCamera();
    selectedIndex = -1;
    cameraLost = true;
    showNote(tr("The camera was disconnected"));
}

void SCCameraWindow::showNote(const QString &text)
{
    loadingLabel->setText(text);
    if (isVisible() && !framesShown) {
        // The picture is a native window above the label: a stopped camera's last
        // frame would stay on the screen instead of the note.
        videoWidget->hide();
        loadingLabel->setGeometry(rect());
        loadingLabel->show();
        loadingLabel->raise();
    }
}

int SCCameraWindow::firstFrameTimeoutMs() const
{
    return std::min(kFrameTimeoutMs << std::min(restartsWithoutFrames, 4), kLongestFrameTimeoutMs);
}

void SCCameraWindow::onCameraSelected(int index)
{
    if (index < 0 || index >= cameras.size()) {
        logger()->warning(
            QStringLiteral("Invalid camera index: %1 (available cameras: %2)").arg(index).arg(cameras.size()));
        return;
    }
    const QCameraDevice device = cameras[index];
    logger()->info(QStringLiteral("Selecting camera at index %1: %2").arg(index).arg(device.description()));
    stopCamera();
    // Qt's own list, read now: a camera it no longer lists would crash in its backend.
    if (!CameraDevices::isListed(device.id())) {
        logger()->warning(QStringLiteral("Camera %1 is no longer listed; it is not started").arg(device.description()));
        noteCameraLost(device);
        QMetaObject::invokeMethod(this, &SCCameraWindow::refreshCameraList, Qt::QueuedConnection);
        return;
    }
    selectedIndex = index;
    if (CameraDevices::find({device}, wanted.id, wanted.name) < 0)
        wanted = {device.id(), device.description(), QString()};
    wanted.id = device.id();
    if (!cameraLost)
        showNote(restartsWithoutFrames > 0 ? tr("Starting camera...") : tr("Loading camera..."));

    try {
        camera = new QCamera(device);

        const QList<QCameraFormat> formats = device.videoFormats();
        const QList<CameraFormatInfo> infos = cameraformats::describe(formats);
        int best = cameraformats::findFormat(infos, wanted.format);
        if (best < 0 && !wanted.format.isEmpty())
            logger()->warning(QStringLiteral("Camera %1 does not offer the kept format %2; choosing one")
                                  .arg(device.description(), wanted.format));
        if (best < 0)
            best = cameraformats::largestUsableFormat(infos);
        if (best < 0) {
            logger()->warning(QStringLiteral("No suitable camera format found, will try alternative formats"));
        } else {
            logger()->info(QStringLiteral("Setting camera format: %1").arg(describeFormat(formats[best])));
            camera->setCameraFormat(formats[best]);
        }

        // The output before the camera: Qt 6.4 starts the camera's pipeline as soon
        // as it joins the session, and changing the output of a running pipeline
        // stopped it for good (a black picture).
        captureSession = new QMediaCaptureSession;
        captureSession->setVideoSink(frameSink);
        attachCamera();
    } catch (const std::exception &e) {
        logger()->error(QStringLiteral("Exception when initializing camera: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    } catch (...) {
        logger()->error(QStringLiteral("Unknown exception when initializing camera"));
        return;
    }

    try {
        startCamera();
    } catch (...) {
        logger()->warning(QStringLiteral("Failed to start camera with selected format, trying alternatives"));
        tryAlternativeFormats(device);
    }

    if (videoWidget) {
        videoWidget->setVisible(framesShown);
        videoWidget->update();
        scheduleVideoWidgetUpdate(300);
        scheduleVideoWidgetUpdate(600);
    }
}

void SCCameraWindow::startCamera()
{
    if (!camera) {
        logger()->warning(QStringLiteral("Cannot start camera: camera is null"));
        loadingLabel->hide();
        return;
    }
    try {
        if (captureSession && videoWidget) {
            captureSession->setVideoSink(frameSink);
            videoWidget->setVisible(framesShown);
            videoWidget->update();
        }
        camera->setActive(true);
        lastFrameClock.restart();
        logger()->info(QStringLiteral("Camera started successfully"));

        const QCameraFormat format = camera->cameraFormat();
        if (!format.isNull() && format.resolution().isValid()) {
            logger()->info(QStringLiteral("Active camera format: %1").arg(describeFormat(format)));
            const float aspect = cameraAspect();
            setMinimumSize(200, static_cast<int>(200.0f / aspect));
            const int w = width();
            resize(w, static_cast<int>(float(w) / aspect));
        } else {
            logger()->warning(QStringLiteral("Camera format is null or resolution is not valid"));
        }
        if (videoWidget)
            scheduleVideoWidgetUpdate(200);
        // The label goes with the first frame (onVideoFrame); a camera that never
        // delivers one is restarted or left out by the frame check.
        if (framesShown)
            loadingLabel->hide();
    } catch (const std::exception &e) {
        logger()->error(QStringLiteral("Exception when starting camera: %1").arg(QString::fromLocal8Bit(e.what())));
        tryAlternativeFormats(camera->cameraDevice());
        loadingLabel->hide();
    } catch (...) {
        logger()->error(QStringLiteral("Unknown exception when starting camera"));
        tryAlternativeFormats(camera->cameraDevice());
        loadingLabel->hide();
    }
}

void SCCameraWindow::tryAlternativeFormats(const QCameraDevice &device)
{
    logger()->info(QStringLiteral("Trying alternative camera formats..."));
    if (!camera) {
        logger()->warning(QStringLiteral("Cannot try alternative formats: camera is null"));
        return;
    }
    const QList<QCameraFormat> formats = device.videoFormats();
    if (formats.isEmpty()) {
        logger()->warning(QStringLiteral("No video formats available for this camera"));
        return;
    }
    logger()->info(QStringLiteral("Available formats for camera %1:").arg(device.description()));
    for (int i = 0; i < formats.size(); ++i) {
        const QCameraFormat &f = formats[i];
        logger()->info(QStringLiteral("  Format %1: %2x%3 @ %4-%5 FPS, pixel format: %6")
                           .arg(i)
                           .arg(f.resolution().width())
                           .arg(f.resolution().height())
                           .arg(rate(f.minFrameRate()), rate(f.maxFrameRate()))
                           .arg(int(f.pixelFormat())));
    }

    const QList<CameraFormatInfo> infos = cameraformats::describe(formats);
    const int preferred = cameraformats::preferredFormat(infos);
    if (preferred >= 0) {
        logger()->info(QStringLiteral("Trying preferred format: %1").arg(describeFormat(formats[preferred])));
        camera->setCameraFormat(formats[preferred]);
        camera->setActive(true);
        return;
    }
    for (int i : cameraformats::formatsBySmallestArea(infos)) {
        try {
            logger()->info(QStringLiteral("Trying format: %1").arg(describeFormat(formats[i])));
            camera->setCameraFormat(formats[i]);
            camera->setActive(true);
            return;
        } catch (...) {
            logger()->warning(QStringLiteral("Failed to use format: %1x%2")
                                  .arg(formats[i].resolution().width())
                                  .arg(formats[i].resolution().height()));
        }
    }
    logger()->warning(QStringLiteral("All camera formats failed, trying with default format"));
    try {
        camera->setActive(true);
    } catch (const std::exception &e) {
        logger()->error(
            QStringLiteral("Failed to start camera with default format: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        logger()->error(QStringLiteral("Unknown exception when starting camera with default format"));
    }
}

void SCCameraWindow::useFallbackCamera()
{
    logger()->info(QStringLiteral("Attempting to use fallback camera..."));
    stopCamera();
    selectedIndex = -1;
    try {
        camera = new QCamera; // the system's default camera
        captureSession = new QMediaCaptureSession;
        captureSession->setVideoSink(frameSink);
        // Without any device Qt 6.4's GStreamer backend streams its own test
        // pattern, which would end up in the user's recording: no camera, no picture.
        if (!camera->cameraDevice().isNull())
            attachCamera();
        camera->setActive(true);
        logger()->info(QStringLiteral("Fallback camera started"));
        // A camera that went is named as such, rather than the fallback.
        showNote(cameraLost ? tr("The camera was disconnected") : tr("Using fallback camera"));
    } catch (const std::exception &e) {
        logger()->error(
            QStringLiteral("Failed to initialize fallback camera: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        logger()->error(QStringLiteral("Unknown exception when initializing fallback camera"));
    }
}

void SCCameraWindow::stopCamera()
{
    logger()->info(QStringLiteral("Stopping camera"));
    frameWatchdog->stop();
    framesShown = false;
    if (camera) {
        if (camera->isActive()) {
            try {
                camera->setActive(false);
                logger()->info(QStringLiteral("Camera stopped successfully"));
            } catch (const std::exception &e) {
                logger()->error(
                    QStringLiteral("Exception when stopping camera: %1").arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                logger()->error(QStringLiteral("Unknown exception when stopping camera"));
            }
        } else {
            logger()->info(QStringLiteral("Camera already stopped"));
        }
    }
    if (captureSession) {
        captureSession->setVideoSink(nullptr);
        captureSession->setCamera(nullptr);
    }
    delete camera;
    camera = nullptr;
    delete captureSession;
    captureSession = nullptr;
    if (videoWidget) {
        videoWidget->videoSink()->setVideoFrame(QVideoFrame());
        videoWidget->update();
    }
}

void SCCameraWindow::attachCamera()
{
    if (!camera || !captureSession)
        return;
    captureSession->setCamera(camera);
    startClock.restart();
    lastFrameClock.restart();
    if (selectedIndex >= 0)
        frameWatchdog->start();
}

void SCCameraWindow::onVideoFrame(const QVideoFrame &frame)
{
    if (!frame.isValid() || !camera)
        return;
    QVideoFrame shown(frame);
    shown.setMirrored(mirrored);
    videoWidget->videoSink()->setVideoFrame(shown);
    lastFrameClock.restart();
    if (framesShown)
        return;
    framesShown = true;
    restartsWithoutFrames = 0;
    cameraLost = false;
    loadingLabel->hide();
    videoWidget->show();
    logger()->info(QStringLiteral("First camera frame shown after %1 ms").arg(startClock.elapsed()));
    emit cameraFrameShown();
}

bool SCCameraWindow::isShowingFrames() const
{
    return camera && framesShown && lastFrameClock.elapsed() < 500;
}

void SCCameraWindow::onNoFrames()
{
    if (selectedIndex < 0 || selectedIndex >= cameras.size()) {
        frameWatchdog->stop();
        return;
    }
    // Frames that stop are most often a camera unplugged: the list is read anew
    // before anything is restarted, and a changed list is handled there.
    if (refreshCameraList())
        return;
    const QCameraDevice device = cameras[selectedIndex];
    if (framesShown) {
        logger()->warning(QStringLiteral("Camera %1 stopped delivering frames, restarting it").arg(device.description()));
        onCameraSelected(selectedIndex);
        return;
    }
    logger()->warning(QStringLiteral("No frame from camera %1 for %2 ms, restarting it")
                          .arg(device.description())
                          .arg(firstFrameTimeoutMs()));
    ++restartsWithoutFrames;
    onCameraSelected(selectedIndex);
}

void SCCameraWindow::forceVideoWidgetUpdate()
{
    if (!videoWidget)
        return;
    const QSize size = videoWidget->size();
    videoWidget->resize(size.width() + 1, size.height());
    videoWidget->resize(size);
    videoWidget->setVisible(framesShown);
    videoWidget->update();
    update();
    logger()->info(
        QStringLiteral("Forced video widget update (size: %1x%2)").arg(videoWidget->width()).arg(videoWidget->height()));
}

void SCCameraWindow::scheduleVideoWidgetUpdate(int delayMs)
{
    QTimer::singleShot(delayMs, this, &SCCameraWindow::forceVideoWidgetUpdate);
}

void SCCameraWindow::show()
{
    loadChoice();
    QWidget::show();
    if (!savedGeometry.isValid()) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.right() - 20 - width(), area.bottom() - 20 - height());
        }
    } else {
        setGeometry(savedGeometry);
    }
    loadingLabel->setGeometry(rect());
    loadingLabel->show();
    loadingLabel->raise();
    if (framesShown)
        loadingLabel->hide();
    raise();
    activateWindow();

    // The device list is taken here: Qt's list is not safe to read off the GUI thread.
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    QPointer<SCCameraWindow> self(this);
    QThreadPool::globalInstance()->start([self, devices] {
        checkMultimediaPlugins(devices);
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (!self)
                    return;
                self->refreshCameraList();
                if (!self->deviceCheckTimer) {
                    self->deviceCheckTimer = new QTimer(self);
                    connect(self->deviceCheckTimer, &QTimer::timeout, self, &SCCameraWindow::refreshCameraList);
                    self->deviceCheckTimer->start(5000);
                }
                if (self->videoWidget)
                    self->scheduleVideoWidgetUpdate(200);
            },
            Qt::QueuedConnection);
    });
}

void SCCameraWindow::loadChoice()
{
    const auto store = settings::openSettings();
    wanted = {store->value(settings::key::cameraId).toByteArray(), store->value(settings::key::cameraName).toString(),
              store->value(settings::key::cameraFormat).toString()};
    mirrored = settings::readBool(*store, settings::key::cameraMirror, false);
}

void SCCameraWindow::saveChoice()
{
    const auto store = settings::openSettings();
    store->setValue(settings::key::cameraId, QString::fromUtf8(wanted.id));
    store->setValue(settings::key::cameraName, wanted.name);
    store->setValue(settings::key::cameraFormat, wanted.format);
    store->setValue(settings::key::cameraMirror, mirrored);
    store->sync();
    if (store->status() != QSettings::NoError)
        logger()->error(QStringLiteral("The camera choice could not be written to the settings"));
}

int SCCameraWindow::startIndex()
{
    if (cameras.isEmpty())
        return -1;
    const int found = CameraDevices::find(cameras, wanted.id, wanted.name);
    if (found >= 0)
        return found;
    if (!wanted.name.isEmpty())
        logger()->warning(QStringLiteral("The kept camera %1 is not connected; using %2")
                              .arg(wanted.name, cameras.first().description()));
    wanted = {cameras.first().id(), cameras.first().description(), QString()};
    return 0;
}

void SCCameraWindow::chooseCamera(int index)
{
    if (index < 0 || index >= cameras.size())
        return;
    const QCameraDevice &device = cameras[index];
    logger()->info(QStringLiteral("Camera chosen: %1").arg(device.description()));
    wanted = {device.id(), device.description(), QString()};
    saveChoice();
    cameraLost = false;
    restartsWithoutFrames = 0;
    onCameraSelected(index);
}

void SCCameraWindow::chooseFormat(int index)
{
    if (selectedIndex < 0 || selectedIndex >= cameras.size())
        return;
    const QCameraDevice device = cameras[selectedIndex];
    const QList<CameraFormatInfo> infos = cameraformats::describe(device.videoFormats());
    if (index < 0 || index >= infos.size())
        return;
    wanted = {device.id(), device.description(), cameraformats::formatKey(infos[index])};
    logger()->info(QStringLiteral("Camera format chosen: %1").arg(wanted.format));
    saveChoice();
    restartsWithoutFrames = 0;
    onCameraSelected(selectedIndex);
}

void SCCameraWindow::setMirrored(bool on)
{
    mirrored = on;
    logger()->info(QStringLiteral("Camera picture mirrored: %1").arg(on ? QStringLiteral("yes") : QStringLiteral("no")));
    saveChoice();
}

void SCCameraWindow::contextMenuEvent(QContextMenuEvent *event)
{
    fillMenu();
    menu->popup(event->globalPos());
    event->accept();
}

void SCCameraWindow::fillMenu()
{
    menu->clear();
    qDeleteAll(menu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly));
    const auto heading = [this](const QString &text) { menu->addAction(text)->setEnabled(false); };
    heading(tr("Camera"));
    if (cameras.isEmpty())
        heading(tr("No camera device found!"));
    auto *cameraGroup = new QActionGroup(menu);
    for (int i = 0; i < cameras.size(); ++i) {
        QAction *entry = menu->addAction(cameras[i].description());
        entry->setCheckable(true);
        entry->setChecked(i == selectedIndex);
        cameraGroup->addAction(entry);
        connect(entry, &QAction::triggered, this, [this, i] { chooseCamera(i); });
    }

    if (selectedIndex >= 0 && selectedIndex < cameras.size()) {
        const QList<CameraFormatInfo> infos = cameraformats::describe(cameras[selectedIndex].videoFormats());
        const QCameraFormat current = camera ? camera->cameraFormat() : QCameraFormat();
        const QString currentKey = current.isNull() ? QString() : cameraformats::formatKey(cameraformats::describe({current}).first());
        if (!infos.isEmpty()) {
            menu->addSeparator();
            heading(tr("Format"));
        }
        auto *formatGroup = new QActionGroup(menu);
        for (int i = 0; i < infos.size(); ++i) {
            QString text = tr("%1 × %2 at %3 fps")
                               .arg(infos[i].resolution.width())
                               .arg(infos[i].resolution.height())
                               .arg(cameraformats::rateText(infos[i].maxFrameRate));
            // The same size and rate in two pixel formats: told apart by that.
            const QString sizeAndRate = cameraformats::formatKey(infos[i]).section(QLatin1Char(':'), 0, 0);
            if (std::count_if(infos.cbegin(), infos.cend(), [&](const CameraFormatInfo &other) {
                    return cameraformats::formatKey(other).section(QLatin1Char(':'), 0, 0) == sizeAndRate;
                }) > 1)
                text += QStringLiteral(" (%1)").arg(infos[i].pixelFormat);
            QAction *entry = menu->addAction(text);
            entry->setCheckable(true);
            entry->setChecked(cameraformats::formatKey(infos[i]) == currentKey);
            formatGroup->addAction(entry);
            connect(entry, &QAction::triggered, this, [this, i] { chooseFormat(i); });
        }
    }

    menu->addSeparator();
    QAction *mirror = menu->addAction(tr("Mirror"));
    mirror->setCheckable(true);
    mirror->setChecked(mirrored);
    connect(mirror, &QAction::toggled, this, &SCCameraWindow::setMirrored);
}

void SCCameraWindow::hideCameraWindow()
{
    savedGeometry = geometry();
    cameraLost = false;
    stopCamera();
    hide();
}

void SCCameraWindow::checkMultimediaPlugins(const QList<QCameraDevice> &devices)
{
    SCLogger *log = logger();
    log->info(QStringLiteral("Checking Qt Multimedia plugins..."));
    log->info(QStringLiteral("Qt version: %1").arg(QStringLiteral(QT_VERSION_STR)));
    log->info(QStringLiteral("Qt plugin paths:"));
    const QStringList paths = QCoreApplication::libraryPaths();
    for (const QString &path : paths) {
        log->info(QStringLiteral("  - %1").arg(path));
        const QDir multimedia(path + QStringLiteral("/multimedia"));
        if (!multimedia.exists()) {
            log->warning(QStringLiteral("    * No multimedia directory in %1").arg(path));
            continue;
        }
        log->info(QStringLiteral("    * multimedia plugins:"));
        const QStringList files = multimedia.entryList(QDir::Files, QDir::Unsorted);
        for (const QString &file : files)
            log->info(QStringLiteral("      - %1").arg(file));
    }
    if (devices.isEmpty())
        log->warning(QStringLiteral("QMediaDevices reports NO video input devices are available"));
    else
        log->info(QStringLiteral("QMediaDevices reports video input devices are available"));
    for (const QCameraDevice &device : devices) {
        log->info(QStringLiteral("Camera: %1").arg(device.description()));
        log->info(QStringLiteral("  - ID: %1").arg(QString::fromUtf8(device.id())));
        log->info(QStringLiteral("  - Is default: %1").arg(device.isDefault() ? QStringLiteral("Yes") : QStringLiteral("No")));
        const QList<QCameraFormat> formats = device.videoFormats();
        log->info(QStringLiteral("  - Supported formats: %1").arg(formats.size()));
        for (const QCameraFormat &format : formats)
            log->info(QStringLiteral("    * %1").arg(describeFormat(format)));
    }
}

float SCCameraWindow::cameraAspect() const
{
    if (!camera)
        return 1.0f;
    const QSize size = camera->cameraFormat().resolution();
    if (camera->cameraFormat().isNull() || !size.isValid() || size.height() == 0)
        return 1.0f;
    return float(size.width()) / float(size.height());
}

void SCCameraWindow::updateCursor(const QPoint &position)
{
    setCursor(cameradrag::cursorFor(cameradrag::hitTest(position, size())));
}

void SCCameraWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        isPressed = true;
        dragStartPos = event->globalPosition().toPoint();
        operation = int(cameradrag::hitTest(event->position().toPoint(), size()));
        savedGeometry = geometry();
        event->accept();
        return;
    }
    // Left to Qt, which turns a right press into the menu's context-menu event.
    event->ignore();
}

void SCCameraWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        isPressed = false;
        operation = 0;
        updateCursor(event->position().toPoint());
    }
    event->accept();
}

void SCCameraWindow::mouseMoveEvent(QMouseEvent *event)
{
    updateCursor(event->position().toPoint());
    if ((event->buttons() & Qt::LeftButton) && isPressed) {
        const QPoint delta = event->globalPosition().toPoint() - dragStartPos;
        setGeometry(cameradrag::dragGeometry(CameraOperation(operation), savedGeometry, delta, cameraAspect(),
                                             minimumWidth()));
    }
    event->accept();
}

void SCCameraWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 46, 240));
    painter.drawRoundedRect(rect(), 5.0, 5.0);
}

void SCCameraWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    emit windowGeometryChanged(pos(), pos() + QPoint(width(), height()));
}

void SCCameraWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit windowGeometryChanged(pos(), pos() + QPoint(width(), height()));
    if (videoWidget && mouseOverlay)
        mouseOverlay->setGeometry(rect());
}

void SCCameraWindow::closeEvent(QCloseEvent *event)
{
    logger()->info(QStringLiteral("Camera window closing"));
    stopCamera();
    event->accept();
    savedGeometry = geometry();
    stopCamera();
    hide();
}

void SCCameraWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    logger()->info(QStringLiteral("Camera window shown"));
    if (!cameras.isEmpty()) {
        logger()->info(QStringLiteral("Selecting the camera after window show"));
        onCameraSelected(startIndex());
    }
    if (videoWidget)
        scheduleVideoWidgetUpdate(100);
}

void SCCameraWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    logger()->info(QStringLiteral("Camera window hidden"));
    if (camera && camera->isActive()) {
        logger()->info(QStringLiteral("Stopping camera when window is hidden"));
        camera->setActive(false);
    }
}
