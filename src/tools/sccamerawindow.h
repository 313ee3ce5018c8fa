#pragma once

#include "tools/cameradevices.h"

#include <QCameraDevice>
#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QCamera;
class QLabel;
class QMenu;
class QMediaCaptureSession;
class QMediaDevices;
class QTimer;
class QVideoFrame;
class QVideoSink;
class QVideoWidget;

// The webcam's live picture in a small frameless, always-on-top window that the
// user places over the screen, so that it is part of a screen recording. Picks a
// camera and a format, falls back through other formats and finally the default
// camera, polls the device list every 2 s (and follows Qt's change notice), and
// keeps the camera's aspect ratio while it is moved and resized. A camera that
// went is never started again; the window then says so. Its right-click menu
// chooses the camera, its format and a mirrored picture, kept in the settings
// for the next time the window opens.
class SCCameraWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SCCameraWindow(QWidget *parent = nullptr);
    ~SCCameraWindow() override;

    // Places (bottom-right of the available area on the first show, else where it
    // was), shows and raises the window and writes the multimedia diagnostics.
    void show();
    void hideCameraWindow();

    // The devices the window chooses from (the kept camera is started, else index 0).
    QList<QCameraDevice> cameraList() const { return cameras; }
    QCamera *currentCamera() const { return camera; }
    // True while the running camera's frames reach the picture (the last one came
    // less than half a second ago).
    bool isShowingFrames() const;
    bool isMirrored() const { return mirrored; }

    // The menu's choices, kept in the settings: a camera of cameraList(), a format
    // of the running camera's device, the picture flipped left-right.
    void chooseCamera(int index);
    void chooseFormat(int index);
    void setMirrored(bool on);

Q_SIGNALS:
    void windowGeometryChanged(QPoint topLeft, QPoint bottomRight);
    // The first frame of a newly started camera reached the picture.
    void cameraFrameShown();

public Q_SLOTS:
    void onCameraSelected(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // True when the usable list changed (and a new selection is under way).
    bool refreshCameraList();
    void startCamera();
    void tryAlternativeFormats(const QCameraDevice &device);
    void useFallbackCamera();
    void stopCamera();
    void forceVideoWidgetUpdate();
    void scheduleVideoWidgetUpdate(int delayMs);
    static void checkMultimediaPlugins(const QList<QCameraDevice> &devices);
    float cameraAspect() const;
    void updateCursor(const QPoint &position);

    void attachCamera();
    void onVideoFrame(const QVideoFrame &frame);
    void onNoFrames();
    int firstFrameTimeoutMs() const;
    void showNote(const QString &text);
    void noteCameraLost(const QCameraDevice &device);
    // The kept choice (settings) becomes the wanted camera.
    void loadChoice();
    void saveChoice();
    // Where the wanted camera is in `cameras`; when it is not there, the first one.
    int startIndex();
    void fillMenu();

    QPoint dragStartPos;
    bool isPressed = false;
    int operation = 0;
    QRect savedGeometry;
    QVideoWidget *videoWidget = nullptr;
    QCamera *camera = nullptr;
    QMediaCaptureSession *captureSession = nullptr;
    QList<QCameraDevice> cameras;
    QTimer *deviceCheckTimer = nullptr;
    QLabel *loadingLabel = nullptr;

    QWidget *mouseOverlay = nullptr;
    // Restarted by every frame; runs out when a started camera shows nothing.
    QTimer *frameWatchdog = nullptr;
    bool framesShown = false;
    int selectedIndex = -1;
    int restartsWithoutFrames = 0;
    QElapsedTimer startClock;
    QElapsedTimer lastFrameClock;
    CameraDevices deviceList;
    QMediaDevices *mediaDevices = nullptr;
    // The camera that was in use went; said in the window until a picture shows.
    bool cameraLost = false;

    // The camera to show: the kept choice, or the one started in its place. An
    // empty format: the window's own rule picks one.
    struct Choice
    {
        QByteArray id;
        QString name;
        QString format;
    };
    Choice wanted;
    bool mirrored = false;
    // The camera's frames come here and go on to the picture, mirrored if asked.
    QVideoSink *frameSink = nullptr;
    QMenu *menu = nullptr;
};
