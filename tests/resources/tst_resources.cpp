#include "support/testenv.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>

// Everything the windows load from the compiled-in resources.
class TestResources : public QObject
{
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Each line icon the windows name; each has its "-white" twin.
    static QStringList icons()
    {
        return {"capture", "check", "clear", "close", "delete", "dropdown-arrow", "folder", "full-screen",
                "lock", "lock-window", "menu", "mic", "minimize", "mouse", "order", "pen", "pin", "screen",
                "select-region", "settings", "sound", "start-recording", "stop-recording", "unlock", "webcam",
                "pause-recording", "resume-recording"};
    }

    static QStringList localeCodes()
    {
        return {"en_US", "de_DE", "oc_FR", "es_ES", "pt_PT", "it_IT", "zh_CN", "zh_TW", "ja_JP"};
    }

    static QStringList expectedKeys()
    {
        return {"Recording", "Screenshot", "Files", "Full Screen", "Select Region", "Select Window", "Ratio",
                "Custom", "Width", "Height", "File Name", "Enter custom filename (optional)", "Format",
                "File Location", "Change", "Start Recording", "Stop Recording", "Settings", "Language",
                "Check for Updates", "Help", "Guide", "FAQ", "Open Log Folder", "About", "Delete Selected Files",
                "Reverse File Order", "Open Folder", "General", "Hotkeys", "Mouse", "Start/Stop Recording",
                "Capture Screenshot", "Capture Mouse Cursor", "Add Mouse Effect", "Video", "Audio", "Save",
                "Cancel", "Upgrade", "Waiting for checking...", "Current version is update to date.", "Version:",
                "Release Date:", "Size:", "Remind Me Later", "Upgrade Now", "The check for updates failed.",
                "Start/Stop",
                "Zantaro Norvel screen recorder is a great tool for recording screen and taking screenshot.",
                "To learn more about us, please visit:", "© 2026 Zantaro. All rights reserved.", "Start Drawing",
                "Clear Drawing", "Close Window", "Capture", "Warning", "The recording failed.",
                "The recording stopped because the disk is full.", "Saving...",
                "The file name cannot be used:",
                "The folder cannot be created. Choose another save location.",
                "The recording cannot be saved under this name.", "Loading camera...", "Using fallback camera",
                "Starting camera...", "The camera was disconnected", "No camera device found!", "Delete",
                // "%" starts an escape in a key of these files: "%25" is a "%".
                "Do you want to delete %251 files?", "Delete files from disk as well.",
                "Could not be taken: another program holds this key",
                "The download page could not be opened.", "The update information could not be read.",
                "The update information is empty.", "The update information holds nothing for this system.",
                "Your settings could not be read in full. The file was kept as it was in:",
                "What could not be read is back at its default.",
                "The list of your recordings and screenshots could not be read. What it held was kept as it was in:",
                "Your files themselves are untouched.",
                "This recording is not protected against a crash: if the program ends before it is saved, it cannot "
                "be recovered.",
                "After a restart, this recording will not be listed under Files.", "This folder cannot be written:",
                "The recording could not be saved: its file was removed or moved while it was being recorded.",
                "These could not be repaired and were left as they were:",
                "This file is not in Norvel's save folders: only the entry is removed and the file stays on disk.",
                "%251 of these files are not in Norvel's save folders: only their entries are removed and the files "
                "stay on disk.",
                "There is no Trash on this file's drive: deleting it from disk removes it for good.",
                "%251 of these files are on a drive without a Trash: deleting them from disk removes them for good.",
                "These files could not be deleted from disk and are still there:",
                "The recording area lies outside the primary monitor. Move it onto the primary monitor to record it.",
                "Recording saved", "Screenshot saved", "Open", "Show in folder", "Show Norvel", "Quit",
                "Norvel is recording",
                "Choose the monitor", "primary monitor",
                "The recording area spans more than one monitor. Move it onto one monitor to record it.",
                "The recording area lies on no monitor. Move it onto a monitor to record it.",
                "The recording stopped because its monitor was disconnected. What was recorded until then is saved.",
                "Picking a window is not available in this session: %251.",
                "Click effects are not available in this session: %251.",
                "Global hotkeys are not available in a Wayland session. Bind these commands in your desktop's keyboard shortcut settings instead:",
                "Start or stop a recording in the running Norvel (starts Norvel if it is not running).",
                "Take a region screenshot in the running Norvel (starts Norvel if it is not running).",
                "Unexpected argument: %251",
                "Give one command at a time.",
                "Run %251 --help for the options.",
                "Mouse effects need the position of the pointer, which this Wayland desktop does not give to "
                "programs. The cursor itself is recorded.",
                "This desktop lets programs record whole screens only, not a single window. Use Full Screen or "
                "Select Region instead.",
                "Line", "Arrow", "Rectangle", "Ellipse", "Marker", "Numbered Counter",
                "Pixelate Area", "Blur Area", "Colour", "%251 px", "Undo", "Redo", "Copy to Clipboard",
                "The screenshot cannot be copied to the clipboard: %251", "Save As", "Save Screenshot As", "Text", "Line Width",
                "The running Norvel did not take the command; its log says why.",
                "The recording did not start because its monitor was disconnected.", "Delay",
                "Full Screen waits this long before it takes the picture", "Off", "3 s", "5 s", "10 s", "Camera",
                "%251 × %252 at %253 fps", "Mirror",
                "The update server could not be reached. Check the network connection.",
                "The update server did not answer in time.",
                "The update server refused the connection.",
                "The update information is too large.",
                "The update server answered with an error.",
                "Recording warning", "The microphone is on but has been silent for 10 seconds.",
                "%251 frames were repeated or dropped: the computer cannot keep up.",
                "The save folder's disk is nearly full: about %251 min of recording left.",
                "Full-Screen Screenshot", "Show/Hide Camera", "Record", "Press keys...", "Add Ctrl, Alt or Super",
                "Click, then press the keys. Escape cancels, Backspace sets None.", "Also set for: %251",
                "Not available: this keyboard has no such key",
                "Not available: Norvel uses this key for something else", "None",
                "Search", "Search files by name", "Sort Files", "Date", "Name", "Size", "Copy", "Rename",
                "%251 cannot be a file name. A name may not be empty, begin or end with a space, end with a dot, or "
                "hold a slash, backslash, colon, star, question mark, quotation mark, angle bracket or bar.",
                "The file is no longer there: %251",
                "There is already a file named %251 in this folder. Choose another name.",
                "The file could not be renamed: %251",
                "The library could not be saved, so the file keeps its name.",
                "Menu", "Minimize", "Close", "Screen", "Desktop Audio", "Microphone", "Mouse Effects",
                "Keep Aspect Ratio", "Release Notes", "Toggle Auto-Hide",
                "Pause Recording", "Resume Recording", "Paused", "Pause/Resume Recording", "Still Screen",
                "The picture is taken when the screenshot starts, so menus and tool tips that close on a click can be "
                "captured",
                "The recording did not start because its monitor changed its size or place during the countdown. "
                "Check the recording area and start again."};
    }

