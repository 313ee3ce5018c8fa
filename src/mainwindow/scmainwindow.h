#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTime>

#include "library/scfilemanager.h"
#include "widgets/titlebardrag.h"

namespace recovery {
struct Outcome;
}

#include <memory>

class QMenu;
class QScreen;
class QToolButton;
class QThread;
class QPushButton;
class QTimer;
class FramelessWindowAgent;
class ObsWrapper;
class SCCameraWindow;
class SCCountdownWidget;
class AreaSelector;
class SCFullscreenToolbar;
class RecordingHealth;
class SCScreenshot;
class SCScreenshotWindow;
class StillScreen;
class SCTranslator;
class DrawWindow;
class WindowHighlighter;
class TrayIcon;
class SavedNotices;

namespace platform {
class GlobalHotkey;
enum class InstanceCommand : int;
}

namespace Ui {
class SCMainWindow;
}

// The one main window: a frameless, fixed-size frame with its own title bar, a
// sidebar of three tabs and a stack of three pages. Split into files by concern:
// scmainwindow.cpp (frame), scmainwindow_menu.cpp (main menu and language),
// scmainwindow_files.cpp (Files page), scmainwindow_options.cpp (recording
// options), scmainwindow_recording.cpp (recording controller),
// scmainwindow_screenshot.cpp (Screenshot page), scmainwindow_hotkeys.cpp
// (global hot keys), scmainwindow_dialogs.cpp (settings, update and about windows),
// scmainwindow_camera.cpp (webcam switch and camera window), scmainwindow_desktop.cpp
// (tray icon, notifications and clipboard).
class SCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCMainWindow(QWidget *parent = nullptr);
    ~SCMainWindow() override;

    void setTranslator(std::shared_ptr<SCTranslator> translator);
    // Where start-up kept a damaged settings file; the user is told with the library's notice.
    void setDamagedSettingsCopy(const QString &path) { damagedSettingsCopy = path; }

    // The text of the message-box style sheet, empty when it cannot be read.
    static QString messageBoxStyleSheet();
    // Moves another top-level window so that its centre lies on this window's centre.
    void centerOnWindow(QWidget *other) const;
    // After a recording stopped: the Files page on the recording's type, newest entry selected.
    void showLibraryAfterRecording();

    // Engine bring-up, run once shortly after the window is first shown.
    void initializeObs();
    // Stops a recording and waits for its file, when the program ends without
    // a close (also after the display went: nothing here needs it). False when
    // the file was not complete in time.
    bool finishRecordingNow();
    // The same once the display has gone (a logout, a crash of the X
    // server): no window is touched any more, the file still enters the library.
    bool finishWithoutDisplay();
    ObsWrapper *engine() const { return obsWrapper.get(); }
    SCFullscreenToolbar *toolbar() const { return fullscreenToolbar; }
    // What is wrong with the recording under way (null before the first one).
    RecordingHealth *health() const { return recordingHealth; }
    SCCameraWindow *cameraPreview() const { return cameraWindow; }
    bool isRecordingActive() const { return recordingActive; }
    bool isRecordingPaused() const;
    // Why the Select Window tiles do nothing where the desktop shares whole screens only.
    static QString windowSourceMissingText();
    SCScreenshotWindow *currentScreenshotWindow() const;

    // The global hot keys as the settings name them, again: at construction
    // and after the settings were saved.
    void setupHotkeys();
    // The keys named in the settings that another program kept from us.
    QStringList unavailableHotkeys() const { return hotkeysNotTaken; }
    // The keys named in the settings that this keyboard has no key for.
    QStringList hotkeysWithoutKey() const { return hotkeysNoKey; }
    // The keys named in the settings that the program takes for something else
    // (the window picker's Ctrl+Shift+H).
    QStringList hotkeysUsedByProgram() const { return hotkeysUsedHere; }
    // Lets every global hot key go while the settings window records a key
    // (it would otherwise fire instead of being recorded), and takes them again.
    void suspendHotkeys(bool suspended);
    DrawWindow *frame() const { return drawWindow; }
    WindowHighlighter *highlighter() const { return windowHighlighter; }
    TrayIcon *tray() const { return trayIcon; }

