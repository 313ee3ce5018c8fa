#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSettings>
#include <QTime>

#include "library/scfilemanager.h"

#include <memory>

class QMenu;
class QPushButton;
class QTimer;
class FramelessWindowAgent;
class ObsWrapper;
class SCCameraWindow;
class SCCountdownWidget;
class SCFullscreenToolbar;
class SCTranslator;

namespace Ui {
class SCMainWindow;
}

// The one main window: a frameless, fixed-size frame with its own title bar, a
// sidebar of three tabs and a stack of three pages. Split into files by concern:
// scmainwindow.cpp (frame), scmainwindow_menu.cpp (main menu and language),
// scmainwindow_files.cpp (Files page), scmainwindow_options.cpp (recording
// options), scmainwindow_recording.cpp (recording controller),
// scmainwindow_camera.cpp (webcam switch and camera window).
class SCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCMainWindow(QWidget *parent = nullptr);
    ~SCMainWindow() override;

    void setTranslator(std::shared_ptr<SCTranslator> translator);

    // The text of the message-box style sheet, empty when it cannot be read.
    static QString messageBoxStyleSheet();
    // Moves another top-level window so that its centre lies on this window's centre.
    void centerOnWindow(QWidget *other) const;
    // After a recording stopped: the Files page on the recording's type, newest entry selected.
    void showLibraryAfterRecording();

    // Engine bring-up, run once shortly after the window is first shown.
    void initializeObs();
    ObsWrapper *engine() const { return obsWrapper.get(); }
    SCFullscreenToolbar *toolbar() const { return fullscreenToolbar; }
    SCCameraWindow *cameraPreview() const { return cameraWindow; }
    bool isRecordingActive() const { return recordingActive; }

public Q_SLOTS:
    void retranslateUi();
    void onSidebarTabClicked();
    void onRecordingTabClicked();
    void onVideoTabClicked();
    void onAudioTabClicked();
    void onImageTabClicked();
    void onOpenTypeFolderClicked();
    void onMenuClicked();
    void onLanguageChanged(const QString &language);

    void startRecordingHandler();
    void stopRecording();
    void onStartRecordingClicked();
    void onStopRecordingClicked();
    void onFullScreenClicked();
    void onChangeLocationClicked();
    void onSaveLocationClicked();
    void onRatioSelectionChanged(const QString &ratio);
    void onShowCameraClicked();
    void onHideCameraClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Frame (scmainwindow.cpp)
    void loadStyleSheet();
    void initDefaultSettings();
    void setupConnections();
    void openWelcomePageOnFirstRun();
    bool titleButtonEvent(QPushButton *button, QEvent *event);
    bool titleDragEvent(QEvent *event);

    // Main menu and language (scmainwindow_menu.cpp)
    QMenu *createMenu(QWidget *parent, const QString &title = QString());
    void addLanguageMenu(QMenu *menu);
    void addHelpMenu(QMenu *menu);
    void switchLanguage(const QString &language);
    void applyLanguage(const QString &language);

    // Files page (scmainwindow_files.cpp)
    void setupFilesPage();
    void showFilesOfType(const QString &type);
    void updateDeleteFilesButton();
    // The Files sidebar tab and page, as after a new recording or screenshot.
    void showFilesPage();

    // Recording options (scmainwindow_options.cpp)
    void loadSettings();
    void setupRecordingOptions();
    void onScreenSwitchChanged(bool checked);
    void onSpeakerSwitchChanged(bool checked);
    void onMicSwitchChanged(bool checked);
    void onMouseSwitchChanged(bool checked);
    void onRecordFormatChanged(int index);
    void onLockToggled(bool checked);
    void ensureVideoFormat();
    void highlightRecordingMode(QWidget *tile);
    bool recordingModeTileEvent(QWidget *tile, QEvent *event);
    void setAreaToScreen();

    // Webcam switch and camera window (scmainwindow_camera.cpp)
    void setupCameraToggle();
    void onWebcamSwitchToggled(bool checked);
    void createCameraWindow();
    void positionCameraWindow();

    // Recording controller (scmainwindow_recording.cpp)
    void applyRecordingArea();
    bool prepareRecording();
    void beginRecording(const QString &basePath, int format);
    // Base path (no extension) of the next recording, or empty when the custom
    // name cannot be used (the user was told why).
    QString makeRecordingFilePath(int format);
    void onRecordStatusChanged(int status);
    void updateRecordingTime();
    void ensureFullscreenToolbar();
    int currentRecordFormat() const;
    QRect recordingArea() const;

    std::unique_ptr<Ui::SCMainWindow> ui;
    bool recordingActive = false;
    std::unique_ptr<ObsWrapper> obsWrapper;
    QPoint areaTopLeft{-1, -1};
    QPoint areaBottomRight{-1, -1};
    QString saveLocation;
    SCFullscreenToolbar *fullscreenToolbar = nullptr;
    QTimer *recordTimer = nullptr;
    QTime recordTime;
    bool screenEnabled = true;
    QPointer<SCCountdownWidget> countdownWidget;
    bool countdownCancelled = false;
    int recordingMode = 0; // 0 full screen, 1 window, 2 region
    QMetaObject::Connection speakerMeterConnection;
    QMetaObject::Connection micMeterConnection;
    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<QSettings> settings;
    // Saves the library once more when the window goes, before the form's widgets.
    std::unique_ptr<SCFileManager> fileManager;
    FramelessWindowAgent *windowAgent = nullptr;
    QPoint lastDragPosition;
    bool dragging = false;
    SCCameraWindow *cameraWindow = nullptr;
    bool cameraWindowPending = false;
};
