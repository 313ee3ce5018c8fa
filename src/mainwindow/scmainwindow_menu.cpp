// The main menu of the title bar and run-time language switching.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/buildconfig.h"
#include "app/sclogger.h"
#include "app/sctranslator.h"
#include "app/settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace {

// The runs of blanks are part of the text as the menu has always carried it.
const QString kMenuStyleSheet = QStringLiteral(
    "QMenu { background-color: #252526; border: 1px solid #1E1E1E; padding: 5px 0px; font-size: 7.5pt; "
    "font-family: Microsoft YaHei UI; }                         QMenu::item { color: #99A1B0; padding: 8px 20px; "
    "padding-right: 24px; }                         QMenu::item:selected { background-color: #37373D; color: "
    "#FFFFFF; }                         QMenu::indicator { width: 12px; height: 12px; left: 4px; }                 "
    "        QMenu::indicator:non-exclusive:checked { image: url(:/res/forms/images/check.svg); }");

} // namespace

QMenu *SCMainWindow::createMenu(QWidget *parent, const QString &title)
{
    auto *menu = new QMenu(title, parent);
    menu->setStyleSheet(kMenuStyleSheet);
    return menu;
}

void SCMainWindow::onMenuClicked()
{
    QMenu *menu = createMenu(this);
    connect(menu->addAction(tr("Settings")), &QAction::triggered, this, &SCMainWindow::onSettingsClicked);
    addLanguageMenu(menu);
    menu->addSeparator();
    connect(menu->addAction(tr("Check for Updates")), &QAction::triggered, this,
            &SCMainWindow::onCheckForUpdatesClicked);
    addHelpMenu(menu);
    connect(menu->addAction(tr("About")), &QAction::triggered, this, &SCMainWindow::onAboutClicked);

    // Each click builds a fresh menu; the previous one is gone once hidden.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(ui->menuBtn->mapToGlobal(QPoint(0, ui->menuBtn->height())));
}

void SCMainWindow::addLanguageMenu(QMenu *menu)
{
    QMenu *languages = createMenu(menu, tr("Language"));
    const QString current = settings->value(settings::key::language).toString();
    for (int i = 0; i < options::languageCount(); ++i) {
        const QString code = options::languageCode(i);
        QAction *entry = languages->addAction(options::languageDisplayName(i));
        entry->setCheckable(true);
        entry->setChecked(code == current);
        entry->setData(code);
        connect(entry, &QAction::triggered, this, [this, code] { switchLanguage(code); });
    }
    menu->addMenu(languages);
}

void SCMainWindow::addHelpMenu(QMenu *menu)
{
    QMenu *help = createMenu(menu, tr("Help"));
    connect(help->addAction(tr("Guide")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral(NORVEL_GUIDE_URL))); });
    connect(help->addAction(tr("FAQ")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral(NORVEL_FAQ_URL))); });
    connect(help->addAction(tr("Open Log Folder")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(SCLogger::logFolder())); });
    menu->addMenu(help);
}

void SCMainWindow::switchLanguage(const QString &language)
{
    settings->setValue(settings::key::language, language);
    settings->sync();
    applyLanguage(language);
}

void SCMainWindow::onLanguageChanged(const QString &language)
{
    applyLanguage(language);
}

void SCMainWindow::applyLanguage(const QString &language)
{
    if (!translator)
        return;
    // A file that cannot be read leaves the previous table, so the texts stay as they are.
    if (!translator->load(language))
        SCLogger::instance()->warning(QStringLiteral("Failed to load translation for: %1").arg(language));
    // Installed again so the new table answers first; removed before, so the
    // application does not collect one entry per switch.
    QCoreApplication::removeTranslator(translator.get());
    QCoreApplication::installTranslator(translator.get());
    retranslateUi();
    // Full-screen mode is applied again; with the screen switched off (an audio
    // format) a language switch must not turn it on and change the format.
    if (recordingMode == 0 && screenEnabled) {
        highlightRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    }
}

void SCMainWindow::retranslateUi()
{
    // A translated "Custom" is no choice of the user: it must not pick region mode.
    const QSignalBlocker ratio(ui->ratioComboBox);
    ui->retranslateUi(this);
    if (recordingActive)
        ui->recordingLabel->setText(tr("Stop Recording"));
    styleRecordingLabel();
    noteSessionLimits();
}
