#include "scsettingswindow.h"
#include "ui_scsettingswindow.h"

#include "app/settings.h"
#include "platform/screencast.h"
#include "dialogtitlebar.h"
#include "widgets/framelesswindowagent.h"
#include "widgets/stylesheet.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QFileDialog>
#include <QLabel>

#include <utility>

namespace {
const QString kNone = QStringLiteral("None");
}

SCSettingsWindow::SCSettingsWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::SCSettingsWindow), tabButtons(new QButtonGroup(this)),
      settings(QString::fromLatin1(settings::kOrganization), QString::fromLatin1(settings::kApplication))
{
    ui->setupUi(this);
    (new FramelessWindowAgent(this))->setup(this);
    new DialogTitleBar(this, ui->titleWidget, ui->closeBtn);
    // The style sheet knows the Save button by name as well, so it stays red in every language.
    if (QPushButton *save = ui->buttonBox->button(QDialogButtonBox::Save))
        save->setObjectName(QStringLiteral("saveButton"));
    // Text only, whatever icons the platform style puts on standard buttons.
    for (QAbstractButton *button : ui->buttonBox->buttons())
        button->setIcon(QIcon());
    loadStyleSheet();

    // Ids are the page indices: the mouse tab (last of the four) shows page 2.
    tabButtons->addButton(ui->recordingSettingsTab, 0);
    tabButtons->addButton(ui->screenshotSettingsTab, 1);
    tabButtons->addButton(ui->mouseSettingsTab, 2);
    tabButtons->addButton(ui->hotkeysSettingsTab, 3);

    connect(tabButtons, &QButtonGroup::idClicked, this, &SCSettingsWindow::onTabChanged);
    connect(ui->closeBtn, &QPushButton::clicked, this, &SCSettingsWindow::onCloseClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &SCSettingsWindow::onButtonBoxClicked);
    connect(ui->recordingComboBox, &QComboBox::currentIndexChanged, this, &SCSettingsWindow::onRecordingHotkeyChanged);
    connect(ui->screenshotComboBox, &QComboBox::currentIndexChanged, this,
            &SCSettingsWindow::onScreenshotHotkeyChanged);
    buildPauseHotkeyRow();
    // The effect needs the cursor: unchecking the cursor drops the effect, checking the effect adds the cursor.
    connect(ui->showCursorCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        if (state == Qt::Unchecked)
            ui->highlightCursorCheckBox->setChecked(false);
    });
    connect(ui->highlightCursorCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        if (state != Qt::Unchecked)
            ui->showCursorCheckBox->setChecked(true);
    });

    // The portal puts the cursor into the frames but tells nobody where it is.
    if (platform::isPortalSession()) {
        const QString why = tr("Mouse effects need the position of the pointer, which this Wayland desktop does not "
                               "give to programs. The cursor itself is recorded.");
        ui->highlightCursorCheckBox->setEnabled(false);
        ui->highlightCursorCheckBox->setToolTip(why);
        auto *note = new QLabel(why, ui->mouseSettingsPage);
        note->setObjectName(QStringLiteral("mouseEffectNote"));
        note->setWordWrap(true);
        ui->verticalLayout_6->insertWidget(ui->verticalLayout_6->indexOf(ui->highlightCursorCheckBox) + 1, note);
    }

    loadSettings();
    ui->recordingSettingsTab->setChecked(true);
    ui->settingsPages->setCurrentIndex(0);
}

SCSettingsWindow::~SCSettingsWindow()
{
    delete ui;
}

void SCSettingsWindow::loadStyleSheet()
{
    ::loadStyleSheet(this, QStringLiteral(":/res/style/settings-window.qss"));
}

void SCSettingsWindow::onTabChanged(int id)
{
    ui->settingsPages->setCurrentIndex(id);
}

void SCSettingsWindow::onCloseClicked()
{
    close();
}

void SCSettingsWindow::onButtonBoxClicked(QAbstractButton *button)
{
    switch (ui->buttonBox->standardButton(button)) {
    case QDialogButtonBox::Save:
        saveSettings();
        // A chosen key that could not be taken keeps the window open with its
        // note: saved, but the user should know it does nothing yet.
        if (!updateHotkeyNotes())
            close();
        break;
    case QDialogButtonBox::Cancel:
        close();
        break;
    default:
        break;
    }
}

void SCSettingsWindow::on_changeRecordingFileLocationBtn_clicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Choose Save Location"), ui->recordingFileLocationLE->text(),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    ui->recordingFileLocationLE->setText(folder);
    settings.setValue(settings::key::recordSaveLocation, folder);
    Q_EMIT saveLocationChanged();
}

void SCSettingsWindow::on_changeScreenshotFileLocationBtn_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose Screenshot Save Location"),
                                                             ui->screenshotFileLocationLE->text(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    ui->screenshotFileLocationLE->setText(folder);
    settings.setValue(settings::key::screenshotSaveLocation, folder);
    Q_EMIT saveLocationChanged();
}

void SCSettingsWindow::onRecordingHotkeyChanged(int index)
{
    recordingHotkey = ui->recordingComboBox->itemText(index);
    updateRecordingHotkeyItems();
    updateScreenshotHotkeyItems();
}

void SCSettingsWindow::onScreenshotHotkeyChanged(int index)
{
    screenshotHotkey = ui->screenshotComboBox->itemText(index);
    updateScreenshotHotkeyItems();
    updateRecordingHotkeyItems();
}

