// Times the settings window as a user meets it: from the menu entry to the
// window on screen, and from Save to the main window showing the new options.
// For scale, the same run times what Qt itself needs for each: an empty window
// of the same size shown, and the eight keys written and synced.
#include "app/sctranslator.h"
#include "app/settings.h"
#include "dialogs/scsettingswindow.h"
#include "dialogs/updatecheck.h"
#include "mainwindow/scmainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool exposed(QWidget *w)
{
    return w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
}

void waitExposed(QWidget *w)
{
    QElapsedTimer limit;
    limit.start();
    while (!exposed(w) && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

SCSettingsWindow *shownSettingsWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<SCSettingsWindow *>(w); s && exposed(s))
            return s;
    return nullptr;
}

QAction *menuEntry(SCMainWindow &window, const QString &text)
{
    QTest::mouseClick(window.findChild<QPushButton *>("menuBtn"), Qt::LeftButton);
    for (QMenu *menu : window.findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        if (menu->isVisible())
            for (QAction *action : menu->actions())
                if (action->text() == text) {
                    menu->hide();
                    return action;
                }
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    // The silent update check must not reach out of the machine.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    updatecheck::setInfoUrl(QUrl(QString("https://127.0.0.1:%1/upgrade.json").arg(probe.serverPort())));
    probe.close();

    auto translator = std::make_shared<SCTranslator>();
    translator->load("en_US");
    QCoreApplication::installTranslator(translator.get());
    SCMainWindow window;
    window.setTranslator(translator);
    window.show();
    waitExposed(&window);
    QTest::qWait(500);

    QList<double> open, save, emptyWindow, writeKeys;
    for (int i = 0; i < runs; ++i) {
        QAction *entry = menuEntry(window, "Settings");
        if (!entry) {
            std::fprintf(stderr, "no Settings entry in the menu\n");
            return 1;
        }
        QElapsedTimer clock;
        clock.start();
        entry->trigger();
        SCSettingsWindow *settingsWindow = nullptr;
        while (!(settingsWindow = shownSettingsWindow()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        open << clock.nsecsElapsed() / 1e6;
        if (!settingsWindow)
            return 1;

        // Alternate between an audio and a video format so every Save re-syncs the page.
        const int format = i % 2 ? options::MP4 : options::FLAC;
        settingsWindow->findChild<QComboBox *>("recordingFormatComboBox")->setCurrentIndex(format);
        auto *saveButton = settingsWindow->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Save);
        auto *mainCombo = window.findChild<QComboBox *>("recordFormatComboBox");
        clock.restart();
        QTest::mouseClick(saveButton, Qt::LeftButton);
        while (mainCombo->currentIndex() != format && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCoreApplication::processEvents(); // the repaint it asked for
        save << clock.nsecsElapsed() / 1e6;
        QTest::qWait(100);

        // Qt's own floor for both.
        clock.restart();
        auto *plain = new QMainWindow;
        plain->setFixedSize(550, 350);
        plain->show();
        waitExposed(plain);
        emptyWindow << clock.nsecsElapsed() / 1e6;
        delete plain;

        auto store = settings::openSettings();
        clock.restart();
        for (const QString &key : {settings::key::recordingHotkey, settings::key::screenshotHotkey,
                                   settings::key::recordFormat, settings::key::recordSaveLocation,
                                   settings::key::screenshotFormat, settings::key::screenshotSaveLocation,
                                   settings::key::showCursor, settings::key::showHighlight})
            store->setValue(key, store->value(key));
        store->sync();
        writeKeys << clock.nsecsElapsed() / 1e6;
        QTest::qWait(100);
    }

    std::printf("medians of %d:\n", runs);
    std::printf("  menu entry to settings window shown: %.1f ms (an empty 550x350 window: %.1f ms, ratio %.2f)\n",
                median(open), median(emptyWindow), median(open) / median(emptyWindow));
    std::printf("  Save to main window updated:         %.1f ms (writing the 8 keys alone: %.2f ms, ratio %.1f)\n",
                median(save), median(writeKeys), median(save) / median(writeKeys));
    return 0;
}
