#include "app/settings.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QStandardPaths>

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        auto store = settings::openSettings();
        store->clear();
        store->sync();
    }

    void emptyStoreGetsExactlyTheDefaults()
    {
        auto store = settings::openSettings();
        settings::initDefaultSettings(*store);
        store->sync();

        const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        QVERIFY(videos.startsWith(QDir::homePath()));
        const QMap<QString, QString> expected{
            {settings::key::language, "en_US"},     {settings::key::firstRun, "true"},
            {"hotkeys/recording", "F9"},            {"hotkeys/screenshot", "F10"},
            {"recording/screenSwitch", "true"},     {"recording/speakerSwitch", "true"},
            {"recording/micSwitch", "false"},       {"recording/webcamSwitch", "false"},
            {"recording/format", "MP4"},            {"recording/saveLocation", videos + "/Norvel"},
            {"screenshot/format", "PNG"},           {"screenshot/saveLocation", pictures + "/Norvel"},
            {"mouse/switch", "true"},               {"mouse/showCursor", "true"},
            {"mouse/showHighlight", "true"},
        };
        // Read back through a fresh handle: what a later start would see.
        auto reread = settings::openSettings();
        QCOMPARE(reread->allKeys().size(), 15);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(reread->value(it.key()).toString(), it.value());
        // The defaults writer does not create the folders.
        QVERIFY(!QFileInfo::exists(videos + "/Norvel"));
    }

    void existingKeysKeepTheirValues()
    {
        {
            auto store = settings::openSettings();
            store->setValue(settings::key::recordFormat, "FLAC");
            store->sync();
        }
        auto store = settings::openSettings();
        settings::initDefaultSettings(*store);
        store->sync();
        QCOMPARE(store->allKeys().size(), 15);
        QCOMPARE(store->value(settings::key::recordFormat).toString(), QString("FLAC"));
        QCOMPARE(store->value(settings::key::screenshotFormat).toString(), QString("PNG"));
    }

    void recordFormatTable_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("warns");
        const QStringList names{"MP4", "AVI", "FLV", "GIF", "MP3", "AAC", "FLAC"};
        for (int i = 0; i < names.size(); ++i)
            QTest::addRow("%s", qPrintable(names[i])) << QVariant(names[i]) << i << false;
        QTest::newRow("lower case") << QVariant("mp3") << 0 << true;
        QTest::newRow("unknown name") << QVariant("MKV") << 0 << true;
        QTest::newRow("empty") << QVariant(QString()) << 0 << true;
        QTest::newRow("list") << QVariant(QStringList{"MP3", "AAC"}) << 0 << true;
        QTest::newRow("invalid") << QVariant() << 0 << true;
    }

    void recordFormatTable()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, index);
        QFETCH(bool, warns);
        if (warns)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown recording format"));
        QCOMPARE(options::recordFormatIndex(stored), index);
        if (!warns)
            QCOMPARE(options::recordFormatName(index), stored.toString());
        QCOMPARE(options::isAudioOnlyFormat(index), index >= 4);
    }

    void otherTables()
    {
        QCOMPARE(options::screenshotFormatIndex(QString("JPG")), 1);
        QCOMPARE(options::screenshotFormatName(0), QString("PNG"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unknown screenshot format"));
        QCOMPARE(options::screenshotFormatIndex(QString("BMP")), 0);
        QCOMPARE(options::recordFormatName(7), QString());

        const QStringList codes{"en_US", "de_DE", "oc_FR", "es_ES", "pt_PT", "it_IT", "zh_CN", "zh_TW", "ja_JP"};
        QCOMPARE(options::languageCount(), codes.size());
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(options::languageCode(i), codes[i]);
            QCOMPARE(options::languageIndex(codes[i]), i);
        }
        QCOMPARE(options::languageDisplayName(2), QString::fromUtf8("Fran\xc3\xa7" "ais"));
        QCOMPARE(options::languageDisplayName(8), QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"));
        QCOMPARE(options::languageIndex("fr_FR"), -1);

        QCOMPARE(options::hotkeyChoices(), (QStringList{"None", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
                                                         "F9", "F10"}));
    }

    // A stored hot key read back: the files of older versions ("F9", "None")
    // mean what they meant; any one combination reads as Qt writes it.
    void storedHotkeys_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read"); // hotkeyText(hotkeySequence(stored))
        QTest::newRow("F9") << "F9" << "F9";
        QTest::newRow("F10") << "F10" << "F10";
        QTest::newRow("None") << "None" << "None";
        QTest::newRow("empty") << "" << "None";
        QTest::newRow("modifiers") << "Ctrl+Shift+R" << "Ctrl+Shift+R";
        QTest::newRow("Super") << "Meta+Print" << "Meta+Print";
        QTest::newRow("any case and order") << "shift+ctrl+r" << "Ctrl+Shift+R";
        QTest::newRow("no such key") << "Ctrl+Nonsense" << "None";
        QTest::newRow("two combinations") << "Ctrl+A, Ctrl+B" << "None";
    }
    void storedHotkeys()
    {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QCOMPARE(options::hotkeyText(options::hotkeySequence(stored)), read);
    }

    void damagedBoolFallsBack()
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::micSwitch, "maybe");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("holds no bool"));
        QCOMPARE(settings::readBool(*store, settings::key::micSwitch, false), false);
        store->setValue(settings::key::micSwitch, true);
        store->sync();
        QCOMPARE(settings::readBool(*settings::openSettings(), settings::key::micSwitch, false), true);
    }

    void saveFolderMustBeLocal_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("usable");
        QTest::newRow("absolute") << "/home/user/Videos/Norvel" << true;
        QTest::newRow("root") << "/" << true;
        QTest::newRow("colon inside a name") << "/home/user/a:b" << true;
        QTest::newRow("tcp") << "tcp://127.0.0.1:45678" << false;
        QTest::newRow("udp") << "udp://10.0.0.1:1234" << false;
        QTest::newRow("file URL") << "file:///home/user" << false;
        QTest::newRow("pipe") << "pipe:1" << false;
        QTest::newRow("http") << "http://example.org/upload" << false;
        QTest::newRow("relative") << "Videos/Norvel" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("NUL inside") << QString("/tmp/a") + QChar(0) + "b" << false;
    }

    void saveFolderMustBeLocal()
    {
        QFETCH(QString, path);
        QFETCH(bool, usable);
        QCOMPARE(settings::isLocalFolderPath(path), usable);
    }

    // The file behind the store, checked before it is opened.
    void damagedStoreIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("outcome"); // "fine", "copied" or "moved"
        const QByteArray good = "[recording]\nformat=AVI\nsaveLocation=/home/u/Films\n";
        QTest::newRow("good") << "file" << good << "fine";
        QTest::newRow("missing") << "none" << QByteArray() << "fine";
        // Written by the program itself (Wayland's screen-cast approval), with no default.
        QTest::newRow("screen-cast token") << "file" << good + "screenCastToken=0b6f-41\n" << "fine";
        QTest::newRow("camera choice") << "file"
                                       << good + "[camera]\nid=1\nname=USB Camera\nformat=1280x720@30:YUYV\nmirror=true\n"
                                       << "fine";
        // The monitor chosen for Full Screen and the full-screen shot's delay, as the program writes them.
        QTest::newRow("monitor choice") << "file" << good + "fullScreenMonitor=HDMI-1 1280x720+1920+0\n" << "fine";
        QTest::newRow("screenshot delay") << "file" << good + "[screenshot]\ndelay=5\n" << "fine";
        QTest::newRow("still screen") << "file" << good + "[screenshot]\nstill=true\n" << "fine";
        QTest::newRow("recorded hotkeys")
            << "file" << good + "[hotkeys]\nrecording=Ctrl+Shift+R\nscreenshot=F10\nfullScreenshot=Meta+Print\ncamera=None\n"
            << "fine";
        QTest::newRow("flipped key name") << "file" << QByteArray(good).replace("saveLocation", "saveLocatiom") << "copied";
        QTest::newRow("a stray line") << "file" << good + "[recording\nx\n" << "copied";
        QTest::newRow("flipped group") << "file" << QByteArray(good).replace("[recording]", "[recordinf]") << "copied";
        QTest::newRow("binary") << "file" << QByteArray("\x00\xff\x01=\x02\n[\x03", 9) << "copied";
        QTest::newRow("2 MB") << "file" << QByteArray(2 * 1024 * 1024, 'a') << "moved";
        QTest::newRow("FIFO") << "fifo" << QByteArray() << "moved";
        QTest::newRow("link to /dev/zero") << "zero" << QByteArray() << "moved";
    }

    void damagedStoreIsKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath("Norvel.conf");
        if (kind == "file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == "fifo") {
            QCOMPARE(QProcess::execute("mkfifo", {path}), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path));
        }
        QElapsedTimer timer;
        timer.start();
        const QString aside = settings::keepDamagedStoreAside(path);
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(aside.isEmpty(), outcome == "fine");
        if (outcome == "fine")
            return;
        QVERIFY(aside.startsWith(path + ".corrupt-"));
        QCOMPARE(QFileInfo::exists(path) && QFileInfo(path).isFile(), outcome == "copied");
        if (kind == "file") {
            QFile kept(aside);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QVERIFY(kept.readAll() == content); // byte for byte
        }
        // What the program knows of it stays; the rest goes, so the next start
        // finds the store sound and does not tell the user again.
        if (outcome == "copied") {
            QStringList known;
            for (const auto &entry : settings::defaultValues())
                known << entry.first;
            const QSettings before(aside, QSettings::IniFormat);
            const QSettings after(path, QSettings::IniFormat);
            QCOMPARE(after.status(), QSettings::NoError);
            for (const QString &key : after.allKeys())
                QVERIFY2(known.contains(key), qPrintable(key));
            for (const QString &key : before.allKeys())
                if (known.contains(key))
                    QCOMPARE(after.value(key), before.value(key));
        }
        QVERIFY(settings::keepDamagedStoreAside(path).isEmpty());
        QCOMPARE(QDir(dir.path()).entryList({"Norvel.conf.corrupt-*"}, QDir::AllEntries | QDir::System).size(), 1);
    }
};

NORVEL_TEST_MAIN(TestSettings, QCoreApplication)
#include "tst_settings.moc"
