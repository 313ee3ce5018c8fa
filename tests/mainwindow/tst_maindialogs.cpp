#include "app/buildconfig.h"
#include "app/sctranslator.h"
#include "app/settings.h"
#include "dialogs/scaboutwindow.h"
#include "dialogs/scsettingswindow.h"
#include "dialogs/scupgradewindow.h"
#include "dialogs/updatecheck.h"
#include "dialogs/updateserver.h"
#include "mainwindow/scmainwindow.h"
#include "support/folderchooser.h"
#include "support/openedurls.h"
#include "support/testenv.h"
#include "tools/areaselector.h"
#include "widgets/scswitchwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

// The main window's side of the settings, update and about windows: how they
// open, and what a saved setting changes in the main window at once.
class TestMainWindowDialogs : public QObject
{
    Q_OBJECT

    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<QSettings> store = settings::openSettings();
    std::unique_ptr<SCMainWindow> window;
    UpdateServer server;
    OpenedUrls opened;

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    template<typename T>
    static T *shownWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
                return found;
        return nullptr;
    }

    template<typename T>
    static T *waitForWindow(int timeoutMs = 5000)
    {
        T *found = nullptr;
        testenv::waitUntil([&] { return (found = shownWindow<T>()) != nullptr; }, timeoutMs);
        return found;
    }

    void triggerMenuEntry(const QString &text)
    {
        QTest::mouseClick(child<QPushButton>("menuBtn"), Qt::LeftButton);
        QMenu *menu = nullptr;
        testenv::waitUntil([&] {
            for (QMenu *m : window->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
                if (m->isVisible())
                    menu = m;
            return menu != nullptr;
        }, 3000);
        QVERIFY(menu);
        QAction *entry = nullptr;
        for (QAction *action : menu->actions())
            if (action->text() == text)
                entry = action;
        QVERIFY2(entry, qPrintable(text));
        menu->hide();
        entry->trigger();
    }

    SCSettingsWindow *openSettings()
    {
        QTest::mouseClick(child<QPushButton>("settingsBtn"), Qt::LeftButton);
        return waitForWindow<SCSettingsWindow>();
    }

    static void clickStandard(SCSettingsWindow *settingsWindow, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(settingsWindow->findChild<QDialogButtonBox *>("buttonBox")->button(which), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(server.isRunning());
        server.trust();
        // The fixture window's own silent check finds nobody there; it is
        // over before the tests begin.
        updatecheck::setInfoUrl(UpdateServer::closedPortUrl());
        testenv::MessageRecorder messages;
        translator = std::make_shared<SCTranslator>();
        QVERIFY(translator->load("en_US"));
        QCoreApplication::installTranslator(translator.get());
        window = std::make_unique<SCMainWindow>();
        window->setTranslator(translator);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(testenv::waitUntil(
            [&] { return messages.messages().join('\n').contains("Silent update check failed"); }, 12000));
    }

    void cleanup()
    {
        // A failed step must not leave a modal window over the next one.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible() && !qobject_cast<QMenu *>(w))
                w->close();
        QTest::qWait(50);
    }

    void cleanupTestCase() { window.reset(); }

    void entriesOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("className");
        QTest::newRow("settings button") << "settingsBtn" << "SCSettingsWindow";
        QTest::newRow("Settings entry") << "Settings" << "SCSettingsWindow";
        QTest::newRow("Check for Updates entry") << "Check for Updates" << "SCUpgradeWindow";
        QTest::newRow("About entry") << "About" << "SCAboutWindow";
    }
    void entriesOpenTheirWindows()
    {
        QFETCH(QString, how);
        QFETCH(QString, className);
        const auto shown = [&]() -> QWidget * {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && className == w->metaObject()->className())
                    return w;
            return nullptr;
        };
        QPointer<QWidget> first;
        for (int opening = 0; opening < 2; ++opening) {
            if (how == "settingsBtn")
                QTest::mouseClick(child<QPushButton>("settingsBtn"), Qt::LeftButton);
            else
                triggerMenuEntry(how);
            QWidget *dialog = nullptr;
            QVERIFY(testenv::waitUntil([&] { return (dialog = shown()) != nullptr; }, 5000));
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
            QVERIFY2(testenv::waitUntil(
                         [&] {
                             return (dialog->geometry().center() - window->geometry().center()).manhattanLength() <= 2;
                         },
                         2000),
                     qPrintable(QString("%1,%2 vs %3,%4")
                                    .arg(dialog->geometry().center().x())
                                    .arg(dialog->geometry().center().y())
                                    .arg(window->geometry().center().x())
                                    .arg(window->geometry().center().y())));
            // Each opening makes a new window; a closed one is gone.
            QVERIFY(dialog != first);
            first = dialog;
            dialog->close();
            QVERIFY(testenv::waitUntil([&] { return first.isNull(); }, 3000));
        }
    }

    // Save writes the store and the main window follows at once; a format
    // change re-syncs the screen switch as a change on the Recording page does.
    void saveUpdatesTheMainWindow()
    {
        const QString videos = QDir::homePath() + "/Saved videos";
        const QString pictures = QDir::homePath() + "/Saved pictures";
        child<SCSwitchWidget>("screenSwitch")->setChecked(true);
        child<SCSwitchWidget>("mouseSwitch")->setChecked(true);
        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), QString("MP4"));

        SCSettingsWindow *settingsWindow = openSettings();
        QVERIFY(settingsWindow);
        settingsWindow->findChild<QComboBox *>("recordingFormatComboBox")->setCurrentIndex(options::FLAC);
        settingsWindow->findChild<QLineEdit *>("recordingFileLocationLE")->setText(videos);
        settingsWindow->findChild<QComboBox *>("screenshotFormatComboBox")->setCurrentIndex(1);
        settingsWindow->findChild<QLineEdit *>("screenshotFileLocationLE")->setText(pictures);
        settingsWindow->findChild<QCheckBox *>("highlightCursorCheckBox")->setChecked(false);
        // The language stored meanwhile is applied by the reload as well.
        store->setValue(settings::key::language, "de_DE");
        clickStandard(settingsWindow, QDialogButtonBox::Save);

        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), QString("FLAC"));
        QVERIFY(!child<SCSwitchWidget>("screenSwitch")->isChecked());
        QCOMPARE(store->value(settings::key::screenSwitch).toBool(), false);
        QCOMPARE(child<QLineEdit>("saveLocationLineEdit")->text(), videos);
        QCOMPARE(child<QComboBox>("screenshotFormatComboBox")->currentText(), QString("JPG"));
        QCOMPARE(child<QLineEdit>("screenshotFileLocationLineEdit")->text(), pictures);
        QVERIFY(!child<SCSwitchWidget>("mouseSwitch")->isChecked());
        QCOMPARE(store->value(settings::key::mouseSwitch).toBool(), false);
        QCOMPARE(child<QPushButton>("recordingTab")->text(), QString("Aufnahme"));

        // Back to a video format with the effect: the screen comes on again.
        settingsWindow = openSettings();
        QVERIFY(settingsWindow);
        settingsWindow->findChild<QComboBox *>("recordingFormatComboBox")->setCurrentIndex(options::MP4);
        settingsWindow->findChild<QCheckBox *>("highlightCursorCheckBox")->setChecked(true);
        store->setValue(settings::key::language, "en_US");
        clickStandard(settingsWindow, QDialogButtonBox::Save);
        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), QString("MP4"));
        QVERIFY(child<SCSwitchWidget>("screenSwitch")->isChecked());
        QCOMPARE(store->value(settings::key::screenSwitch).toBool(), true);
        QVERIFY(child<SCSwitchWidget>("mouseSwitch")->isChecked());
        QCOMPARE(store->value(settings::key::mouseSwitch).toBool(), true);
        QCOMPARE(child<QPushButton>("recordingTab")->text(), QString("Recording"));
    }

    // The hot keys are registered again: the new key works, the old one no longer does.
    void saveReRegistersTheHotkeys()
    {
        const auto selectorShown = [] { return shownWindow<AreaSelector>() != nullptr; };
        const auto press = [](const QString &key) { testenv::run("xdotool", {"key", key}); };
        QVERIFY(!selectorShown());
        // From the default F10 to F7, then back.
        const QPair<QString, QString> changes[] = {{"F10", "F7"}, {"F7", "F10"}};
        for (const auto &[before, after] : changes) {
            SCSettingsWindow *settingsWindow = openSettings();
            QVERIFY(settingsWindow);
            auto *screenshotCombo = settingsWindow->findChild<QComboBox *>("screenshotComboBox");
            screenshotCombo->setCurrentIndex(screenshotCombo->findText(after));
            clickStandard(settingsWindow, QDialogButtonBox::Save);
            QCOMPARE(store->value(settings::key::screenshotHotkey).toString(), after);

            press(before);
            QTest::qWait(700);
            QVERIFY2(!selectorShown(), qPrintable(before));
            press(after);
            QVERIFY2(testenv::waitUntil(selectorShown, 3000), qPrintable(after));
            press("Escape");
            QVERIFY(testenv::waitUntil([&] { return !selectorShown(); }, 3000));
        }
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("useCloseButton");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close button") << true;
    }
    void cancelChangesNothing()
    {
        QFETCH(bool, useCloseButton);
        const QString format = child<QComboBox>("recordFormatComboBox")->currentText();
        const QString folder = child<QLineEdit>("saveLocationLineEdit")->text();
        const bool mouse = child<SCSwitchWidget>("mouseSwitch")->isChecked();
        const QString storedFormat = store->value(settings::key::recordFormat).toString();

        SCSettingsWindow *settingsWindow = openSettings();
        QVERIFY(settingsWindow);
        QSignalSpy saved(settingsWindow, &SCSettingsWindow::updateSettings);
        settingsWindow->findChild<QComboBox *>("recordingFormatComboBox")->setCurrentIndex(options::GIF);
        settingsWindow->findChild<QLineEdit *>("recordingFileLocationLE")->setText("/somewhere/else");
        settingsWindow->findChild<QCheckBox *>("showCursorCheckBox")->setChecked(false);
        if (useCloseButton)
            QTest::mouseClick(settingsWindow->findChild<QPushButton *>("closeBtn"), Qt::LeftButton);
        else
            clickStandard(settingsWindow, QDialogButtonBox::Cancel);
        QVERIFY(!shownWindow<SCSettingsWindow>());
        QCOMPARE(saved.count(), 0);
        QCOMPARE(child<QComboBox>("recordFormatComboBox")->currentText(), format);
        QCOMPARE(child<QLineEdit>("saveLocationLineEdit")->text(), folder);
        QCOMPARE(child<SCSwitchWidget>("mouseSwitch")->isChecked(), mouse);
        QCOMPARE(store->value(settings::key::recordFormat).toString(), storedFormat);
    }

    // "Change" writes the folder at once and a Cancel keeps it: the main window
    // shows and uses the stored folder from then on, not the old one.
    void changedFolderIsFollowed_data()
    {
        QTest::addColumn<QString>("button"); // in the settings window
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown"); // the main window's field
        QTest::addColumn<QString>("open"); // the main window's button that opens it
        QTest::newRow("recording") << "changeRecordingFileLocationBtn" << settings::key::recordSaveLocation
                                   << "saveLocationLineEdit" << "openFolderBtn";
        QTest::newRow("screenshot") << "changeScreenshotFileLocationBtn" << settings::key::screenshotSaveLocation
                                    << "screenshotFileLocationLineEdit" << "openScreenshotFileLocationBtn";
    }
    void changedFolderIsFollowed()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(QString, open);
        const QString folder = QDir::homePath() + "/Chosen " + button;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(child<QLineEdit>(qPrintable(shown))->text() != folder);

        SCSettingsWindow *settingsWindow = openSettings();
        QVERIFY(settingsWindow);
        const auto answered = testenv::answerNextFolderChooser(folder);
        QTest::mouseClick(settingsWindow->findChild<QPushButton *>(button), Qt::LeftButton);
        QVERIFY(*answered);
        // Shown at once, while the settings window is still open ...
        QCOMPARE(child<QLineEdit>(qPrintable(shown))->text(), folder);
        clickStandard(settingsWindow, QDialogButtonBox::Cancel);
        QVERIFY(testenv::waitUntil([] { return !shownWindow<SCSettingsWindow>(); }, 3000));
        // ... and kept after the Cancel, as the store holds it.
        QCOMPARE(store->value(key).toString(), folder);
        QCOMPARE(child<QLineEdit>(qPrintable(shown))->text(), folder);
        opened.clear();
        QTest::mouseClick(child<QPushButton>(qPrintable(open)), Qt::LeftButton);
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls().constFirst().toLocalFile(), folder);
    }

    void aboutWindow()
    {
        triggerMenuEntry("About");
        auto *about = waitForWindow<SCAboutWindow>();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->findChild<QLabel *>("label_3")->text(), QString("1.0.0"));
        auto *link = about->findChild<QLabel *>("homeURLLabel");
        QVERIFY(link->text().contains("color: #F35627; text-decoration: underline;"));

        // One click opens the home page once and leaves the window open.
        opened.clear();
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 3000));
        QTest::qWait(200);
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl(NORVEL_HOME_URL)});
        QVERIFY(about->isVisible());

        // The description can be neither selected nor edited.
        auto *description = about->findChild<QPlainTextEdit *>("plainTextEdit");
        const QString text = description->toPlainText();
        QTest::mouseDClick(description->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::keyClicks(description, "xyz");
        QVERIFY(!description->textCursor().hasSelection());
        QCOMPARE(description->toPlainText(), text);
        QCOMPARE(description->viewport()->cursor().shape(), Qt::ArrowCursor);
        about->close();
    }

    // 5 s after the main window was built it looks for a newer version, and
    // shows the update window only when there is one.
    void silentCheck_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the server is down
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("logged");
        QTest::newRow("newer") << QByteArray("{\"win\": {\"version\": \"1.0.1\", \"size\": \"41MB\"}}") << true
                               << "A newer version is available: 1.0.1";
        QTest::newRow("same") << QByteArray("{\"win\": {\"version\": \"1.0.0\"}}") << false
                              << "No newer version than 1.0.0";
        QTest::newRow("not JSON") << QByteArray("not json") << false << "Silent update check failed";
        QTest::newRow("no win") << QByteArray("{\"mac\": {\"version\": \"9.0\"}}") << false
                                << "Silent update check failed: no information for this system";
        QTest::newRow("server down") << QByteArray() << false << "Silent update check failed: Connection refused";
    }
    void silentCheck()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, opens);
        QFETCH(QString, logged);
        if (body.isEmpty()) {
            updatecheck::setInfoUrl(UpdateServer::closedPortUrl());
        } else {
            server.put("upgrade.json", body);
            updatecheck::setInfoUrl(server.url("upgrade.json"));
        }
        testenv::MessageRecorder messages;
        QElapsedTimer clock;
        clock.start();
        // One main window per process: the row's window replaces the fixture's.
        window.reset();
        window = std::make_unique<SCMainWindow>();
        window->setTranslator(translator);
        window->show();
        const bool seen = testenv::waitUntil([&] { return messages.messages().join('\n').contains(logged); }, 12000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(seen, qPrintable(messages.messages().join('\n')));
        // A coarse timer may fire up to 5 % early.
        QVERIFY2(elapsed >= 4700, qPrintable(QString::number(elapsed)));
        QTest::qWait(300);
        SCUpgradeWindow *upgrade = shownWindow<SCUpgradeWindow>();
        QCOMPARE(upgrade != nullptr, opens);
        if (!opens)
            return;
        QCOMPARE(upgrade->parentWidget(), window.get());
        QVERIFY(upgrade->isWindow());
        QCOMPARE(upgrade->windowModality(), Qt::ApplicationModal);
        QCOMPARE(upgrade->findChild<QStackedWidget *>("stackedWidget")->currentIndex(),
                 int(SCUpgradeWindow::UpgradeInfoPage));
        QCOMPARE(upgrade->findChild<QLabel *>("newVersionLabel")->text(), QString("1.0.1"));
        QCOMPARE(upgrade->findChild<QLabel *>("sizeLabel")->text(), QString("41MB"));
        upgrade->close();
    }
};

NORVEL_TEST_MAIN(TestMainWindowDialogs, QApplication)
#include "tst_maindialogs.moc"
