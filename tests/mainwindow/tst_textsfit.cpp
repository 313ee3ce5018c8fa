#include "app/sctranslator.h"
#include "app/settings.h"
#include "dialogs/scaboutwindow.h"
#include "dialogs/scsettingswindow.h"
#include "dialogs/scupgradewindow.h"
#include "dialogs/updatecheck.h"
#include "dialogs/updateserver.h"
#include "mainwindow/scmainwindow.h"
#include "support/testenv.h"
#include "support/textfit.h"

#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <memory>

// Every label, button and tab of every window shows its whole text in each of
// the nine languages: on every page, as the user opens it.
class TestTextsFit : public QObject
{
    Q_OBJECT

    std::shared_ptr<SCTranslator> translator = std::make_shared<SCTranslator>();

    void useLanguage(const QString &code)
    {
        QVERIFY(translator->load(code));
        QCoreApplication::removeTranslator(translator.get());
        QCoreApplication::installTranslator(translator.get());
    }

    // Shows each view in turn (`show` returns its name, empty once all are seen)
    // and collects what does not fit in any of them.
    static QString cutsIn(QWidget *window, const std::function<QString(int)> &show)
    {
        QStringList found;
        for (int view = 0;; ++view) {
            const QString name = show(view);
            if (name.isEmpty())
                break;
            QCoreApplication::processEvents();
            QTest::qWait(50);
            const QString cuts = testenv::describe(testenv::cutTexts(window));
            if (!cuts.isEmpty())
                found.append(name + QStringLiteral(":\n") + cuts);
        }
        return found.join(QLatin1Char('\n'));
    }

    static void click(QWidget *window, const char *button)
    {
        QTest::mouseClick(window->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::micSwitch, false);
        store->setValue(settings::key::recordingHotkey, QStringLiteral("F9"));
        store->setValue(settings::key::screenshotHotkey, QStringLiteral("F10"));
        store->sync();
        // The main window's silent check finds nobody; the failure view asks a closed port.
        updatecheck::setInfoUrl(UpdateServer::closedPortUrl());
    }

    void cleanupTestCase() { QVERIFY(translator->load("en_US")); }

    void everyTextFits_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("window");
        for (int i = 0; i < options::languageCount(); ++i)
            for (const char *window : {"main", "settings", "about", "upgrade"})
                QTest::addRow("%s %s", qPrintable(options::languageCode(i)), window) << options::languageCode(i)
                                                                                     << window;
    }
    void everyTextFits()
    {
        QFETCH(QString, code);
        QFETCH(QString, window);
        useLanguage(code);
        QString cuts;
        if (window == "main") {
            SCMainWindow main;
            main.setTranslator(translator);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            cuts = cutsIn(&main, [&](int view) -> QString {
                static const char *const tabs[] = {"recordingTab", "screenshotTab", "fileTab"};
                if (view >= 3)
                    return {};
                click(&main, tabs[view]);
                return QString::fromLatin1(tabs[view]);
            });
        } else if (window == "settings") {
            SCSettingsWindow settingsWindow;
            settingsWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
            cuts = cutsIn(&settingsWindow, [&](int view) -> QString {
                static const char *const tabs[] = {"recordingSettingsTab", "screenshotSettingsTab", "hotkeysSettingsTab",
                                                   "mouseSettingsTab"};
                // Then the hotkey page with its notes: keys another program
                // holds, and (apart: no key is ever taken there) a session
                // that gives no program global keys.
                if (view == 4) {
                    settingsWindow.setUnavailableHotkeys({"F9", "F10"});
                } else if (view == 5) {
                    settingsWindow.setUnavailableHotkeys({});
                    settingsWindow.setHotkeysSupported(false);
                } else if (view > 5) {
                    return {};
                }
                click(&settingsWindow, tabs[view < 4 ? view : 2]);
                return view < 4 ? QString::fromLatin1(tabs[view])
                                : view == 4 ? QStringLiteral("hotkeys taken elsewhere")
                                            : QStringLiteral("no global hotkeys in this session");
            });
        } else if (window == "about") {
            SCAboutWindow about;
            about.show();
            QVERIFY(QTest::qWaitForWindowExposed(&about));
            cuts = cutsIn(&about, [](int view) { return view == 0 ? QStringLiteral("about") : QString(); });
        } else {
            // Each page as the check reaches it: waiting, up to date, a newer
            // version, and a failure (nobody listens at the address).
            const QJsonObject newer{{"win", QJsonObject{{"version", "1.0.1"}, {"size", "41MB"},
                                                        {"date", "2025.06.01"}, {"change", QJsonArray{"Faster start"}}}}};
            std::unique_ptr<SCUpgradeWindow> upgrade;
            for (int view = 0; view < 4; ++view) {
                const QJsonObject upToDate{{"win", QJsonObject{{"version", "1.0.0"}}}};
                if (view == 3)
                    upgrade = std::make_unique<SCUpgradeWindow>();
                else
                    upgrade = std::make_unique<SCUpgradeWindow>(nullptr, view == 2 ? newer : upToDate);
                upgrade->show();
                QVERIFY(QTest::qWaitForWindowExposed(upgrade.get()));
                auto *pages = upgrade->findChild<QStackedWidget *>("stackedWidget");
                const int expected = view == 0 ? SCUpgradeWindow::CheckingPage
                                     : view == 1 ? SCUpgradeWindow::UpToDatePage
                                     : view == 2 ? SCUpgradeWindow::UpgradeInfoPage
                                                 : SCUpgradeWindow::CheckFailedPage;
                // The waiting page only shows until the answer is in: it is put back to be looked at.
                if (view == 0)
                    pages->setCurrentIndex(expected);
                QVERIFY(testenv::waitUntil([&] { return pages->currentIndex() == expected; }, 15000));
                const QString found = cutsIn(upgrade.get(), [&](int step) {
                    return step == 0 ? QStringLiteral("upgrade page %1").arg(expected) : QString();
                });
                if (!found.isEmpty())
                    cuts += found + QLatin1Char('\n');
            }
        }
        QVERIFY2(cuts.isEmpty(), qPrintable(QStringLiteral("\n") + cuts));
    }
};

NORVEL_TEST_MAIN(TestTextsFit, QApplication)
#include "tst_textsfit.moc"
