#include "app/settings.h"
#include "dialogs/scsettingswindow.h"
#include "support/folderchooser.h"
#include "support/testenv.h"
#include "widgets/hotkeyrecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

namespace {

// The eight keys the window writes, with values unlike the defaults.
QList<QPair<QString, QVariant>> storedValues()
{
    return {{settings::key::recordingHotkey, "F9"},
            {settings::key::screenshotHotkey, "F10"},
            {settings::key::recordFormat, "AVI"},
            {settings::key::recordSaveLocation, "/tmp/norvel-videos"},
            {settings::key::screenshotFormat, "JPG"},
            {settings::key::screenshotSaveLocation, "/tmp/norvel-pictures"},
            {settings::key::showCursor, true},
            {settings::key::showHighlight, false}};
}

QStringList items(QComboBox *combo)
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}

QStringList keysExcept(const QString &taken)
{
    QStringList keys{"None"};
    for (int i = 1; i <= 10; ++i)
        if (QString("F%1").arg(i) != taken)
            keys << QString("F%1").arg(i);
    return keys;
}

} // namespace

class TestSCSettingsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QSettings> store = settings::openSettings();
    std::unique_ptr<SCSettingsWindow> window;

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    void open()
    {
        window = std::make_unique<SCSettingsWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QPushButton *standardButton(QDialogButtonBox::StandardButton which) const
    {
        return child<QDialogButtonBox>("buttonBox")->button(which);
    }

    QMap<QString, QVariant> storeContents() const
    {
        QMap<QString, QVariant> result;
        for (const QString &key : store->allKeys())
            result[key] = store->value(key);
        return result;
    }

private Q_SLOTS:
    void init()
    {
        store->clear();
        settings::initDefaultSettings(*store);
        for (const auto &[key, value] : storedValues())
            store->setValue(key, value);
        store->sync();
        open();
    }

    void cleanup() { window.reset(); }

    void loadsTheStore()
    {
        QCOMPARE(child<QComboBox>("recordingFormatComboBox")->currentText(), QString("AVI"));
        QCOMPARE(child<QLineEdit>("recordingFileLocationLE")->text(), QString("/tmp/norvel-videos"));
        QCOMPARE(child<QComboBox>("screenshotFormatComboBox")->currentText(), QString("JPG"));
        QCOMPARE(child<QLineEdit>("screenshotFileLocationLE")->text(), QString("/tmp/norvel-pictures"));
        QVERIFY(child<QCheckBox>("showCursorCheckBox")->isChecked());
        QVERIFY(!child<QCheckBox>("highlightCursorCheckBox")->isChecked());
        QCOMPARE(child<QStackedWidget>("settingsPages")->currentIndex(), 0);
        QVERIFY(child<QPushButton>("recordingSettingsTab")->isChecked());
        QCOMPARE(window->size(), QSize(550, 350));
    }

    void tabsShowTheirPages_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("page");
        QTest::newRow("Screenshot") << "screenshotSettingsTab" << "screenshotSettingsPage";
        QTest::newRow("Mouse") << "mouseSettingsTab" << "mouseSettingsPage";
        QTest::newRow("Hotkeys") << "hotkeysSettingsTab" << "hotkeysSettingsPage";
        QTest::newRow("Recording") << "recordingSettingsTab" << "recorderSettingsPage";
    }
    void tabsShowTheirPages()
    {
        QFETCH(QString, tab);
        QFETCH(QString, page);
        child<QPushButton>("mouseSettingsTab")->click();
        QTest::mouseClick(window->findChild<QPushButton *>(tab), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>("settingsPages")->currentWidget()->objectName(), page);
        // Exactly one tab is checked.
        int checked = 0;
        for (const char *name : {"recordingSettingsTab", "screenshotSettingsTab", "hotkeysSettingsTab", "mouseSettingsTab"})
            checked += child<QPushButton>(name)->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
    }

    // The two hotkeys never share a key; each combo offers what the other leaves.
    void hotkeyLists_data()
    {
        QTest::addColumn<QString>("storedRecording");
        QTest::addColumn<QString>("storedScreenshot");
        QTest::addColumn<QString>("chooseRecording"); // empty: no choice made
        QTest::addColumn<QString>("recording"); // shown after it
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("stored F9 and F10") << "F9" << "F10" << "" << "F9" << "F10";
        QTest::newRow("F3 for recording frees F9") << "F9" << "F10" << "F3" << "F3" << "F10";
        QTest::newRow("F5 for recording") << "F9" << "None" << "F5" << "F5" << "None";
        QTest::newRow("None frees every key") << "F9" << "F10" << "None" << "None" << "F10";
        // What the main window binds: the first action keeps a key stored for both.
        QTest::newRow("the same key stored twice") << "F5" << "F5" << "" << "F5" << "None";
        QTest::newRow("empty values") << "" << "" << "" << "None" << "None";
        // Any one key combination stored (recorded) is shown as its own choice.
        QTest::newRow("F11 is kept") << "F11" << "F2" << "" << "F11" << "F2";
        QTest::newRow("a recorded key") << "Ctrl+Shift+R" << "F10" << "" << "Ctrl+Shift+R" << "F10";
        QTest::newRow("a recorded key replaced by F4") << "Meta+Print" << "F10" << "F4" << "F4" << "F10";
        QTest::newRow("a text that names no key") << "Ctrl+Nonsense" << "F10" << "" << "None" << "F10";
        QTest::newRow("two combinations") << "Ctrl+A, Ctrl+B" << "F10" << "" << "None" << "F10";
    }
    void hotkeyLists()
    {
        QFETCH(QString, storedRecording);
        QFETCH(QString, storedScreenshot);
        QFETCH(QString, chooseRecording);
        QFETCH(QString, recording);
        QFETCH(QString, screenshot);
        store->setValue(settings::key::recordingHotkey, storedRecording);
        store->setValue(settings::key::screenshotHotkey, storedScreenshot);
        open();
        auto *recordingCombo = child<QComboBox>("recordingComboBox");
        auto *screenshotCombo = child<QComboBox>("screenshotComboBox");
        if (!chooseRecording.isEmpty())
            recordingCombo->setCurrentIndex(recordingCombo->findText(chooseRecording));
        QCOMPARE(recordingCombo->currentText(), recording);
        QCOMPARE(screenshotCombo->currentText(), screenshot);
        // A key that is only "shown" as None does not block the other combo.
        const QString recordingTaken = recording == "None" ? QString() : recording;
        const QString screenshotTaken = screenshot == "None" ? QString() : screenshot;
        // A recorded key is offered after the F keys, to its own row only.
        auto offered = [](const QString &taken, const QString &own) {
            QStringList keys = keysExcept(taken);
            if (!keys.contains(own))
                keys << own;
            return keys;
        };
        QCOMPARE(items(recordingCombo), offered(screenshotTaken, recording));
        QCOMPARE(items(screenshotCombo), offered(recordingTaken, screenshot));
        // Save writes what is shown.
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), recording);
        QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), screenshot);
    }

    // The recorder beside each row takes one key combination as it is
    // pressed. Each case: the keys pressed in turn, what the row holds after.
    void recordingAKey_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("presses");
        QTest::addColumn<bool>("stillRecording");
        QTest::addColumn<QString>("stored"); // after Save; the row held F9
        using K = QKeyCombination;
        QTest::newRow("Ctrl+Shift+R") << QList<K>{K(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_R)} << false
                                      << "Ctrl+Shift+R";
        QTest::newRow("Super+Print") << QList<K>{K(Qt::MetaModifier, Qt::Key_Print)} << false << "Meta+Print";
        QTest::newRow("Alt+F4") << QList<K>{K(Qt::AltModifier, Qt::Key_F4)} << false << "Alt+F4";
        QTest::newRow("F11 alone") << QList<K>{K(Qt::Key_F11)} << false << "F11";
        QTest::newRow("F5, offered as a choice too") << QList<K>{K(Qt::Key_F5)} << false << "F5";
        QTest::newRow("Escape cancels") << QList<K>{K(Qt::Key_Escape)} << false << "F9";
        QTest::newRow("Backspace clears") << QList<K>{K(Qt::Key_Backspace)} << false << "None";
        QTest::newRow("Ctrl+Escape is a key") << QList<K>{K(Qt::ControlModifier, Qt::Key_Escape)} << false
                                              << "Ctrl+Esc";
        // A key that types would be lost to every other program.
        QTest::newRow("a letter alone waits") << QList<K>{K(Qt::Key_R)} << true << "F9";
        QTest::newRow("Shift and a letter waits") << QList<K>{K(Qt::ShiftModifier, Qt::Key_R)} << true << "F9";
        QTest::newRow("then with Ctrl") << QList<K>{K(Qt::Key_R), K(Qt::ControlModifier, Qt::Key_R)} << false
                                        << "Ctrl+R";
        QTest::newRow("a modifier alone waits") << QList<K>{K(Qt::ControlModifier, Qt::Key_Control)} << true << "F9";
        QTest::newRow("Shift+Tab, sent as Backtab") << QList<K>{K(Qt::ShiftModifier, Qt::Key_Backtab)} << false
                                                    << "Shift+Tab";
        QTest::newRow("Tab is recorded, not a focus move") << QList<K>{K(Qt::ControlModifier, Qt::Key_Tab)} << false
                                                           << "Ctrl+Tab";
    }
    void recordingAKey()
    {
        QFETCH(QList<QKeyCombination>, presses);
        QFETCH(bool, stillRecording);
        QFETCH(QString, stored);
        child<QPushButton>("hotkeysSettingsTab")->click();
        auto *recorder = child<HotkeyRecorder>("recordingHotkeyRecorder");
        QSignalSpy recordingChanged(window.get(), &SCSettingsWindow::keyRecordingChanged);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        QCOMPARE(recordingChanged.count(), 1);
        QCOMPARE(recordingChanged.at(0).at(0).toBool(), true);
        for (const QKeyCombination &press : presses)
            QTest::keyClick(recorder, press.key(), press.keyboardModifiers());
        QCOMPARE(recorder->isRecording(), stillRecording);
        QCOMPARE(recordingChanged.count(), stillRecording ? 1 : 2);
        if (stillRecording)
            QTest::keyClick(recorder, Qt::Key_Escape);
        QVERIFY(!recorder->isRecording());
        QCOMPARE(recordingChanged.last().at(0).toBool(), false);
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), stored);
        // The key is shown as the row's choice, and the file reads back the same.
        open();
        QCOMPARE(child<QComboBox>("recordingComboBox")->currentData().toString(), stored);
    }

    // Leaving the recorder (another control clicked, the window closed) ends
    // the recording with nothing changed.
    void recordingEndsWhenLeft()
    {
        child<QPushButton>("hotkeysSettingsTab")->click();
        auto *recorder = child<HotkeyRecorder>("cameraHotkeyRecorder");
        QSignalSpy recordingChanged(window.get(), &SCSettingsWindow::keyRecordingChanged);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        child<QComboBox>("recordingComboBox")->setFocus();
        QTRY_VERIFY(!recorder->isRecording());
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        window->close();
        QVERIFY(!recorder->isRecording());
        QCOMPARE(recordingChanged.count(), 4);
        QCOMPARE(recordingChanged.last().at(0).toBool(), false);
        QCOMPARE(child<QComboBox>("cameraComboBox")->currentData().toString(), QString("None"));
    }

    // A recorded key another row has: both rows say so, and Save writes
    // nothing until one of them changes.
    void oneKeyForTwoActionsIsMarked()
    {
        child<QPushButton>("hotkeysSettingsTab")->click();
        auto *recordingNote = child<QLabel>("recordingHotkeyNote");
        auto *screenshotNote = child<QLabel>("screenshotHotkeyNote");
        auto *recorder = child<HotkeyRecorder>("screenshotHotkeyRecorder");
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, Qt::Key_F9);
        QVERIFY(recordingNote->isVisible() && screenshotNote->isVisible());
        QCOMPARE(recordingNote->text(), QString("Also set for: Capture Screenshot"));
        QCOMPARE(screenshotNote->text(), QString("Also set for: Start/Stop Recording"));
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(window->isVisible());
        QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), QString("F10"));

        auto *recordingCombo = child<QComboBox>("recordingComboBox");
        recordingCombo->setCurrentIndex(recordingCombo->findText("F3"));
        QVERIFY(!recordingNote->isVisible() && !screenshotNote->isVisible());
        QSignalSpy saved(window.get(), &SCSettingsWindow::updateSettings);
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), QString("F3"));
        QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), QString("F9"));
    }

    // The full-screen screenshot and the camera rows: absent from an older
    // file they show None; what is chosen is written, and the F keys of all
    // four rows stay apart.
    void newActionRows()
    {
        auto *fullCombo = child<QComboBox>("fullScreenshotComboBox");
        auto *cameraCombo = child<QComboBox>("cameraComboBox");
        QCOMPARE(fullCombo->currentData().toString(), QString("None"));
        QCOMPARE(cameraCombo->currentData().toString(), QString("None"));
        fullCombo->setCurrentIndex(fullCombo->findText("F5"));
        auto *recorder = child<HotkeyRecorder>("cameraHotkeyRecorder");
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(recorder, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
        QStringList expected = keysExcept("F5");
        for (const char *key : {"F9", "F10"})
            expected.removeOne(QString::fromLatin1(key));
        QCOMPARE(items(cameraCombo), expected << "Ctrl+Alt+C");
        QVERIFY(!items(child<QComboBox>("recordingComboBox")).contains("F5"));
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::fullScreenshotHotkey).toString(), QString("F5"));
        QCOMPARE(store->value(settings::key::cameraHotkey).toString(), QString("Ctrl+Alt+C"));
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), QString("F9"));
    }

    // A key that could not be taken is noted beside the combo showing it, and a
    // Save that still cannot take it keeps the window open with the note.
    void unavailableKeyIsNoted()
    {
        child<QPushButton>("hotkeysSettingsTab")->click();
        auto *recordingNote = child<QLabel>("recordingHotkeyNote");
        auto *screenshotNote = child<QLabel>("screenshotHotkeyNote");
        QVERIFY(!recordingNote->isVisible() && !screenshotNote->isVisible());
        window->setUnavailableHotkeys({"F10"});
        QVERIFY(!recordingNote->isVisible());
        QVERIFY(screenshotNote->isVisible());
        QVERIFY(!screenshotNote->text().isEmpty());
        auto *screenshotCombo = child<QComboBox>("screenshotComboBox");
        screenshotCombo->setCurrentIndex(screenshotCombo->findText("F8"));
        QVERIFY(!screenshotNote->isVisible());
        auto *recordingCombo = child<QComboBox>("recordingComboBox");
        recordingCombo->setCurrentIndex(recordingCombo->findText("F10"));
        QVERIFY(recordingNote->isVisible());
        QCOMPARE(recordingNote->text(), QString("Could not be taken: another program holds this key"));
        // A key the keyboard does not have says so.
        window->setUnavailableHotkeys({}, {"F10"});
        QVERIFY(recordingNote->isVisible());
        QCOMPARE(recordingNote->text(), QString("Not available: this keyboard has no such key"));
        window->setUnavailableHotkeys({}, {}, {"F10"});
        QCOMPARE(recordingNote->text(), QString("Not available: Norvel uses this key for something else"));
        window->setUnavailableHotkeys({"F10"});

        // Whoever takes the keys answers the Save: F10 still not, then taken.
        QStringList stillUnavailable{"F10"};
        connect(window.get(), &SCSettingsWindow::updateSettings, this,
                [&] { window->setUnavailableHotkeys(stillUnavailable); });
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), QString("F10"));
        QVERIFY(window->isVisible());
        QVERIFY(recordingNote->isVisible());
        stillUnavailable.clear();
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(!window->isVisible());

        // Nobody answering a Save (nothing was left untaken) closes the window.
        open();
        window->setUnavailableHotkeys({"F9"});
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    // Where no key can be taken system-wide (a Wayland session) the page says
    // so and names the commands for the desktop's own shortcuts.
    void unsupportedHotkeysNameTheCommands()
    {
        child<QPushButton>("hotkeysSettingsTab")->click();
        QVERIFY(!window->findChild<QLabel *>("sessionHotkeyNote"));
        window->setHotkeysSupported(false);
        auto *note = child<QLabel>("sessionHotkeyNote");
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains("Wayland"));
        QVERIFY(note->text().contains("norvel --toggle-recording"));
        QVERIFY(note->text().contains("norvel --screenshot"));
        window->setHotkeysSupported(true);
        QVERIFY(!note->isVisible());
    }

    void mouseOptionsAreCoupled()
    {
        auto *cursor = child<QCheckBox>("showCursorCheckBox");
        auto *effect = child<QCheckBox>("highlightCursorCheckBox");
        effect->click();
        QVERIFY(effect->isChecked() && cursor->isChecked());
        cursor->click();
        QVERIFY(!effect->isChecked() && !cursor->isChecked());
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::showCursor).toBool(), false);
        QCOMPARE(store->value(settings::key::showHighlight).toBool(), false);

        // Stored with the effect on and the cursor off: both load checked.
        store->setValue(settings::key::showCursor, false);
        store->setValue(settings::key::showHighlight, true);
        open();
        QVERIFY(child<QCheckBox>("showCursorCheckBox")->isChecked());
        QVERIFY(child<QCheckBox>("highlightCursorCheckBox")->isChecked());
    }

    void saveWritesEveryKeyOnce()
    {
        QSignalSpy saved(window.get(), &SCSettingsWindow::updateSettings);
        // The window loaded them; Save must write all eight even when nothing changed.
        for (const auto &entry : storedValues())
            store->remove(entry.first);
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(saved.count(), 1);
        QVERIFY(!window->isVisible());
        for (const auto &[key, value] : storedValues())
            QCOMPARE(store->value(key).toString(), value.toString());

        // And writes what was changed, folders as typed.
        open();
        QSignalSpy savedAgain(window.get(), &SCSettingsWindow::updateSettings);
        child<QComboBox>("recordingFormatComboBox")->setCurrentIndex(options::FLAC);
        child<QComboBox>("screenshotFormatComboBox")->setCurrentIndex(0);
        child<QLineEdit>("recordingFileLocationLE")->setText("/no/such/folder");
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(savedAgain.count(), 1);
        QCOMPARE(store->value(settings::key::recordFormat).toString(), QString("FLAC"));
        QCOMPARE(store->value(settings::key::screenshotFormat).toString(), QString("PNG"));
        QCOMPARE(store->value(settings::key::recordSaveLocation).toString(), QString("/no/such/folder"));
    }

    // The pause/resume hotkey: None when not stored, never a key of the other
    // two, given up when one of them takes it, and written as its text.
    void pauseHotkeyRow()
    {
        auto *pause = child<QComboBox>("pauseComboBox");
        QVERIFY(pause);
        QCOMPARE(pause->currentData().toString(), QString("None"));
        QStringList offered = keysExcept("F9");
        offered.removeOne("F10");
        QCOMPARE(items(pause), offered);

        pause->setCurrentIndex(pause->findText("F8"));
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::pauseHotkey).toString(), QString("F8"));

        open();
        pause = child<QComboBox>("pauseComboBox");
        QCOMPARE(pause->currentText(), QString("F8"));
        // Held by the pause row, F8 is not offered to the others until it lets go.
        auto *recording = child<QComboBox>("recordingComboBox");
        QVERIFY(!items(recording).contains("F8"));
        pause->setCurrentIndex(pause->findData("None"));
        QVERIFY(items(recording).contains("F8"));
        recording->setCurrentIndex(recording->findText("F8"));
        QVERIFY(!items(pause).contains("F8"));
        QVERIFY(items(pause).contains("F9")); // given up by the recording hotkey
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::pauseHotkey).toString(), QString("None"));
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), QString("F8"));
    }

    void cancelAndCloseChangeNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Cancel") << "Cancel";
        QTest::newRow("close button") << "closeBtn";
    }
    void cancelAndCloseChangeNothing()
    {
        QFETCH(QString, button);
        const auto before = storeContents();
        QSignalSpy saved(window.get(), &SCSettingsWindow::updateSettings);
        child<QComboBox>("recordingFormatComboBox")->setCurrentIndex(options::MP3);
        child<QComboBox>("recordingComboBox")->setCurrentIndex(2);
        child<QLineEdit>("screenshotFileLocationLE")->setText("/elsewhere");
        child<QCheckBox>("highlightCursorCheckBox")->click();
        QTest::mouseClick(button == "Cancel" ? standardButton(QDialogButtonBox::Cancel) : child<QPushButton>("closeBtn"),
                          Qt::LeftButton);
        QVERIFY(!window->isVisible());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(storeContents(), before);
    }

    // A folder picked with "Change" is written at once and survives a Cancel.
    void changeFolderWritesAtOnce_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("key");
        QTest::newRow("recording") << "changeRecordingFileLocationBtn" << "recordingFileLocationLE"
                                   << settings::key::recordSaveLocation;
        QTest::newRow("screenshot") << "changeScreenshotFileLocationBtn" << "screenshotFileLocationLE"
                                    << settings::key::screenshotSaveLocation;
    }
    void changeFolderWritesAtOnce()
    {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, key);
        const QString folder = QDir::homePath() + "/Chosen";
        QVERIFY(QDir().mkpath(folder));
        child<QComboBox>("recordingFormatComboBox")->setCurrentIndex(options::GIF);

        const auto answered = testenv::answerNextFolderChooser(folder);
        QSignalSpy changed(window.get(), &SCSettingsWindow::saveLocationChanged);
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        QVERIFY(*answered);
        QCOMPARE(window->findChild<QLineEdit *>(edit)->text(), folder);
        QCOMPARE(store->value(key).toString(), folder);
        QCOMPARE(changed.count(), 1); // the main window follows what was written

        QTest::mouseClick(standardButton(QDialogButtonBox::Cancel), Qt::LeftButton);
        QCOMPARE(store->value(key).toString(), folder);
        QCOMPARE(store->value(settings::key::recordFormat).toString(), QString("AVI"));

        // A cancelled chooser changes nothing.
        open();
        const QString shown = window->findChild<QLineEdit *>(edit)->text();
        const auto cancelled = testenv::answerNextFolderChooser(QString());
        QSignalSpy unchanged(window.get(), &SCSettingsWindow::saveLocationChanged);
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        QVERIFY(*cancelled);
        QCOMPARE(window->findChild<QLineEdit *>(edit)->text(), shown);
        QCOMPARE(store->value(key).toString(), folder);
        QCOMPARE(unchanged.count(), 0);
    }
};

NORVEL_TEST_MAIN(TestSCSettingsWindow, QApplication)
#include "tst_scsettingswindow.moc"
