// The hotkeys page: one row per action, each a choice of None and F1 to F10 or
// a key recorded by pressing it.
#include "scsettingswindow.h"
#include "ui_scsettingswindow.h"

#include "app/settings.h"
#include "widgets/hotkeyrecorder.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace {

const QString kNone = QStringLiteral("None");

// The F keys every row may offer, as they are stored.
QStringList functionKeys()
{
    QStringList keys = options::hotkeyChoices();
    keys.removeOne(kNone);
    return keys;
}

// A stored text as this page keeps it: the one spelling Qt writes, or None.
QString normalized(const QString &stored)
{
    return options::hotkeyText(options::hotkeySequence(stored));
}

} // namespace

void SCSettingsWindow::setupHotkeyRows()
{
    hotkeyRows = {
        {settings::key::recordingHotkey, ui->label, ui->recordingComboBox, ui->recordingHotkeyRecorder,
         ui->recordingHotkeyNote, kNone},
        {settings::key::screenshotHotkey, ui->label_7, ui->screenshotComboBox, ui->screenshotHotkeyRecorder,
         ui->screenshotHotkeyNote, kNone},
        {settings::key::fullScreenshotHotkey, ui->fullScreenshotHotkeyLabel, ui->fullScreenshotComboBox,
         ui->fullScreenshotHotkeyRecorder, ui->fullScreenshotHotkeyNote, kNone},
        {settings::key::cameraHotkey, ui->cameraHotkeyLabel, ui->cameraComboBox, ui->cameraHotkeyRecorder,
         ui->cameraHotkeyNote, kNone},
        {settings::key::pauseHotkey, ui->pauseHotkeyLabel, ui->pauseComboBox, ui->pauseHotkeyRecorder,
         ui->pauseHotkeyNote, kNone},
    };
    for (std::size_t i = 0; i < hotkeyRows.size(); ++i) {
        const HotkeyRow &row = hotkeyRows[i];
        connect(row.combo, &QComboBox::currentIndexChanged, this, [this, i](int index) { onHotkeyChosen(i, index); });
        connect(row.recorder, &HotkeyRecorder::recorded, this,
                [this, i](const QKeySequence &key) { onHotkeyRecorded(i, key); });
        connect(row.recorder, &HotkeyRecorder::cleared, this, [this, i] { onHotkeyRecorded(i, QKeySequence()); });
        connect(row.recorder, &HotkeyRecorder::recordingChanged, this, &SCSettingsWindow::keyRecordingChanged);
        row.note->hide();
    }
}

void SCSettingsWindow::loadHotkeys()
{
    QStringList seen;
    for (HotkeyRow &row : hotkeyRows) {
        row.key = normalized(settings.value(row.settingsKey).toString());
        // One key serves one action, the first (as the main window binds them).
        if (row.key != kNone && seen.contains(row.key))
            row.key = kNone;
        seen.append(row.key);
    }
    fillHotkeyRows();
}

void SCSettingsWindow::saveHotkeys()
{
    for (const HotkeyRow &row : hotkeyRows)
        settings.setValue(row.settingsKey, row.key);
}

void SCSettingsWindow::onHotkeyChosen(std::size_t row, int index)
{
    hotkeyRows[row].key = hotkeyRows[row].combo->itemData(index).toString();
    fillHotkeyRows();
}

void SCSettingsWindow::onHotkeyRecorded(std::size_t row, const QKeySequence &key)
{
    hotkeyRows[row].key = options::hotkeyText(key);
    fillHotkeyRows();
}

void SCSettingsWindow::fillHotkeyRows()
{
    for (HotkeyRow &row : hotkeyRows)
        fillHotkeyItems(row);
    updateHotkeyNotes();
}

void SCSettingsWindow::fillHotkeyItems(HotkeyRow &row)
{
    const QSignalBlocker blocker(row.combo);
    row.combo->clear();
    // The text shown is translated; what is stored is the item's data.
    row.combo->addItem(tr("None"), kNone);
    for (const QString &key : functionKeys()) {
        const bool taken = std::any_of(hotkeyRows.cbegin(), hotkeyRows.cend(),
                                       [&](const HotkeyRow &other) { return &other != &row && other.key == key; });
        if (!taken || key == row.key)
            row.combo->addItem(key, key);
    }
    if (row.key != kNone && row.combo->findData(row.key) < 0)
        row.combo->addItem(options::hotkeySequence(row.key).toString(QKeySequence::NativeText), row.key);
    row.combo->setCurrentIndex(std::max(0, row.combo->findData(row.key)));
}

const SCSettingsWindow::HotkeyRow *SCSettingsWindow::sharesKeyWith(const HotkeyRow &row) const
{
    if (row.key == kNone)
        return nullptr;
    for (const HotkeyRow &other : hotkeyRows)
        if (&other != &row && other.key == row.key)
            return &other;
    return nullptr;
}

bool SCSettingsWindow::hotkeysShareAKey() const
{
    return std::any_of(hotkeyRows.cbegin(), hotkeyRows.cend(), [this](const HotkeyRow &row) { return sharesKeyWith(row); });
}

void SCSettingsWindow::setUnavailableHotkeys(const QStringList &heldElsewhere, const QStringList &withoutKey,
                                             const QStringList &usedHere)
{
    unavailableHotkeys = heldElsewhere;
    hotkeysWithoutKey = withoutKey;
    hotkeysUsedHere = usedHere;
    updateHotkeyNotes();
}

bool SCSettingsWindow::updateHotkeyNotes()
{
    bool shown = false;
    for (const HotkeyRow &row : hotkeyRows) {
        QString why;
        if (const HotkeyRow *other = sharesKeyWith(row))
            why = tr("Also set for: %1").arg(other->label->text());
        else if (row.key != kNone && unavailableHotkeys.contains(row.key))
            why = tr("Could not be taken: another program holds this key");
        else if (row.key != kNone && hotkeysWithoutKey.contains(row.key))
            why = tr("Not available: this keyboard has no such key");
        else if (row.key != kNone && hotkeysUsedHere.contains(row.key))
            why = tr("Not available: Norvel uses this key for something else");
        row.note->setText(why);
        row.note->setVisible(!why.isEmpty());
        shown = shown || !why.isEmpty();
    }
    return shown;
}
