// The Files page: the type tabs, the list of the library and its buttons.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "library/scfilemanager.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QUrl>

void SCMainWindow::setupFilesPage()
{
    fileManager = std::make_unique<SCFileManager>();
    fileManager->setSaveFolders([] {
        const auto store = settings::openSettings();
        return QStringList{store->value(settings::key::recordSaveLocation).toString(),
                           store->value(settings::key::screenshotSaveLocation).toString()};
    });

    for (QPushButton *tab : {ui->videoTab, ui->audioTab, ui->imageTab})
        tab->setCheckable(true);
    connect(ui->videoTab, &QPushButton::clicked, this, &SCMainWindow::onVideoTabClicked);
    connect(ui->audioTab, &QPushButton::clicked, this, &SCMainWindow::onAudioTabClicked);
    connect(ui->imageTab, &QPushButton::clicked, this, &SCMainWindow::onImageTabClicked);
    connect(ui->openTypeFolderBtn, &QPushButton::clicked, this, &SCMainWindow::onOpenTypeFolderClicked);
    connect(ui->fileOrderBtn, &QPushButton::clicked, this, [this] { fileManager->reverseFileOrder(); });
    connect(ui->deleteFilesBtn, &QPushButton::clicked, this,
            [this] { fileManager->deleteSelectedFiles(ui->fileListView); });

    setupFileSearchAndSort();

    ui->deleteFilesBtn->hide();
    ui->videoTab->setChecked(true);
    showFilesOfType(QStringLiteral("video"));
}

void SCMainWindow::setupFileSearchAndSort()
{
    connect(ui->fileSearchLineEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { fileManager->setNameFilter(text); });
    // Return in the search moves on to the list's first row, for the arrows and Enter.
    connect(ui->fileSearchLineEdit, &QLineEdit::returnPressed, this, [this] {
        QListView *list = ui->fileListView;
        if (list->model() && list->model()->rowCount() > 0) {
            list->setFocus(Qt::TabFocusReason);
            list->selectionModel()->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        }
    });
    connect(fileManager.get(), &SCFileManager::nameFilterCleared, this, [this] {
        const QSignalBlocker quiet(ui->fileSearchLineEdit);
        ui->fileSearchLineEdit->clear();
    });
    connect(ui->fileSortComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        static constexpr SCFileManager::SortKey keys[] = {SCFileManager::SortKey::Date, SCFileManager::SortKey::Name,
                                                          SCFileManager::SortKey::Size};
        if (index >= 0 && index < 3)
            fileManager->setSortKey(keys[index]);
    });
}

void SCMainWindow::onVideoTabClicked()
{
    ui->videoTab->setChecked(true);
    ui->audioTab->setChecked(false);
    ui->imageTab->setChecked(false);
    showFilesOfType(QStringLiteral("video"));
}

void SCMainWindow::onAudioTabClicked()
{
    ui->videoTab->setChecked(false);
    ui->audioTab->setChecked(true);
    ui->imageTab->setChecked(false);
    showFilesOfType(QStringLiteral("audio"));
}

void SCMainWindow::onImageTabClicked()
{
    ui->videoTab->setChecked(false);
    ui->audioTab->setChecked(false);
    ui->imageTab->setChecked(true);
    showFilesOfType(QStringLiteral("screenshot"));
}

void SCMainWindow::showFilesOfType(const QString &type)
{
    fileManager->showFiles(ui->fileListView, type);
    QItemSelectionModel *selection = ui->fileListView->selectionModel();
    QAbstractItemModel *rows = ui->fileListView->model();
    // Only this window's own connections are renewed: the view's own one keeps
    // repainting the rows whose selection changed.
    disconnect(selection, nullptr, this, nullptr);
    disconnect(rows, nullptr, this, nullptr);
    connect(selection, &QItemSelectionModel::selectionChanged, this, &SCMainWindow::updateDeleteFilesButton);
    // Rebuilding or shrinking the list drops its selection without selectionChanged.
    connect(rows, &QAbstractItemModel::modelReset, this, &SCMainWindow::updateDeleteFilesButton);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &SCMainWindow::updateDeleteFilesButton);
    updateDeleteFilesButton();
    ui->fileListView->viewport()->update();
}

void SCMainWindow::updateDeleteFilesButton()
{
    // One row is deleted with its own icon; the button is for two or more.
    const QItemSelectionModel *selection = ui->fileListView->selectionModel();
    ui->deleteFilesBtn->setVisible(selection && selection->selectedIndexes().size() > 1);
}

void SCMainWindow::onOpenTypeFolderClicked()
{
    const QString &key = ui->imageTab->isChecked() ? settings::key::screenshotSaveLocation
                                                   : settings::key::recordSaveLocation;
    openFolder(settings->value(key).toString());
}

void SCMainWindow::openFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // The desktop cannot open a folder that is not there yet (no recording made
    // into it so far); it is where the next file goes, so make it.
    if (!QDir().mkpath(folder))
        SCLogger::instance()->warning(QStringLiteral("Could not create folder: %1").arg(folder));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        SCLogger::instance()->warning(QStringLiteral("Could not open folder: %1").arg(folder));
}

void SCMainWindow::showFilesPage()
{
    ui->recordingTab->setChecked(false);
    ui->screenshotTab->setChecked(false);
    ui->fileTab->setChecked(true);
    ui->mainFunctionPages->setCurrentWidget(ui->filesPage);
}

void SCMainWindow::showLibraryAfterRecording()
{
    showFilesPage();
    if (options::isAudioOnlyFormat(ui->recordFormatComboBox->currentIndex()))
        onAudioTabClicked();
    else
        onVideoTabClicked();
    fileManager->selectFile(0);
}
