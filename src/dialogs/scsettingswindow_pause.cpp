// The pause/resume hotkey's row on the hotkey page: None or F1-F10, never a
// key one of the other two hotkeys has.
#include "scsettingswindow.h"
#include "ui_scsettingswindow.h"

#include "app/settings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace {
const QString kNoKey = QStringLiteral("None");
}

void SCSettingsWindow::buildPauseHotkeyRow()
{
    auto *page = qobject_cast<QBoxLayout *>(ui->hotkeysSettingsPage->layout());
    const int after = page ? page->indexOf(ui->horizontalLayout_8) : -1;
    if (after < 0) {
        qWarning() << "The hotkey page has no place for the pause hotkey";
        return;
    }
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(tr("Pause/Resume Recording"), ui->hotkeysSettingsPage);
    pauseComboBox = new QComboBox(ui->hotkeysSettingsPage);
    pauseComboBox->setObjectName(QStringLiteral("pauseComboBox"));
    row->addWidget(label);
    row->addWidget(pauseComboBox, 1);
    page->insertLayout(after + 1, row);
    // A key the other two take is not offered; taken from here by one of them, it goes.
    for (QComboBox *other : {ui->recordingComboBox, ui->screenshotComboBox})
        connect(other, &QComboBox::currentTextChanged, this, [this] { fillPauseHotkeyItems(pauseHotkeyText()); });
}

QString SCSettingsWindow::pauseHotkeyText() const
{
    return !pauseComboBox || pauseComboBox->currentIndex() <= 0 ? kNoKey : pauseComboBox->currentText();
}

void SCSettingsWindow::fillPauseHotkeyItems(const QString &own)
{
    if (!pauseComboBox)
        return;
    const QSignalBlocker blocker(pauseComboBox);
    const QStringList taken{ui->recordingComboBox->currentText(), ui->screenshotComboBox->currentText()};
    pauseComboBox->clear();
    pauseComboBox->addItem(tr("None"));
    for (int key = 1; key <= 10; ++key)
        if (const QString name = QStringLiteral("F%1").arg(key); !taken.contains(name))
            pauseComboBox->addItem(name);
    const int index = own == kNoKey ? 0 : pauseComboBox->findText(own, Qt::MatchExactly | Qt::MatchCaseSensitive);
    pauseComboBox->setCurrentIndex(qMax(0, index));
}

void SCSettingsWindow::loadPauseHotkey()
{
    fillPauseHotkeyItems(settings.value(settings::key::pauseHotkey, kNoKey).toString());
}

void SCSettingsWindow::savePauseHotkey()
{
    if (pauseComboBox)
        settings.setValue(settings::key::pauseHotkey, pauseHotkeyText());
}
