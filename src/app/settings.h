#pragma once

#include <QKeySequence>
#include <QSettings>

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariant>

// The settings store's keys, its defaults and the fixed option tables shared by
// several windows. Every window opens its own handle with openSettings().
namespace settings {

inline constexpr auto kOrganization = "Zantaro";
inline constexpr auto kApplication = "Norvel";

namespace key {
// "General" with a capital: Qt 6.4's INI writer stores a group named "general" as
// "[%General]" and reads it back as "General", so lower-case keys there would not
// survive a restart on Linux. Windows' registry ignores the case, so the keys
// are the same ones there.
inline const QString language = QStringLiteral("General/language");
inline const QString firstRun = QStringLiteral("General/firstRun");
inline const QString recordingHotkey = QStringLiteral("hotkeys/recording");
inline const QString screenshotHotkey = QStringLiteral("hotkeys/screenshot");
// Written by the settings window, no default (a missing one is "None"): the
// hot keys of the full-screen screenshot and of showing or hiding the camera.
inline const QString fullScreenshotHotkey = QStringLiteral("hotkeys/fullScreenshot");
inline const QString cameraHotkey = QStringLiteral("hotkeys/camera");
// Pauses and resumes a recording; no default written: missing is "None".
inline const QString pauseHotkey = QStringLiteral("hotkeys/pause");
inline const QString screenSwitch = QStringLiteral("recording/screenSwitch");
inline const QString speakerSwitch = QStringLiteral("recording/speakerSwitch");
inline const QString micSwitch = QStringLiteral("recording/micSwitch");
inline const QString webcamSwitch = QStringLiteral("recording/webcamSwitch");
inline const QString recordFormat = QStringLiteral("recording/format");
inline const QString recordSaveLocation = QStringLiteral("recording/saveLocation");
inline const QString screenshotFormat = QStringLiteral("screenshot/format");
inline const QString screenshotSaveLocation = QStringLiteral("screenshot/saveLocation");
// Seconds before a full-screen screenshot is taken; 0 (the default) takes it at once.
inline const QString screenshotDelay = QStringLiteral("screenshot/delay");
// Whether a screenshot is chosen on a picture taken when it starts (true) or
// on the live screen (false, the default; no default written).
inline const QString screenshotStill = QStringLiteral("screenshot/still");
// The monitor "Full Screen" records and shoots (monitorchoice::key); empty: the primary.
inline const QString fullScreenMonitor = QStringLiteral("recording/fullScreenMonitor");
inline const QString mouseSwitch = QStringLiteral("mouse/switch");
inline const QString showCursor = QStringLiteral("mouse/showCursor");
inline const QString showHighlight = QStringLiteral("mouse/showHighlight");
// Written by the program, no default: the screen-cast portal's restore token
// (Wayland), so the user approves sharing the screen once.
inline const QString screenCastToken = QStringLiteral("recording/screenCastToken");
// Written by the camera window, no default: the camera last chosen (Qt's id, a
// counter of the running process, and the name, which decides), its format
// (cameraformats::formatKey) and whether the picture is mirrored.
inline const QString cameraId = QStringLiteral("camera/id");
inline const QString cameraName = QStringLiteral("camera/name");
inline const QString cameraFormat = QStringLiteral("camera/format");
inline const QString cameraMirror = QStringLiteral("camera/mirror");
} // namespace key

// A handle on the one per-user store; all handles see the same values.
std::unique_ptr<QSettings> openSettings(QObject *parent = nullptr);

// The 15 keys with their defaults, computed now (the save folders follow the
// current user's standard folders).
QList<QPair<QString, QVariant>> defaultValues();

// Writes the default of every key the store lacks; existing keys keep their value.
void initDefaultSettings(QSettings &store);

QString defaultRecordSaveLocation();
QString defaultScreenshotSaveLocation();

// Checks the file behind the store before it is opened: one that is not a
// regular file of a sane size is moved aside (reading it could block or never
// end); one the program would not have written (unreadable INI, keys it does
// not know) is copied aside byte for byte and rewritten with what it still
// holds of the program's own keys, so the next start finds it sound. Returns
// where the file was kept, empty when it was fine.
QString keepDamagedStoreAside(const QString &path);

// A save folder the engine may write to: a local folder given by its full path.
// A URL ("tcp://...", "file:///..."), a relative path or an empty text is not:
// the engine would take it as a network address or a place relative to wherever
// the program was started.
bool isLocalFolderPath(const QString &path);

// Reads a bool key; a stored value that is no bool gives the fallback and a warning.
bool readBool(const QSettings &store, const QString &key, bool fallback);

} // namespace settings

// Fixed, ordered lookup tables; built once, never changed.
namespace options {

struct Language
{
    const char *code;
    const char *displayName; // shown as it stands, never translated
};

// Recording format index: below 4 a video format, 4 and above audio only.
enum RecordFormat { MP4 = 0, AVI, FLV, GIF, MP3, AAC, FLAC };

int languageCount();
QString languageCode(int index);
QString languageDisplayName(int index);
int languageIndex(const QString &code); // -1 if the code is not in the table

int recordFormatCount();
QString recordFormatName(int index);
// Index of a stored name; a name or value that matches no entry gives 0 with a warning.
int recordFormatIndex(const QVariant &name);
bool isAudioOnlyFormat(int index);

int screenshotFormatCount();
QString screenshotFormatName(int index);
int screenshotFormatIndex(const QVariant &name);

// "None", "F1" ... "F10"
QStringList hotkeyChoices();

// A stored hot key: "None", or one key combination in Qt's portable text
// ("F9", "Ctrl+Shift+R", "Meta+Print"). Empty for "None", an empty text, a text
// that names no key or more than one combination.
QKeySequence hotkeySequence(const QString &text);
// What is stored for a key: its portable text, "None" for an empty one.
QString hotkeyText(const QKeySequence &key);

} // namespace options
