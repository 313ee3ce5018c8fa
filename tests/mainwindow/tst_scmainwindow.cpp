#include "app/sclogger.h"
#include "app/sctranslator.h"
#include "app/settings.h"
#include "mainwindow/scmainwindow.h"
#include "support/openedurls.h"
#include "support/testenv.h"
#include "widgets/scswitchwidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

// The real main window in the private desktop session.
class TestSCMainWindow : public QObject
{
    Q_OBJECT

    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<SCMainWindow> window;
    // English text of every text-bearing property of the form, by object and property.
    QMap<QPair<QString, QByteArray>, QString> englishTexts;

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    OpenedUrls opened;

    // Every visible text of the window: labels, buttons, combo items, placeholders, tool tips.
    QMap<QPair<QString, QByteArray>, QString> texts() const
    {
        QMap<QPair<QString, QByteArray>, QString> result;
        result[{"SCMainWindow", "windowTitle"}] = window->windowTitle();
        const QList<QWidget *> widgets = window->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w))
                result[{w->objectName(), "text"}] = label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                result[{w->objectName(), "text"}] = button->text();
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                result[{w->objectName(), "placeholderText"}] = edit->placeholderText();
            if (auto *combo = qobject_cast<QComboBox *>(w)) {
                for (int i = 0; i < combo->count(); ++i)
                    result[{w->objectName(), "item" + QByteArray::number(i)}] = combo->itemText(i);
            }
            if (!w->toolTip().isEmpty())
                result[{w->objectName(), "toolTip"}] = w->toolTip();
        }
        return result;
    }

    // Opens the main menu the way a user does and returns it.
    QMenu *openMenu()
    {
        QTest::mouseClick(child<QPushButton>("menuBtn"), Qt::LeftButton);
        QMenu *menu = nullptr;
        testenv::waitUntil([&] {
            for (QMenu *m : window->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
                if (m->isVisible())
                    menu = m;
            return menu != nullptr;
        }, 3000);
        return menu;
    }

    static QMenu *submenu(QMenu *menu, const QString &title)
    {
        for (QAction *action : menu->actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }

    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    static void closeMenu(QMenu *menu)
    {
        QPointer<QMenu> gone(menu);
        menu->hide();
        testenv::waitUntil([&] { return gone.isNull(); }, 2000);
    }

    void chooseLanguage(const QString &displayName)
    {
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QMenu *languages = nullptr;
        for (QAction *action : menu->actions())
            if (action->menu() && action->menu()->actions().size() == options::languageCount())
                languages = action->menu();
        QVERIFY(languages);
        QAction *choice = entry(languages, displayName);
        QVERIFY(choice);
        choice->trigger();
        closeMenu(menu);
    }

    void checkTextsIn(const QString &code)
    {
        SCTranslator expected;
        QVERIFY(expected.load(code));
        const auto now = texts();
        QCOMPARE(now.size(), englishTexts.size());
        int translated = 0;
        for (auto it = englishTexts.cbegin(); it != englishTexts.cend(); ++it) {
            const QString want = expected.translate("SCMainWindow", it.value().toUtf8().constData());
            QVERIFY2(now.value(it.key()) == want,
                     qPrintable(it.key().first + "." + it.key().second + ": " + now.value(it.key()) + " != " + want));
            translated += want != it.value();
        }
        if (code != "en_US")
            QVERIFY(translated > 20);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        translator = std::make_shared<SCTranslator>();
        QVERIFY(translator->load("en_US"));
        QCoreApplication::installTranslator(translator.get());
        window = std::make_unique<SCMainWindow>();
        window->setTranslator(translator);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        englishTexts = texts();
    }

    void cleanupTestCase()
    {
        window.reset();
    }

    void formHoldsEveryObject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        const char *const objects[][2] = {
            {"centralwidget", "QWidget"}, {"titleFrame", "QFrame"}, {"widget_17", "QWidget"},
            {"label", "QLabel"}, {"titleLable", "QLabel"}, {"widget_16", "QWidget"},
            {"settingsBtn", "QPushButton"}, {"menuBtn", "QPushButton"}, {"widget_15", "QWidget"},
            {"minimizeBtn", "QPushButton"}, {"closeBtn", "QPushButton"}, {"mainFrame", "QFrame"},
            {"mainTabsContainer", "QVBoxLayout"}, {"sidebarFrame", "QFrame"}, {"sidebarLayout", "QVBoxLayout"},
            {"recordingTab", "QPushButton"}, {"screenshotTab", "QPushButton"}, {"fileTab", "QPushButton"},
            {"mainFunctionPages", "QStackedWidget"},
            // Recording page
            {"recordingPage", "QWidget"}, {"recordingSettingContainer", "QWidget"},
            {"recordingFunctionOptions", "QWidget"}, {"screenOptions", "QWidget"}, {"widget", "QWidget"},
            {"screenBtn", "QPushButton"}, {"screenSwitch", "SCSwitchWidget"}, {"screenModes", "QWidget"},
            {"fullScreenWidget", "QWidget"}, {"fullScreenIcon", "QLabel"}, {"fullScreenLabel", "QLabel"},
            {"selectRegionWidget", "QWidget"}, {"selectRegionIcon", "QLabel"}, {"selectRegionLabel", "QLabel"},
            {"selectWindowWidget", "QWidget"}, {"selectWindowIcon", "QLabel"}, {"selectWindowLabel", "QLabel"},
            {"screenParams", "QWidget"}, {"widget_13", "QWidget"}, {"ratioLabel", "QLabel"},
            {"ratioComboBox", "QComboBox"}, {"widget_14", "QWidget"}, {"widget_5", "QWidget"},
            {"widthLabel", "QLabel"}, {"widthLineEdit", "QLineEdit"}, {"lockRadioBtn", "QPushButton"},
            {"widget_6", "QWidget"}, {"heightLabel", "QLabel"}, {"heightLineEdit", "QLineEdit"},
            {"otherOptions", "QWidget"}, {"speakerOptionsWidget", "QWidget"}, {"soundBtn", "QPushButton"},
            {"speakerSwitch", "SCSwitchWidget"}, {"speakerMeter", "VolumeControl"}, {"micOptionsWidget", "QWidget"},
            {"micBtn", "QPushButton"}, {"micSwitch", "SCSwitchWidget"}, {"micMeter", "VolumeControl"},
            {"webcamOptionWidget", "QWidget"}, {"webcamBtn", "QPushButton"}, {"webcamLabel", "QLabel"},
            {"webcamSwitch", "SCSwitchWidget"}, {"mouseOptionWidget", "QWidget"}, {"mouseBtn", "QPushButton"},
            {"mouseSwitch", "SCSwitchWidget"}, {"recordingFileOptions", "QWidget"},
            {"otherOptionsWidget", "QWidget"}, {"filenameOptions", "QWidget"}, {"filenameLabel", "QLabel"},
            {"filenameEdit", "QLineEdit"}, {"widget_11", "QWidget"}, {"recordFormatLabel", "QLabel"},
            {"recordFormatComboBox", "QComboBox"}, {"folderOptions", "QWidget"}, {"label_2", "QLabel"},
            {"saveLocationLineEdit", "QLineEdit"}, {"changeLocationBtn", "QPushButton"},
            {"openFolderBtn", "QPushButton"}, {"recordingControlWidget", "QWidget"},
            {"recordingIconWidget", "QWidget"}, {"recordingIcon", "QLabel"}, {"recordingLabel", "QLabel"},
            // Screenshot page
            {"screenshotPage", "QWidget"}, {"screenshotModesWidget", "QWidget"},
            {"fullScreenShotWidget", "QWidget"}, {"fullScreenShotIcon", "QLabel"},
            {"fullScreenShotLabel", "QLabel"}, {"selectRegionShotWidget", "QWidget"},
            {"selectRegionShotIcon", "QLabel"}, {"selectRegionShotLabel", "QLabel"},
            {"selectWindowShotWidget", "QWidget"}, {"selectWindowShotIcon", "QLabel"},
            {"selectWindowShotLabel", "QLabel"}, {"screenshotSettingsWidget", "QWidget"},
            {"formatWidget", "QWidget"}, {"formatLabel", "QLabel"}, {"screenshotFormatComboBox", "QComboBox"},
            {"screenshotFileLocation", "QWidget"}, {"screenshotFileLocationLabel", "QLabel"},
            {"screenshotFileLocationLineEdit", "QLineEdit"}, {"changeScreenshotFileLocationBtn", "QPushButton"},
            {"openScreenshotFileLocationBtn", "QPushButton"},
            // Files page
            {"filesPage", "QWidget"}, {"headerWidget", "QWidget"}, {"typeTabsWidget", "QWidget"},
            {"videoTab", "QPushButton"}, {"audioTab", "QPushButton"}, {"imageTab", "QPushButton"},
            {"optionsWidget", "QWidget"}, {"widget_10", "QHBoxLayout"}, {"deleteFilesBtn", "QPushButton"},
            {"fileOrderBtn", "QPushButton"}, {"openTypeFolderBtn", "QPushButton"}, {"filesWidget", "QWidget"},
            {"fileListView", "QListView"},
            // Layouts the pages are named by
            {"verticalLayout", "QVBoxLayout"}, {"horizontalLayout", "QHBoxLayout"},
            {"horizontalLayout_6", "QHBoxLayout"}, {"horizontalLayout_7", "QHBoxLayout"},
            {"verticalLayout_2", "QVBoxLayout"}, {"horizontalLayout_2", "QHBoxLayout"},
            {"verticalLayout_4", "QVBoxLayout"}, {"horizontalLayout_14", "QHBoxLayout"},
            {"horizontalLayout_22", "QHBoxLayout"}, {"horizontalLayout_3", "QHBoxLayout"},
            {"verticalLayout_6", "QVBoxLayout"}, {"horizontalLayout_10", "QHBoxLayout"},
            {"verticalLayout_3", "QVBoxLayout"}, {"verticalLayout_11", "QVBoxLayout"},
            {"horizontalLayout_15", "QHBoxLayout"}, {"verticalLayout_12", "QVBoxLayout"},
            {"verticalLayout_16", "QVBoxLayout"}, {"horizontalLayout_13", "QHBoxLayout"},
            {"horizontalLayout_17", "QHBoxLayout"}, {"verticalLayout_17", "QVBoxLayout"},
            {"horizontalLayout_33", "QHBoxLayout"}, {"horizontalLayout_34", "QHBoxLayout"},
            {"horizontalLayout_35", "QHBoxLayout"},
        };
        for (const auto &object : objects)
            QTest::newRow(object[0]) << QString(object[0]) << QString(object[1]);
    }

    void formHoldsEveryObject()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const QList<QObject *> found = window->findChildren<QObject *>(name);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found[0]->inherits(qPrintable(type)), found[0]->metaObject()->className());
    }

    void formSizesAndStartState()
    {
        QCOMPARE(window->size(), QSize(650, 322));
        QCOMPARE(window->minimumSize(), QSize(650, 322));
        QCOMPARE(window->maximumSize(), QSize(650, 322));
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(child("titleFrame")->height(), 40);
        // 80 for the tabs plus the 1-pixel border on its right.
        QCOMPARE(child("sidebarFrame")->width(), 81);
        QCOMPARE(child("recordingTab")->width(), 80);
        QCOMPARE(child("label")->size(), QSize(20, 20));
        for (const char *tab : {"recordingTab", "screenshotTab", "fileTab"}) {
            QVERIFY(child<QPushButton>(tab)->isCheckable());
            QCOMPARE(child(tab)->height(), 64);
        }
        for (const char *tile : {"fullScreenWidget", "selectRegionWidget", "selectWindowWidget"})
            QCOMPARE(child(tile)->size(), QSize(95, 65));
        for (const char *tile : {"fullScreenShotWidget", "selectRegionShotWidget", "selectWindowShotWidget"})
            QCOMPARE(child(tile)->size(), QSize(120, 90));
        QCOMPARE(child("fullScreenIcon")->size(), QSize(25, 25));
        QCOMPARE(child("selectWindowIcon")->size(), QSize(22, 22));
        QCOMPARE(child("fullScreenShotIcon")->size(), QSize(30, 30));
        QCOMPARE(child("selectWindowShotIcon")->size(), QSize(25, 25));
        for (const char *meter : {"speakerMeter", "micMeter"})
            QCOMPARE(child(meter)->height(), 5);
        for (const char *sw : {"screenSwitch", "speakerSwitch", "micSwitch", "webcamSwitch", "mouseSwitch"}) {
            QCOMPARE(child(sw)->size(), QSize(25, 12));
            // Off until the engine runs; only the mouse switch shows its stored highlight option.
            QCOMPARE(child<SCSwitchWidget>(sw)->isChecked(), QByteArray(sw) == "mouseSwitch");
        }
        for (const char *edit : {"saveLocationLineEdit", "screenshotFileLocationLineEdit"})
            QVERIFY(child<QLineEdit>(edit)->isReadOnly());
        QStringList formats;
        for (int i = 0; i < child<QComboBox>("recordFormatComboBox")->count(); ++i)
            formats << child<QComboBox>("recordFormatComboBox")->itemText(i);
        QCOMPARE(formats, QStringList({"MP4", "AVI", "FLV", "GIF", "MP3", "AAC", "FLAC"}));
        QCOMPARE(child<QComboBox>("ratioComboBox")->itemText(2), QString("9:16"));
        QCOMPARE(child<QComboBox>("screenshotFormatComboBox")->itemText(1), QString("JPG"));

        auto *pages = child<QStackedWidget>("mainFunctionPages");
        QCOMPARE(pages->widget(0), child("screenshotPage"));
        QCOMPARE(pages->widget(1), child("filesPage"));
        QCOMPARE(pages->widget(2), child("recordingPage"));
        QCOMPARE(pages->currentWidget(), child("recordingPage"));
        QVERIFY(child<QPushButton>("recordingTab")->isChecked());
        QVERIFY(child("deleteFilesBtn")->isHidden());
    }

    void sidebarSwitchesPages_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("page");
        QTest::newRow("screenshot") << "screenshotTab" << "screenshotPage";
        QTest::newRow("files") << "fileTab" << "filesPage";
        QTest::newRow("recording") << "recordingTab" << "recordingPage";
    }

    void sidebarSwitchesPages()
    {
        QFETCH(QString, tab);
        QFETCH(QString, page);
        QTest::mouseClick(child<QPushButton>(qPrintable(tab)), Qt::LeftButton);
        QCOMPARE(child<QStackedWidget>("mainFunctionPages")->currentWidget()->objectName(), page);
        int checked = 0;
        for (const char *each : {"recordingTab", "screenshotTab", "fileTab"})
            checked += child<QPushButton>(each)->isChecked();
        QCOMPARE(checked, 1);
        QVERIFY(child<QPushButton>(qPrintable(tab))->isChecked());
    }

    void lookMatchesTheStyle()
    {
        QTest::mouseClick(child<QPushButton>("recordingTab"), Qt::LeftButton);
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        QCOMPARE(image.size(), (QSizeF(650, 322) * dpr).toSize());
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)).name(); };
        QCOMPARE(at(300, 3), QString("#252525"));                 // title bar
        QCOMPARE(at(40, 300), QString("#252525"));                // sidebar below the tabs
        QCOMPARE(at(80, 300), QString("#1e1e1e"));                // its right border
        QCOMPARE(at(1, 40 + 32), QString("#bc382f"));             // checked tab's accent border
        QCOMPARE(at(60, 40 + 12), QString("#37373d"));            // checked tab
        QCOMPARE(at(60, 40 + 64 + 12), QString("#252525"));       // unchecked tab
        const QWidget *control = child("recordingControlWidget");
        const QPoint inControl = control->mapTo(window.get(), QPoint(5, control->height() - 5));
        QCOMPARE(at(inControl.x(), inControl.y()), QString("#37373d"));
        const QWidget *modes = child("screenModes");
        const QPoint inModes = modes->mapTo(window.get(), QPoint(3, modes->height() / 2));
        QCOMPARE(at(inModes.x(), inModes.y()), QString("#28282e"));
    }

    void titleButtonsHover_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("icon");
        QTest::newRow("close") << "closeBtn" << "close";
        QTest::newRow("minimize") << "minimizeBtn" << "minimize";
        QTest::newRow("settings") << "settingsBtn" << "settings";
        QTest::newRow("menu") << "menuBtn" << "menu";
    }

    void titleButtonsHover()
    {
        QFETCH(QString, button);
        QFETCH(QString, icon);
        auto *b = child<QPushButton>(qPrintable(button));
        const auto image = [](const QIcon &i) { return i.pixmap(QSize(16, 16)).toImage(); };
        const QImage normal = image(QIcon(":/res/forms/images/" + icon + ".svg"));
        const QImage white = image(QIcon(":/res/forms/images/" + icon + "-white.svg"));
        QVERIFY(normal != white);
        QCOMPARE(image(b->icon()), normal);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(b, &enter);
        QCOMPARE(image(b->icon()), white);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b, &leave);
        QCOMPARE(image(b->icon()), normal);
    }

    void minimiseButtonMinimises()
    {
        QTest::mouseClick(child<QPushButton>("minimizeBtn"), Qt::LeftButton);
        const QString id = QString::number(window->winId());
        // The window manager iconifies the frameless window like any other.
        QVERIFY(testenv::waitUntil([&] {
            return testenv::run("xprop", {"-id", id, "WM_STATE"}).contains("window state: Iconic");
        }, 5000));
        QVERIFY(window->isMinimized());
        window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void titleBarDrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << Qt::LeftButton << QPoint(37, 23) << true;
        QTest::newRow("left, up and left") << Qt::LeftButton << QPoint(-41, -17) << true;
        QTest::newRow("right") << Qt::RightButton << QPoint(37, 23) << false;
    }

    void titleBarDrag()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, step);
        QFETCH(bool, moves);
        // Qt's idea of the position is settled by the geometry watch shortly after
        // each configure; each step waits for that.
        const auto settle = [] { QTest::qWait(400); };
        const QString id = QString::number(window->winId());
        const auto serverPosition = [&] {
            const QString geometry = testenv::run("xdotool", {"getwindowgeometry", id});
            const QStringList xy = geometry.section("Position: ", 1).section(' ', 0, 0).split(',');
            return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
        };
        testenv::run("xdotool", {"windowmove", "--sync", id, "500", "300"});
        settle();
        const QPoint start = window->pos();
        QCOMPARE(serverPosition(), start);
        QWidget *title = child("titleFrame");
        const QPoint grip(300, 20); // the free space between the title and the buttons
        QTest::mousePress(title, button, {}, grip);
        // Two steps: each is relative to where the window has got to.
        QTest::mouseMove(title, grip + step);
        settle();
        QTest::mouseMove(title, grip + step);
        settle();
        QTest::mouseRelease(title, button, {}, grip + step);
        const QPoint expected = moves ? start + 2 * step : start;
        QVERIFY2(testenv::waitUntil([&] { return window->pos() == expected; }, 3000),
                 qPrintable(QString("%1,%2").arg(window->pos().x()).arg(window->pos().y())));
        settle();
        QCOMPARE(window->pos(), expected);
        QCOMPARE(serverPosition(), expected);
    }

    void languageSwitchFromMenu_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("code");
        QTest::newRow("German") << "Deutsch" << "de_DE";
        QTest::newRow("Japanese") << "日本語" << "ja_JP";
        QTest::newRow("Occitan") << "Français" << "oc_FR";
        QTest::newRow("Traditional Chinese") << "繁體中文" << "zh_TW";
        QTest::newRow("German again") << "Deutsch" << "de_DE";
    }

    void languageSwitchFromMenu()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, code);
        chooseLanguage(displayName);
        checkTextsIn(code);
        QCOMPARE(settings::openSettings()->value(settings::key::language).toString(), code);

        // The next opening checks exactly the new entry; menu texts follow the language.
        SCTranslator expected;
        QVERIFY(expected.load(code));
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QMenu *languages = submenu(menu, expected.translate("SCMainWindow", "Language"));
        QVERIFY(languages);
        QStringList checked;
        for (QAction *action : languages->actions())
            if (action->isChecked())
                checked << action->text();
        QCOMPARE(checked, QStringList{displayName});
        QVERIFY(entry(menu, expected.translate("SCMainWindow", "Settings")));
        QVERIFY(entry(menu, expected.translate("SCMainWindow", "Check for Updates")));
        QVERIFY(entry(menu, expected.translate("SCMainWindow", "About")));
        QMenu *help = submenu(menu, expected.translate("SCMainWindow", "Help"));
        QVERIFY(help);
        QCOMPARE(help->actions().size(), 3);
        closeMenu(menu);
    }

    void missingLocaleKeepsTheLanguage()
    {
        chooseLanguage("Deutsch");
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onLanguageChanged", Q_ARG(QString, "fr_FR")));
        checkTextsIn("de_DE");
    }

    void nextStartComesUpInTheLanguage()
    {
        chooseLanguage("日本語");
        QProcess next; // the same private home as this test
        next.setProcessChannelMode(QProcess::MergedChannels);
        next.start(testenv::norvelExecutable(), {});
        QVERIFY(next.waitForStarted());
        QString output;
        QVERIFY(testenv::waitUntil([&] {
            output += QString::fromUtf8(next.readAll());
            return output.contains("Main window displayed");
        }, 20000));
        next.terminate();
        next.waitForFinished(10000);
        QVERIFY2(output.contains("Loaded translation for: ja_JP"), qPrintable(output));
        chooseLanguage("English");
        checkTextsIn("en_US");
    }

    void helpEntriesOpenTheirPages_data()
    {
        QTest::addColumn<QString>("entryText");
        QTest::addColumn<QString>("url");
        QDir().mkpath(SCLogger::logFolder());
        QTest::newRow("log folder") << "Open Log Folder" << QUrl::fromLocalFile(SCLogger::logFolder()).toString();
        QTest::newRow("guide") << "Guide" << "https://norvel.zantaro.com/guide";
        QTest::newRow("FAQ") << "FAQ" << "https://norvel.zantaro.com/support";
    }

    void helpEntriesOpenTheirPages()
    {
        QFETCH(QString, entryText);
        QFETCH(QString, url);
        QMenu *menu = openMenu();
        QVERIFY(menu);
        QMenu *help = submenu(menu, "Help");
        QVERIFY(help);
        QAction *action = entry(help, entryText);
        QVERIFY(action);
        opened.clear();
        action->trigger();
        closeMenu(menu);
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 10000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl(url)});
    }

    void menuSitsBelowItsButton()
    {
        QMenu *menu = openMenu();
        QVERIFY(menu);
        auto *button = child<QPushButton>("menuBtn");
        QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
        QPointer<QMenu> first(menu);
        closeMenu(menu);
        QVERIFY(first.isNull());
        QMenu *second = openMenu();
        QVERIFY(second);
        closeMenu(second);
    }

    void welcomePageOnFirstStartOnly()
    {
        // A home of its own, with a browser that writes into it.
        testenv::PrivateHome home;
        const QString urls = home.path() + "/opened-urls";
        const QString browser = home.path() + "/browser";
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + urls.toUtf8() + "\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        QProcessEnvironment env = home.environment();
        env.insert("BROWSER", browser);
        const auto welcomes = [&] {
            QFile file(urls);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count("/welcome") : 0;
        };
        for (int start = 1; start <= 3; ++start) {
            QProcess run;
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.start(testenv::norvelExecutable(), {});
            QVERIFY(run.waitForStarted());
            QString output;
            QVERIFY(testenv::waitUntil([&] {
                output += QString::fromUtf8(run.readAll());
                return output.contains("Main window displayed");
            }, 20000));
            // Closed at once, before the browser has even been reached.
            run.terminate();
            QVERIFY(run.waitForFinished(10000));
            if (start == 1)
                QVERIFY(testenv::waitUntil([&] { return welcomes() == 1; }, 10000));
        }
        QTest::qWait(500);
        QCOMPARE(welcomes(), 1);
    }

    void messageBoxStyleSheet()
    {
        const QString sheet = SCMainWindow::messageBoxStyleSheet();
        QVERIFY(sheet.contains("QPushButton#deleteButton:hover"));
        QVERIFY(sheet.contains("#252526"));
    }

    void centerOnWindow()
    {
        // As the dialogs use it: shown first, then centred over the main window.
        QWidget other;
        other.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        other.resize(301, 201);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        window->centerOnWindow(&other);
        const QPoint centre = window->geometry().center();
        const QPoint expected(centre.x() - 150, centre.y() - 100);
        QCOMPARE(other.pos(), expected);
        // The window system agrees, and nothing moves it back afterwards.
        QTest::qWait(800);
        QCOMPARE(other.pos(), expected);
        const QString geometry = testenv::run("xdotool", {"getwindowgeometry", QString::number(other.winId())});
        QVERIFY2(geometry.contains(QString("Position: %1,%2").arg(expected.x()).arg(expected.y())),
                 qPrintable(geometry));
    }
};

NORVEL_TEST_MAIN(TestSCMainWindow, QApplication)
#include "tst_scmainwindow.moc"