    struct Entry
    {
        QString key, value;
    };

    // Parses one locale file strictly in its stored form.
    static QList<Entry> entries(const QByteArray &bytes, QString *problem)
    {
        QList<Entry> result;
        if (bytes.startsWith("\xEF\xBB\xBF"))
            *problem = "byte-order mark";
        if (!bytes.endsWith("\r\n"))
            *problem = "last line without CRLF";
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes)
            *problem = "not UTF-8";
        static const QRegularExpression line("^(.+) = \"([^\"]*)\" *$");
        for (const QString &raw : text.split("\r\n", Qt::SkipEmptyParts)) {
            if (raw.contains('\n') || raw.contains('\r'))
                *problem = "bare line feed or carriage return";
            const auto match = line.match(raw);
            if (!match.hasMatch()) {
                *problem = "malformed line: " + raw;
                continue;
            }
            result.append({match.captured(1), match.captured(2)});
        }
        return result;
    }

private Q_SLOTS:
    void icon_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : icons())
            QTest::newRow(qPrintable(name)) << name;
    }

    void icon()
    {
        QFETCH(QString, name);
        const QString normalPath = ":/res/forms/images/" + name + ".svg";
        const QString whitePath = ":/res/forms/images/" + name + "-white.svg";
        const QByteArray normal = read(normalPath);
        const QByteArray white = read(whitePath);
        QVERIFY2(!normal.isEmpty(), qPrintable(normalPath));
        QVERIFY2(!white.isEmpty(), qPrintable(whitePath));
        // One grid and one colour for the whole set; the twin is the same glyph in white.
        QVERIFY(normal.contains("viewBox=\"0 0 24 24\""));
        QVERIFY(normal.contains("#99A1B0"));
        QVERIFY(!normal.contains("#FFFFFF"));
        QCOMPARE(white, QByteArray(normal).replace("#99A1B0", "#FFFFFF"));
        for (const QString &path : {normalPath, whitePath}) {
            QSvgRenderer renderer(path);
            QVERIFY2(renderer.isValid(), qPrintable(path));
            QCOMPARE(renderer.defaultSize(), QSize(24, 24));
            QVERIFY(!QIcon(path).pixmap(24, 24).isNull());
        }
    }

    void logoAndApplicationIcon()
    {
        QSvgRenderer logo(QString(":/res/forms/images/logo.svg"));
        QVERIFY(logo.isValid());
        const QIcon icon(":/resources/logo.ico");
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    }

    void styleSheet_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *name : {"main-window", "message-box", "settings-window", "upgrade-window", "about-window",
                                 "draw-window", "screenshot-window", "fullscreen-toolbar", "camera-window"})
            QTest::newRow(name) << QString(":/res/style/%1.qss").arg(name);
    }

    void styleSheet()
    {
        QFETCH(QString, path);
        const QByteArray text = read(path);
        QVERIFY2(!text.isEmpty(), qPrintable(path));
        // Qt reports a sheet it cannot parse when the widget is polished.
        QTest::failOnWarning(QRegularExpression(".*"));
        QWidget widget;
        widget.setStyleSheet(QString::fromUtf8(text));
        widget.ensurePolished();
        // Every image a sheet names is there.
        static const QRegularExpression url("url\\(([^)]+)\\)");
        for (auto it = url.globalMatch(QString::fromUtf8(text)); it.hasNext();) {
            const QString image = it.next().captured(1);
            QVERIFY2(QFile::exists(image), qPrintable(image));
        }
    }

    void localeFiles()
    {
        const QStringList keys = expectedKeys();
        for (const QString &code : localeCodes()) {
            const QString path = ":/locales/" + code + ".ini";
            QString problem;
            const QList<Entry> list = entries(read(path), &problem);
            QVERIFY2(problem.isEmpty(), qPrintable(code + ": " + problem));
            QCOMPARE(list.size(), keys.size());
            int translated = 0;
            for (int i = 0; i < keys.size(); ++i) {
                QCOMPARE(list[i].key, keys[i]);
                QVERIFY2(!list[i].value.trimmed().isEmpty(), qPrintable(code + ": " + keys[i]));
                if (code == "en_US") {
                    QString expected = keys[i] + (keys[i] == "To learn more about us, please visit:" ? " " : "");
                    expected.replace("%25", "%");
                    QCOMPARE(list[i].value, expected);
                } else if (list[i].value != keys[i]) {
                    ++translated;
                }
            }
            // Words such as "Format", "Video" or "FAQ" may read the same; the rest is translated.
            if (code != "en_US")
                QVERIFY2(translated >= keys.size() - 8, qPrintable(code + ": " + QString::number(translated)));
        }
    }
};

NORVEL_TEST_MAIN(TestResources, QApplication)
#include "tst_resources.moc"
