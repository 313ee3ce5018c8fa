#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSettings>
#include <QStringList>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QComboBox;
class QKeySequence;
class HotkeyRecorder;

namespace Ui {
class SCSettingsWindow;
}

// Edits the options the main window does not show: the recording and screenshot
// formats and folders, the mouse-cursor options and the global hotkeys.
// Only Save writes them (a folder picked with "Change" is written at once).
class SCSettingsWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCSettingsWindow(QWidget *parent = nullptr);
    ~SCSettingsWindow() override;

    // The keys that could not be taken system-wide (another program holds
    // them, the keyboard has no such key, the program takes it for something
    // else): a row showing one of them says so below it.
    void setUnavailableHotkeys(const QStringList &heldElsewhere, const QStringList &withoutKey = {},
                               const QStringList &usedHere = {});
    // Where the session lets no program take keys (Wayland), the hotkey page
    // says so and names the commands to bind in the desktop's own settings.
    void setHotkeysSupported(bool supported);

Q_SIGNALS:
    // All keys are written; emitted before the window closes.
    void updateSettings();
    // A folder picked with "Change" was written to the store (Save or not).
    void saveLocationChanged();
    // A hotkey row records a key (true) or has stopped (false): the program's
    // own global keys must let go meanwhile, or they would fire instead.
    void keyRecordingChanged(bool recording);

private Q_SLOTS:
    void onTabChanged(int id);
    void onCloseClicked();
    void onButtonBoxClicked(QAbstractButton *button);
    void on_changeRecordingFileLocationBtn_clicked();
    void on_changeScreenshotFileLocationBtn_clicked();

private:
    void loadStyleSheet();
    void fitTabColumn();
    void loadSettings();
    void saveSettings();

    // The hotkeys page (scsettingswindow_hotkeys.cpp): one row per action.
    struct HotkeyRow
    {
        QString settingsKey;
        QLabel *label;
        QComboBox *combo;
        HotkeyRecorder *recorder;
        QLabel *note;
        QString key; // as stored: "None", "F9", "Ctrl+Shift+R"
    };
    void setupHotkeyRows();
    void loadHotkeys();
    void saveHotkeys();
    void onHotkeyChosen(std::size_t row, int index);
    void onHotkeyRecorded(std::size_t row, const QKeySequence &key);
    // Refills every combo with "None", the F keys no other row uses and the
    // row's own recorded key.
    void fillHotkeyRows();
    void fillHotkeyItems(HotkeyRow &row);
    // The row that has the same key as this one, if any.
    const HotkeyRow *sharesKeyWith(const HotkeyRow &row) const;
    bool hotkeysShareAKey() const;
    // Shows the note below each row whose key cannot be taken, with why; true if any shows.
    bool updateHotkeyNotes();

    Ui::SCSettingsWindow *ui;
    QButtonGroup *tabButtons;
    QSettings settings;
    QString recordingFormat;
    QString recordingSaveLocation;
    QString screenshotFormat;
    QString screenshotSaveLocation;
    bool showCursor = false;
    bool showHighlight = false;
    QStringList unavailableHotkeys;
    QStringList hotkeysWithoutKey;
    QStringList hotkeysUsedHere;
    std::vector<HotkeyRow> hotkeyRows;
    QLabel *sessionHotkeyNote = nullptr;
};
