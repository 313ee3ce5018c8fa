#include "app/settings.h"
#include "dialogs/scsettingswindow.h"
#include "support/folderchooser.h"
#include "support/testenv.h"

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
        QTest::newRow("F11 is not offered") << "F11" << "F2" << "" << "None" << "F2";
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
        QCOMPARE(items(recordingCombo), keysExcept(screenshotTaken));
        QCOMPARE(items(screenshotCombo), keysExcept(recordingTaken));
        // Save writes what is shown.
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::recordingHotkey).toString(), recording);
        QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), screenshot);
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
        QCOMPARE(pause->currentText(), QString("None"));
        QStringList offered = keysExcept("F9");
        offered.removeOne("F10");
        QCOMPARE(items(pause), offered);

        pause->setCurrentIndex(pause->findText("F8"));
        QTest::mouseClick(standardButton(QDialogButtonBox::Save), Qt::LeftButton);
        QCOMPARE(store->value(settings::key::pauseHotkey).toString(), QString("F8"));

        open();
        pause = child<QComboBox>("pauseComboBox");
        QCOMPARE(pause->currentText(), QString("F8"));
        auto *recording = child<QComboBox>("recordingComboBox");
        recording->setCurrentIndex(recording->findText("F8"));
        QCOMPARE(pause->currentText(), QString("None"));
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
