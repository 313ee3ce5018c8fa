#include "scsettingswindow.h"
#include "ui_scsettingswindow.h"

#include "app/settings.h"
#include "platform/screencast.h"
#include "dialogkeys.h"
#include "dialogtitlebar.h"
#include "widgets/accessiblerole.h"
#include "widgets/framelesswindowagent.h"
#include "widgets/stylesheet.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QFileDialog>
#include <QLabel>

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
    fitTabColumn();

    accessibility::setRole(ui->tabWidget, QAccessible::PageTabList);
    for (QAbstractButton *tab : tabButtons->buttons())
        accessibility::setRole(tab, QAccessible::PageTab);
    new DialogKeys(this, ui->buttonBox->button(QDialogButtonBox::Cancel), ui->buttonBox->button(QDialogButtonBox::Save));

    connect(tabButtons, &QButtonGroup::idClicked, this, &SCSettingsWindow::onTabChanged);
    connect(ui->closeBtn, &QPushButton::clicked, this, &SCSettingsWindow::onCloseClicked);
    connect(ui->buttonBox, &QDialogButtonBox::clicked, this, &SCSettingsWindow::onButtonBoxClicked);
    setupHotkeyRows();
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

void SCSettingsWindow::fitTabColumn()
{
    // The column is as wide as its longest tab in the language shown, never
    // narrower than the form's; the window grows by what the column gains, so
    // the pages keep their room.
    const int formWidth = ui->tabWidget->maximumWidth();
    int widest = formWidth;
    for (QAbstractButton *tab : tabButtons->buttons()) {
        tab->ensurePolished();
        widest = qMax(widest, tab->sizeHint().width());
    }
    if (widest == formWidth)
        return;
    ui->tabWidget->setFixedWidth(widest);
    setFixedSize(minimumWidth() + widest - formWidth, minimumHeight());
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
        // Two actions on one key: nothing is written until the user picks another.
        if (hotkeysShareAKey()) {
            updateHotkeyNotes();
            break;
        }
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

void SCSettingsWindow::loadSettings()
{
    loadHotkeys();
    recordingFormat = settings.value(settings::key::recordFormat).toString();
    recordingSaveLocation = settings.value(settings::key::recordSaveLocation).toString();
    screenshotFormat = settings.value(settings::key::screenshotFormat).toString();
    screenshotSaveLocation = settings.value(settings::key::screenshotSaveLocation).toString();
    showCursor = settings.value(settings::key::showCursor).toBool();
    showHighlight = settings.value(settings::key::showHighlight).toBool();

    ui->recordingFormatComboBox->setCurrentIndex(options::recordFormatIndex(recordingFormat));
    ui->recordingFileLocationLE->setText(recordingSaveLocation);
    ui->screenshotFormatComboBox->setCurrentIndex(options::screenshotFormatIndex(screenshotFormat));
    ui->screenshotFileLocationLE->setText(screenshotSaveLocation);
    ui->showCursorCheckBox->setChecked(showCursor);
    ui->highlightCursorCheckBox->setChecked(showHighlight);
}

void SCSettingsWindow::saveSettings()
{
    recordingFormat = options::recordFormatName(ui->recordingFormatComboBox->currentIndex());
    recordingSaveLocation = ui->recordingFileLocationLE->text();
    screenshotFormat = options::screenshotFormatName(ui->screenshotFormatComboBox->currentIndex());
    screenshotSaveLocation = ui->screenshotFileLocationLE->text();
    showCursor = ui->showCursorCheckBox->isChecked();
    showHighlight = ui->highlightCursorCheckBox->isChecked();

    saveHotkeys();
    settings.setValue(settings::key::recordFormat, recordingFormat);
    settings.setValue(settings::key::recordSaveLocation, recordingSaveLocation);
    settings.setValue(settings::key::screenshotFormat, screenshotFormat);
    settings.setValue(settings::key::screenshotSaveLocation, screenshotSaveLocation);
    settings.setValue(settings::key::showCursor, showCursor);
    settings.setValue(settings::key::showHighlight, showHighlight);
    settings.sync();
    // Whoever takes the keys reports anew what it could not take.
    unavailableHotkeys.clear();
    hotkeysWithoutKey.clear();
    hotkeysUsedHere.clear();
    Q_EMIT updateSettings();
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
