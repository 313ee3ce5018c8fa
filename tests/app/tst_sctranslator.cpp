#include "app/sctranslator.h"
#include "support/testenv.h"

#include <QCoreApplication>

// The translator against the real locale files compiled into the program, plus
// one damaged file compiled into this test as ":/locales/broken.ini".
class TestSCTranslator : public QObject
{
    Q_OBJECT

    static QString tr(const SCTranslator &t, const char *context, const char *source)
    {
        return t.translate(context, source);
    }

private Q_SLOTS:
    void lookups_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("German key") << "de_DE" << QByteArray("SCMainWindow") << QByteArray("Change") << "Ändern";
        QTest::newRow("same text, other context")
            << "de_DE" << QByteArray("SCSettingsWindow") << QByteArray("Change") << "Ändern";
        QTest::newRow("no context") << "de_DE" << QByteArray() << QByteArray("Change") << "Ändern";
        QTest::newRow("not a key stays English")
            << "de_DE" << QByteArray("SCMainWindow") << QByteArray("No microphone device found!")
            << "No microphone device found!";
        QTest::newRow("slash is part of the key")
            << "de_DE" << QByteArray("SCSettingsWindow") << QByteArray("Start/Stop Recording")
            << "Aufnahme starten/beenden";
        QTest::newRow("Start/Stop is its own key")
            << "de_DE" << QByteArray("SCCountdownWidget") << QByteArray("Start/Stop") << "Start/Stopp";
        QTest::newRow("value with a comma")
            << "de_DE" << QByteArray("SCAboutWindow")
            << QByteArray("Zantaro Norvel screen recorder is a great tool for recording screen and taking screenshot.")
            << "Zantaro Norvel ist ein praktisches Werkzeug, um den Bildschirm aufzunehmen und Screenshots zu erstellen.";
        QTest::newRow("non-ASCII key")
            << "ja_JP" << QByteArray("SCAboutWindow") << QByteArray("© 2026 Zantaro. All rights reserved.")
            << "© 2026 Zantaro. 無断転載を禁じます。";
        QTest::newRow("Japanese") << "ja_JP" << QByteArray("SCMainWindow") << QByteArray("Recording") << "録画";
        QTest::newRow("key named General") << "it_IT" << QByteArray() << QByteArray("General") << "Generale";
        QTest::newRow("English trailing blank")
            << "en_US" << QByteArray("SCAboutWindow") << QByteArray("To learn more about us, please visit:")
            << "To learn more about us, please visit: ";
        QTest::newRow("key with a placeholder")
            << "zh_TW" << QByteArray("SCFileManager") << QByteArray("Do you want to delete %1 files?")
            << "是否刪除 %1 個檔案？";
        QTest::newRow("format names are no keys") << "zh_CN" << QByteArray() << QByteArray("MP4") << "MP4";
    }

    void lookups()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(QString, expected);
        SCTranslator translator;
        QVERIFY(translator.load(code));
        QCOMPARE(translator.translate(context.isNull() ? nullptr : context.constData(), source.constData()),
                 expected);
    }

    void emptyTranslatorAnswersWithTheSource()
    {
        SCTranslator translator;
        QCOMPARE(tr(translator, "SCMainWindow", "Recording"), QString("Recording"));
        // Never null, so no translator installed behind it is consulted.
        QVERIFY(!translator.translate("x", "").isNull());
    }

    void failedLoadKeepsThePreviousTable_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such file") << "fr_FR" << "Translation file not found: \":/locales/fr_FR.ini\"";
        QTest::newRow("unreadable file") << "broken" << "Error reading translation file: \":/locales/broken.ini\"";
    }

    void failedLoadKeepsThePreviousTable()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        SCTranslator translator;
        QVERIFY(translator.load("de_DE"));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        QVERIFY(!translator.load(code));
        QCOMPARE(tr(translator, "SCMainWindow", "Change"), QString("Ändern"));
        QCOMPARE(tr(translator, "SCMainWindow", "Recording"), QString("Aufnahme"));
    }

    void switchingBackGivesExactlyTheOldTexts()
    {
        SCTranslator translator;
        QVERIFY(translator.load("de_DE"));
        const QStringList keys = allKeys();
        QStringList german;
        for (const QString &key : keys)
            german << translator.translate("SCMainWindow", key.toUtf8().constData());
        QVERIFY(translator.load("ja_JP"));
        QCOMPARE(tr(translator, "SCMainWindow", "Change"), QString("変更"));
        QVERIFY(translator.load("de_DE"));
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(translator.translate("SCMainWindow", keys[i].toUtf8().constData()), german[i]);
    }

private:
    static QStringList allKeys()
    {
        QFile file(":/locales/en_US.ini");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype at = line.indexOf(" = \"");
            if (at > 0)
                keys << QString::fromUtf8(line.left(at));
        }
        return keys;
    }
};

NORVEL_TEST_MAIN(TestSCTranslator, QCoreApplication)
#include "tst_sctranslator.moc"