void SCSettingsWindow::loadSettings()
{
    recordingHotkey = settings.value(settings::key::recordingHotkey).toString();
    screenshotHotkey = settings.value(settings::key::screenshotHotkey).toString();
    // One key serves one action, the first (as the main window binds them).
    if (screenshotHotkey == recordingHotkey && recordingHotkey != kNone)
        screenshotHotkey = kNone;
    recordingFormat = settings.value(settings::key::recordFormat).toString();
    recordingSaveLocation = settings.value(settings::key::recordSaveLocation).toString();
    screenshotFormat = settings.value(settings::key::screenshotFormat).toString();
    screenshotSaveLocation = settings.value(settings::key::screenshotSaveLocation).toString();
    showCursor = settings.value(settings::key::showCursor).toBool();
    showHighlight = settings.value(settings::key::showHighlight).toBool();

    updateRecordingHotkeyItems();
    updateScreenshotHotkeyItems();
    loadPauseHotkey();

    ui->recordingFormatComboBox->setCurrentIndex(options::recordFormatIndex(recordingFormat));
    ui->recordingFileLocationLE->setText(recordingSaveLocation);
    ui->screenshotFormatComboBox->setCurrentIndex(options::screenshotFormatIndex(screenshotFormat));
    ui->screenshotFileLocationLE->setText(screenshotSaveLocation);
    ui->showCursorCheckBox->setChecked(showCursor);
    ui->highlightCursorCheckBox->setChecked(showHighlight);
}

void SCSettingsWindow::saveSettings()
{
    recordingHotkey = ui->recordingComboBox->currentText();
    screenshotHotkey = ui->screenshotComboBox->currentText();
    recordingFormat = options::recordFormatName(ui->recordingFormatComboBox->currentIndex());
    recordingSaveLocation = ui->recordingFileLocationLE->text();
    screenshotFormat = options::screenshotFormatName(ui->screenshotFormatComboBox->currentIndex());
    screenshotSaveLocation = ui->screenshotFileLocationLE->text();
    showCursor = ui->showCursorCheckBox->isChecked();
    showHighlight = ui->highlightCursorCheckBox->isChecked();

    settings.setValue(settings::key::recordingHotkey, recordingHotkey);
    settings.setValue(settings::key::screenshotHotkey, screenshotHotkey);
    settings.setValue(settings::key::recordFormat, recordingFormat);
    settings.setValue(settings::key::recordSaveLocation, recordingSaveLocation);
    settings.setValue(settings::key::screenshotFormat, screenshotFormat);
    settings.setValue(settings::key::screenshotSaveLocation, screenshotSaveLocation);
    settings.setValue(settings::key::showCursor, showCursor);
    settings.setValue(settings::key::showHighlight, showHighlight);
    savePauseHotkey();
    settings.sync();
    // Whoever takes the keys reports anew what it could not take.
    unavailableHotkeys.clear();
    Q_EMIT updateSettings();
}

void SCSettingsWindow::setUnavailableHotkeys(const QStringList &keys)
{
    unavailableHotkeys = keys;
    updateHotkeyNotes();
}

void SCSettingsWindow::setHotkeysSupported(bool supported)
{
    if (supported) {
        if (sessionHotkeyNote)
            sessionHotkeyNote->hide();
        return;
    }
    if (!sessionHotkeyNote) {
        sessionHotkeyNote = new QLabel(ui->hotkeysSettingsPage);
        sessionHotkeyNote->setObjectName(QStringLiteral("sessionHotkeyNote"));
        sessionHotkeyNote->setWordWrap(true);
        sessionHotkeyNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (auto *layout = qobject_cast<QBoxLayout *>(ui->hotkeysSettingsPage->layout()))
            layout->insertWidget(0, sessionHotkeyNote);
    }
    // The commands stay as they are typed in every language.
    sessionHotkeyNote->setText(tr("Global hotkeys are not available in a Wayland session. Bind these commands in "
                                  "your desktop's keyboard shortcut settings instead:")
                               + QStringLiteral("\n    norvel --toggle-recording\n    norvel --screenshot"));
    sessionHotkeyNote->show();
}

bool SCSettingsWindow::updateHotkeyNotes()
{
    bool shown = false;
    for (auto [combo, note] : {std::pair{ui->recordingComboBox, ui->recordingHotkeyNote},
                               std::pair{ui->screenshotComboBox, ui->screenshotHotkeyNote}}) {
        const QString key = combo->currentText();
        const bool unavailable = key != kNone && unavailableHotkeys.contains(key);
        note->setVisible(unavailable);
        shown = shown || unavailable;
    }
    return shown;
}

void SCSettingsWindow::buildHotkeyChoices()
{
    hotkeyChoices.clear();
    for (int key = 1; key <= 10; ++key)
        hotkeyChoices.append(QStringLiteral("F%1").arg(key));
}

void SCSettingsWindow::fillHotkeyItems(QComboBox *combo, const QString &own, const QString &other)
{
    const QSignalBlocker blocker(combo);
    buildHotkeyChoices();
    combo->clear();
    combo->addItem(tr("None"));
    if (other != kNone)
        hotkeyChoices.removeOne(other);
    combo->addItems(hotkeyChoices);
    if (own != kNone) {
        const int index = combo->findText(own, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            combo->setCurrentIndex(index);
    }
}

void SCSettingsWindow::updateRecordingHotkeyItems()
{
    fillHotkeyItems(ui->recordingComboBox, recordingHotkey, screenshotHotkey);
    updateHotkeyNotes();
}

void SCSettingsWindow::updateScreenshotHotkeyItems()
{
    fillHotkeyItems(ui->screenshotComboBox, screenshotHotkey, recordingHotkey);
    updateHotkeyNotes();
}
