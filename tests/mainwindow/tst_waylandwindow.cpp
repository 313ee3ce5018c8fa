#include "mainwindow/scmainwindow.h"

#include "app/sctranslator.h"
#include "dialogs/scsettingswindow.h"
#include "support/messagebox.h"
#include "support/testenv.h"
#include "tools/windowhighlighter.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

// The main window as a native Wayland client (scripts/session --wayland): what
// the session cannot do is said on the controls it concerns, when the user
// meets them, and nothing stops the start.
class TestWaylandWindow : public QObject
{
    Q_OBJECT

    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<SCMainWindow> window;

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName().startsWith("wayland"), qPrintable(QGuiApplication::platformName()));
        translator = std::make_shared<SCTranslator>();
        QVERIFY(translator->load("en_US"));
        QCoreApplication::installTranslator(translator.get());
        window = std::make_unique<SCMainWindow>();
        window->setTranslator(translator);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanupTestCase() { window.reset(); }

    void pickerTilesSayWhy_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("tile");
        QTest::newRow("recording") << "recordingTab" << "selectWindowWidget";
        QTest::newRow("screenshot") << "screenshotTab" << "selectWindowShotWidget";
    }

    void pickerTilesSayWhy()
    {
        QFETCH(QString, tab);
        QFETCH(QString, tile);
        QVERIFY(!window->highlighter()->isAvailable());
        if (auto *button = child<QAbstractButton>(qPrintable(tab)))
            button->click();
        QWidget *target = child(qPrintable(tile));
        QVERIFY(target);
        // The session's portal (wlroots) shares whole monitors only.
        QVERIFY2(target->toolTip().contains("lets programs record whole screens only"), qPrintable(target->toolTip()));
        testenv::MessageBoxAnswer answer;
        QTest::mouseClick(target, Qt::LeftButton);
        QVERIFY(testenv::waitUntil([&] { return answer.seen(); }, 10000));
        QCOMPARE(answer.shownText(), target->toolTip());
        QVERIFY(!window->highlighter()->isVisible());
    }

    void clickEffectSwitchSaysWhy()
    {
        const QString tip = child("mouseSwitch")->toolTip();
        QVERIFY2(tip.contains("Mouse effects need the position of the pointer"), qPrintable(tip));
    }

    void hotkeyPageNamesTheCommands()
    {
        QTest::mouseClick(child<QPushButton>("settingsBtn"), Qt::LeftButton);
        SCSettingsWindow *settings = nullptr;
        QVERIFY(testenv::waitUntil(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if ((settings = qobject_cast<SCSettingsWindow *>(w)) && settings->isVisible())
                        return true;
                return false;
            },
            10000));
        auto *note = settings->findChild<QLabel *>("sessionHotkeyNote");
        QVERIFY(note);
        QVERIFY(note->text().contains("norvel --toggle-recording"));
        settings->close();
    }
};

NORVEL_TEST_MAIN(TestWaylandWindow, QApplication)

#include "tst_waylandwindow.moc"
