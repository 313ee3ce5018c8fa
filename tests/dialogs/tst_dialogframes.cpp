#include "app/sctranslator.h"
#include "app/settings.h"
#include "dialogs/scaboutwindow.h"
#include "dialogs/scsettingswindow.h"
#include "dialogs/scupgradewindow.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

std::unique_ptr<QMainWindow> makeWindow(const QString &name)
{
    if (name == "settings")
        return std::make_unique<SCSettingsWindow>();
    if (name == "about")
        return std::make_unique<SCAboutWindow>();
    // With information, so it makes no request.
    return std::make_unique<SCUpgradeWindow>(nullptr, QJsonObject{{"win", QJsonObject{{"version", "1.0.0"}}}});
}

} // namespace

// What the three dialogs share: their own title bar and their texts in every language.
class TestDialogFrames : public QObject
{
    Q_OBJECT

    std::shared_ptr<SCTranslator> translator = std::make_shared<SCTranslator>();

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        QVERIFY(translator->load("en_US"));
        QCoreApplication::installTranslator(translator.get());
    }

    void titleBarDrag_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<bool>("moves");
        for (const char *window : {"settings", "upgrade", "about"}) {
            QTest::addRow("%s, left", window) << window << Qt::LeftButton << QPoint(37, 23) << true;
            QTest::addRow("%s, left up", window) << window << Qt::LeftButton << QPoint(-29, -13) << true;
            QTest::addRow("%s, right", window) << window << Qt::RightButton << QPoint(37, 23) << false;
        }
    }
    void titleBarDrag()
    {
        QFETCH(QString, window);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, step);
        QFETCH(bool, moves);
        auto dialog = makeWindow(window);
        dialog->move(600, 300);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const auto settle = [] { QTest::qWait(400); };
        settle();
        const QPoint start = dialog->pos();
        QWidget *title = dialog->findChild<QWidget *>("titleWidget");
        const QPoint grip(title->width() / 2, 20);
        QTest::mousePress(title, button, {}, grip);
        QTest::mouseMove(title, grip + step);
        settle();
        QTest::mouseMove(title, grip + step);
        settle();
        QTest::mouseRelease(title, button, {}, grip + step);
        const QPoint expected = moves ? start + 2 * step : start;
        QVERIFY2(testenv::waitUntil([&] { return dialog->pos() == expected; }, 3000),
                 qPrintable(QString("%1,%2").arg(dialog->pos().x()).arg(dialog->pos().y())));
    }

    void closeButtonHover_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *window : {"settings", "upgrade", "about"})
            QTest::newRow(window) << window;
    }
    void closeButtonHover()
    {
        QFETCH(QString, window);
        auto dialog = makeWindow(window);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *close = dialog->findChild<QPushButton *>("closeBtn");
        const auto iconImage = [&] { return close->icon().pixmap(16, 16).toImage(); };
        const QImage grey = iconImage();
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(close, &enter);
        QCOMPARE(iconImage(), QIcon(":/res/forms/images/close-white.svg").pixmap(16, 16).toImage());
        QVERIFY(iconImage() != grey);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(close, &leave);
        QCOMPARE(iconImage(), grey);
        // The hovered button turns red.
        QTest::mouseMove(close, close->rect().center());
        QVERIFY(testenv::waitUntil([&] { return close->underMouse(); }, 2000));
        QTest::qWait(100);
        const QColor middle = close->grab().toImage().pixelColor(1, 1);
        QCOMPARE(middle.name(), QString("#e81123"));
    }

    // Texts come from the language's locale file; the product name, the version
    // and the format names stay as they are.
    void textsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("code");
        for (int i = 0; i < options::languageCount(); ++i)
            QTest::newRow(qPrintable(options::languageCode(i))) << options::languageCode(i);
    }
    void textsInEveryLanguage()
    {
        QFETCH(QString, code);
        QVERIFY(translator->load(code));
        QCoreApplication::removeTranslator(translator.get());
        QCoreApplication::installTranslator(translator.get());
        const auto tr = [&](const char *text) { return translator->translate("", text); };

        SCSettingsWindow settingsWindow;
        QCOMPARE(settingsWindow.findChild<QLabel *>("settingLabel")->text(), tr("Settings"));
        QCOMPARE(settingsWindow.findChild<QPushButton *>("mouseSettingsTab")->text(), tr("Mouse"));
        QCOMPARE(settingsWindow.findChild<QCheckBox *>("highlightCursorCheckBox")->text(), tr("Add Mouse Effect"));
        auto *box = settingsWindow.findChild<QDialogButtonBox *>("buttonBox");
        QCOMPARE(box->button(QDialogButtonBox::Save)->text(), tr("Save"));
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), tr("Cancel"));
        // Save stays the red button whatever its text.
        settingsWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
        QPushButton *save = box->button(QDialogButtonBox::Save);
        QCOMPARE(save->grab().toImage().pixelColor(save->width() / 2, 2).name(), QString("#bc382f"));

        SCAboutWindow about;
        QCOMPARE(about.findChild<QPlainTextEdit *>("plainTextEdit")->toPlainText(),
                 tr("Zantaro Norvel screen recorder is a great tool for recording screen and taking screenshot."));
        QCOMPARE(about.findChild<QLabel *>("label_4")->text(), tr("To learn more about us, please visit:"));
        QCOMPARE(about.findChild<QLabel *>("label_5")->text(), tr("© 2026 Zantaro. All rights reserved."));
        QCOMPARE(about.findChild<QLabel *>("brandLabel")->text(), QString("Norvel"));
        QCOMPARE(about.findChild<QLabel *>("label_3")->text(), QString("1.0.0"));

        SCUpgradeWindow upgrade(nullptr, QJsonObject{{"win", QJsonObject{{"version", "1.0.0"}}}});
        QCOMPARE(upgrade.findChild<QLabel *>("label_3")->text(), tr("Current version is update to date."));
        QCOMPARE(upgrade.findChild<QLabel *>("checkFailedLabel")->text(), tr("The check for updates failed."));
        QCOMPARE(upgrade.findChild<QPushButton *>("upgradeBtn")->text(), tr("Upgrade Now"));

        // Every language but English really differs in the window's texts.
        if (code != "en_US")
            QVERIFY(tr("Add Mouse Effect") != "Add Mouse Effect");
        QVERIFY(translator->load("en_US"));
    }
};

NORVEL_TEST_MAIN(TestDialogFrames, QApplication)
#include "tst_dialogframes.moc"
