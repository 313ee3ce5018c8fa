#include "engine/enginefolders.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Where the engine's modules come from: the folder beside the program, a copy
// inside its installed tree, or the system's libobs installation.
class TestEngineFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldersFollowTheTree_data()
    {
        QTest::addColumn<QStringList>("folders"); // made under the tree's root
        QTest::addColumn<QString>("system");      // the system's module folder, "" for none
        QTest::addColumn<QString>("modules");     // expected, relative to the root unless absolute
        QTest::addColumn<bool>("onlyListed");

        QTest::newRow("build folder") << QStringList{"bin/obs-data/obs-plugins/64bit"} << "/usr/lib/obs-plugins"
                                      << "bin/obs-data/obs-plugins/64bit" << false;
        QTest::newRow("build folder, no system libobs")
            << QStringList{"bin/obs-data/obs-plugins/64bit"} << "" << "bin/obs-data/obs-plugins/64bit" << false;
        QTest::newRow("installed with a copy") << QStringList{"share/norvel/obs-data/obs-plugins/64bit"}
                                               << "/usr/lib/obs-plugins" << "share/norvel/obs-data/obs-plugins/64bit"
                                               << false;
        QTest::newRow("installed, system modules") << QStringList{"share/norvel"} << "/usr/lib/obs-plugins"
                                                   << "/usr/lib/obs-plugins" << true;
        // Windows has no system libobs: the folder beside the program, there or not.
        QTest::newRow("no system libobs, nothing beside")
            << QStringList{"share/norvel/obs-data/obs-plugins/64bit"} << "" << "bin/obs-data/obs-plugins/64bit" << false;
        // A plain file of that name is not a module folder.
        QTest::newRow("obs-data is a file") << QStringList{} << "/usr/lib/obs-plugins" << "/usr/lib/obs-plugins" << true;
    }

    void foldersFollowTheTree()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, system);
        QFETCH(QString, modules);
        QFETCH(bool, onlyListed);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkpath("bin"));
        for (const QString &folder : std::as_const(folders))
            QVERIFY(QDir(root.path()).mkpath(folder));
        if (folders.isEmpty()) {
            QFile file(root.filePath("bin/obs-data"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        const QStringList names{"linux-capture", "obs-ffmpeg"};
        const EngineFolders found = engineFolders(root.filePath("bin"), system, "/usr/share/obs", names);
        const QString expected = modules.startsWith('/') ? modules : root.filePath(modules);
        QCOMPARE(found.modules, expected);
        QCOMPARE(found.onlyModules, onlyListed ? names : QStringList());
        if (onlyListed) {
            QCOMPARE(found.moduleData, QString("/usr/share/obs/obs-plugins/%module%"));
            QCOMPARE(found.libobsData, QString("/usr/share/obs/libobs/"));
        } else {
            const QString obsData = expected.chopped(QStringLiteral("/obs-plugins/64bit").size());
            QCOMPARE(found.moduleData, obsData + "/data/obs-plugins/%module%");
            QCOMPARE(found.libobsData, obsData + "/data/libobs/");
        }
    }
};

NORVEL_TEST_MAIN(TestEngineFolders, QCoreApplication)
#include "tst_enginefolders.moc"
