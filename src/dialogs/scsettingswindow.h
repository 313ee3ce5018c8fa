#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSettings>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QComboBox;

namespace Ui {
class SCSettingsWindow;
}

// Edits the options the main window does not show: the recording and screenshot
// formats and folders, the mouse-cursor options and the two global hotkeys.
// Only Save writes them (a folder picked with "Change" is written at once).
class SCSettingsWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCSettingsWindow(QWidget *parent = nullptr);
    ~SCSettingsWindow() override;

    // The keys that could not be taken system-wide (another program holds
    // them): a combo showing one of them says so beside it.
    void setUnavailableHotkeys(const QStringList &keys);
    // Where the session lets no program take keys (Wayland), the hotkey page
    // says so and names the commands to bind in the desktop's own settings.
    void setHotkeysSupported(bool supported);

Q_SIGNALS:
    // All keys are written; emitted before the window closes.
    void updateSettings();
    // A folder picked with "Change" was written to the store (Save or not).
    void saveLocationChanged();

private Q_SLOTS:
    void onTabChanged(int id);
    void onCloseClicked();
    void onButtonBoxClicked(QAbstractButton *button);
    void on_changeRecordingFileLocationBtn_clicked();
    void on_changeScreenshotFileLocationBtn_clicked();
    void onRecordingHotkeyChanged(int index);
    void onScreenshotHotkeyChanged(int index);

private:
    void loadStyleSheet();
    void loadSettings();
    void saveSettings();
    void buildHotkeyChoices();
    void updateRecordingHotkeyItems();
    void updateScreenshotHotkeyItems();
    // Refills one combo with "None" and the keys the other hotkey does not use.
    void fillHotkeyItems(QComboBox *combo, const QString &own, const QString &other);
    // Shows the note beside each combo whose key could not be taken; true if any shows.
    bool updateHotkeyNotes();
    // The pause/resume hotkey (scsettingswindow_pause.cpp).
    void buildPauseHotkeyRow();
    void fillPauseHotkeyItems(const QString &own);
    QString pauseHotkeyText() const;
    void loadPauseHotkey();
    void savePauseHotkey();

    Ui::SCSettingsWindow *ui;
    QButtonGroup *tabButtons;
    QSettings settings;
    QString recordingHotkey;
    QString screenshotHotkey;
    QString recordingFormat;
    QString recordingSaveLocation;
    QString screenshotFormat;
    QString screenshotSaveLocation;
    bool showCursor = false;
    bool showHighlight = false;
    QStringList hotkeyChoices;
    QStringList unavailableHotkeys;
    QLabel *sessionHotkeyNote = nullptr;
    QComboBox *pauseComboBox = nullptr;
};