public Q_SLOTS:
    void retranslateUi();
    void onSidebarTabClicked();
    void onRecordingTabClicked();
    void onVideoTabClicked();
    void onAudioTabClicked();
    void onImageTabClicked();
    void onOpenTypeFolderClicked();
    void onMenuClicked();
    void onSettingsClicked();
    void onAboutClicked();
    void onLanguageChanged(const QString &language);

    void startRecordingHandler();
    void stopRecording();
    void onStartRecordingClicked();
    void onStopRecordingClicked();
    void onFullScreenClicked();
    void onChangeLocationClicked();
    void onSaveLocationClicked();
    void onRatioSelectionChanged(const QString &ratio);
    void onChangeScreenshotLocationClicked();
    void onScreenshotSaved(const QString &path);
    void showScreenshotError(const QString &message);
    void onRecordingHotkey();
    void onScreenshotHotkey();
    void onFullScreenshotHotkey();
    void onCameraHotkey();
    // A command from the command line (`--toggle-recording`, `--screenshot`),
    // passed on by a later start: what the hot keys do. Activate brings the
    // window forward where only the program itself may (Wayland).
    void runInstanceCommand(platform::InstanceCommand command);
    void onScreenshotAreaSelected(const QRect &area);
    // The picked window's rectangle in physical pixels.
    void onScreenshotWindowSelected(const QRect &physical);
    // Region, window and preset areas (scmainwindow_areas.cpp).
    void selectAreaWithSelector();
    void onSelectRegionClicked();
    void onSelectScreenClicked();
    void onAreaSelected(const QRect &rect);
    void onWindowSelected(const QRect &rect);
    void onDrawWindowGeometryChanged(bool isMoving, QPoint topLeft, QPoint bottomRight);
    void onShowCameraClicked();
    void onHideCameraClicked();
    // Pauses the running recording, or resumes the paused one (scmainwindow_pause.cpp).
    void onPauseRecordingToggled();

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
    // The start control's text in the given colour (empty: the current one), at a size that fits one line.
    void styleRecordingLabel(const QString &color = QString());

    // Main menu and language (scmainwindow_menu.cpp)
    QMenu *createMenu(QWidget *parent, const QString &title = QString());
    void addLanguageMenu(QMenu *menu);
    void addHelpMenu(QMenu *menu);
    void switchLanguage(const QString &language);
    void applyLanguage(const QString &language);

    // Settings, update and about windows (scmainwindow_dialogs.cpp)
    void startUpdateCheckTimer();
    void silentUpdateCheck();
    void onCheckForUpdatesClicked();
    // Application-modal, shown and centred over this window.
    void showDialog(QWidget *dialog);
    void reloadSettings();
    // The two save folders as the store holds them, shown on their pages.
    void showStoredSaveLocations();

    // Files page (scmainwindow_files.cpp)
    void setupFilesPage();
    void setupFileSearchAndSort();
    void showFilesOfType(const QString &type);
    void updateDeleteFilesButton();
    // The Files sidebar tab and page, as after a new recording or screenshot.
    void showFilesPage();
    // Opens a save folder in the file manager, making it first if needed.
    void openFolder(const QString &folder);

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
    bool activateRecordingModeTile(QWidget *tile, bool left);
    void setAreaToScreen();
    void showSaveLocation(const QString &folder);
    // The folder chooser; empty when cancelled.
    QString chooseFolder(const QString &title, const QString &start);

    // Screenshot page (scmainwindow_screenshot.cpp)
    void setupScreenshotPage();
    void loadScreenshotSettings();
    bool screenshotTileEvent(QWidget *tile, QEvent *event);
    bool activateScreenshotTile(QWidget *tile);
    // A new frame for the next screenshot, the previous one scheduled for deletion.
    // The main window and the recording's windows, which screenshots leave out.
    QList<QWidget *> ownWindows();
    // `picked`: one of our windows the user chose to shoot; it stays in the picture.
    SCScreenshotWindow *createScreenshotWindow(const QWidget *picked = nullptr);
    void startFullScreenShot();
    void takeDelayedFullScreenShot(QWidget *countdown);
    void startRegionShot();
    void startWindowShot();

    // The still screen option (scmainwindow_still.cpp)
    void setupStillScreenOption();
    bool stillScreenWanted() const;
    // The desktop now, our windows (and these) kept out; null when it is off or fails.
    std::unique_ptr<StillScreen> takeStillScreen(const QList<QWidget *> &alsoOut = {});
    // Region shots: the picture is shown under the area selector until an area is chosen.
    void showRegionStill();
    void onScreenshotAreaCancelled();

    // The choice of monitor (scmainwindow_monitors.cpp)
    void setupMonitorChoice();
    void updateMonitorButtons();
    void fillMonitorMenu(QMenu *menu);
    // Remembers the monitor for "Full Screen" and acts as the tile would.
    void chooseFullScreenMonitor(const QString &key, bool forScreenshot);
    void onScreenRemoved(QScreen *screen);
    void onScreensChanged();
    // A monitor that changes its size or place keeps its choices (they name it
    // by its geometry); one counted down on is checked again before the start.
    void watchScreenGeometry(QScreen *screen);
    void onScreenGeometryChanged(QScreen *screen);
    // After the count on a monitor that changed: full screen takes its new
    // geometry, an area is recorded if it still lies wholly on it.
    bool followChangedMonitor();
    // A monitor gone during the count that is there again by its name.
    void findReturnedMonitor();
    // The system has the recorded monitor elsewhere than at the count's start
    // (Qt 6.4 may not tell of a RandR monitor changed in place).
    bool monitorPixelsChanged() const;
    // The monitor "Full Screen" takes: the chosen one, else the primary.
    QScreen *fullScreenTarget() const;
    // The monitor the recording area lies on (most of it).
    QScreen *recordingScreen() const;

    // Webcam switch and camera window (scmainwindow_camera.cpp)
    void setupCameraToggle();
    void onWebcamSwitchToggled(bool checked);
    void createCameraWindow();
    void positionCameraWindow();

    // Tray icon, notifications and clipboard (scmainwindow_desktop.cpp)
    void setupDesktopIntegration();

    // Keyboard and screen reader (scmainwindow_access.cpp).
    void setupKeyboardAccess();
    bool accessKeyEvent(QObject *watched, QEvent *event);
    void activateStartControl();
    void showFromTray();
    // Minimised or hidden: a saved file is then told through a notification.
    bool outOfSight() const;
    void tellSaved(const QString &path, bool recording);
    void copyScreenshot(const QString &path);

    // Recording controller (scmainwindow_recording.cpp)
    void applyRecordingArea();
    // The engine's crop for the recording area, in its monitor's own pixels.
    void applyCaptureCrop();
    bool prepareRecording();
    void beginRecording(const QString &basePath, int format);
    // Base path (no extension) of the next recording, with its folder made and
    // the file system's consent; empty when it cannot be used (the user was told why).
    QString recordingTarget(int format);
    void cancelCountdown();
    // False while a recording runs: it is stopped and the close comes again
    // once the file is complete. A countdown is cancelled.
    bool readyToClose();
    void syncToolbarState();
    // The start control, the toolbar and the frame as they are without a recording.
    void restoreRecordingControls();
    // Between the stop and the complete file: "Saving..." (percent < 0) or its progress.
    void showFinishing(int percent);
    // Whether something on screen offers to stop a recording (the toolbar).
    bool stopControlVisible() const;
    // A warning box in the message-box style, wrapped to a sensible width.
    void showWarning(const QString &text, const QString &detail = QString());
    // Asks to use the default folder instead of one that is no local folder;
    // the folder to use, or empty when the user declined.
    QString offerDefaultSaveFolder(const QString &refused);
    void onRecordStatusChanged(int status);
    // What the user is told when the disk filled up during the recording.
    // What the user is told when the disk filled up; a playable part joins the library.
    QString diskFullMessage(const QString &file, const QString &type);
    void tellAboutUnsafeRecording();
    QString lostRecordingMessage();
    void updateRecordingTime();
    void ensureFullscreenToolbar();
    int currentRecordFormat() const;
    QRect recordingArea() const;

    // Pause and resume (scmainwindow_pause.cpp).
    void setRecordingPaused(bool paused);
    void showPausedState(bool paused);

    // Cut-off recordings (scmainwindow_recovery.cpp)
    void recoverUnfinishedRecordings();
    // Tells the user once, in one box, when the settings or the library file
    // was damaged and kept aside, and where.
    void tellAboutDamagedFiles();
    void onRecordingsRecovered(const QList<recovery::Outcome> &outcomes);
    struct RecoveryThreadDeleter
    {
        void operator()(QThread *thread) const;
    };
    // What this session cannot do, on the controls it concerns (scmainwindow_session.cpp).
    void noteSessionLimits();
    QString windowPickerNote() const;
    // False, after telling the user why, where windows cannot be picked.
    bool windowPickerUsable();
    // Region, window and preset areas (scmainwindow_areas.cpp).
    void selectWindowWithHighlighter();
    void setPresetArea(int width, int height);
    void applyPresetArea();
    DrawWindow *ensureDrawWindow();
    // Recording health (scmainwindow_health.cpp): watched from status 0 to 2.
    void startHealthWatch();
    void stopHealthWatch();
    void sampleRecordingHealth();
    void showHealthWarnings();

    std::unique_ptr<Ui::SCMainWindow> ui;
    bool recordingActive = false;
    bool recordingPaused = false;
    int clockRemainingMs = 0; // of the second the clock was in when paused
    QTimer *updateCheckTimer = nullptr;
    std::unique_ptr<ObsWrapper> obsWrapper;
    QPoint areaTopLeft{-1, -1};
    QPoint areaBottomRight{-1, -1};
    QString saveLocation;
    QString damagedSettingsCopy;
    SCFullscreenToolbar *fullscreenToolbar = nullptr;
    WindowHighlighter *windowHighlighter = nullptr;
    DrawWindow *drawWindow = nullptr;
    QTimer *recordTimer = nullptr;
    QTime recordTime;
    bool screenEnabled = true;
    QPointer<SCCountdownWidget> countdownWidget;
    bool countdownCancelled = false;
    bool closeRequested = false;
    bool displayGone = false; // no window may be touched any more
    // The file being recorded and its library type, entered once it is complete.
    QString recordingFile;
    QString recordingFileType;
    // What the user was last told stops recordings from being crash-safe or
    // kept in the library (empty: nothing, or all is well again).
    QString toldUnsafeRecording;
    int recordingMode = 0; // 0 full screen, 1 window, 2 region
    // The chosen full-screen monitor (monitorchoice::key; empty: the primary),
    // the one a recording counts down or runs on, and whether that one went away.
    QString fullScreenMonitor;
    QString recordedScreen;
    QString recordedScreenName;
    QRect recordedMonitorPixels;
    QPoint recordedMonitorOffset; // its pixels' corner from its logical one
    bool recordedMonitorLost = false;
    bool recordedMonitorChanged = false;
    QHash<QScreen *, QString> screenKeys; // each monitor's key as last seen
    QToolButton *recordMonitorButton = nullptr;
    QToolButton *shotMonitorButton = nullptr;
    QMetaObject::Connection speakerMeterConnection;
    QMetaObject::Connection micMeterConnection;
    RecordingHealth *recordingHealth = nullptr;
    QTimer *healthTimer = nullptr;
    QElapsedTimer healthClock;
    uint64_t lateFramesAtStart = 0;
    bool healthWatchesFrames = true;
    QMetaObject::Connection micHealthConnection;
    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<QSettings> settings;
    // Saves the library once more when the window goes, before the form's widgets.
    std::unique_ptr<SCFileManager> fileManager;
    // Repairs cut-off recordings; waited for before the library goes.
    std::unique_ptr<QThread, RecoveryThreadDeleter> recoveryThread;
    FramelessWindowAgent *windowAgent = nullptr;
    SCScreenshot *screenshot = nullptr;
    // The selector of region screenshots; a top-level window without parent.
    std::unique_ptr<AreaSelector> areaSelector;
    QPointer<SCScreenshotWindow> screenshotWindow;
    // The still picture a region shot's area is being chosen on.
    std::unique_ptr<StillScreen> regionStill;
    platform::GlobalHotkey *recordingHotkey = nullptr;
    platform::GlobalHotkey *screenshotHotkey = nullptr;
    platform::GlobalHotkey *fullScreenshotHotkey = nullptr;
    platform::GlobalHotkey *cameraHotkey = nullptr;
    platform::GlobalHotkey *pauseHotkey = nullptr;
    // The settings' keys that could not be taken at the last setupHotkeys:
    // held by another program, or with no key on this keyboard.
    QStringList hotkeysNotTaken;
    QStringList hotkeysNoKey;
    QStringList hotkeysUsedHere;
    TitleBarDrag titleDrag;
    SCCameraWindow *cameraWindow = nullptr;
    bool cameraWindowPending = false;
    QString recordingLabelColor = QStringLiteral("#f2f2f2");
    TrayIcon *trayIcon = nullptr;
    // Whether the recording being finished was stopped with the window minimised or hidden.
    bool stoppedOutOfSight = false;
    SavedNotices *savedNotices = nullptr;
};
