#include "platform/showinfolder.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

// A file manager of the freedesktop kind that only records what it is asked.
class RecordingFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shownItems;
    QStringList startupIds;
public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shownItems.append(uris);
        startupIds.append(startupId);
    }
};

class TestShowInFolder : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    OpenedUrls opened;

    // Holds the service on a connection of its own, so the call travels over the bus.
    QDBusConnection fileManagerBus{QDBusConnection::connectToBus(QDBusConnection::SessionBus, "file-manager")};

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession() || !QDBusConnection::sessionBus().isConnected())
            QSKIP("needs the private session's D-Bus (scripts/session)");
        QVERIFY(fileManagerBus.isConnected());
    }

    void init() { opened.clear(); }

    void askTheFileManager_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Recording_2025_03_14_09-26-53.mp4");
        // Shell and URL syntax in a name is data, never interpreted.
        QTest::newRow("shell and URL characters") << QStringLiteral("a b; $(touch pwned) 'q' \"d\" #1 %20 & é.mp4");
    }

    void askTheFileManager()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub folder")));
        const QString path = dir.path() + QStringLiteral("/sub folder/") + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));

        RecordingFileManager fileManager;
        QVERIFY(fileManagerBus.registerObject(kObjectPath, &fileManager, QDBusConnection::ExportScriptableSlots));
        QVERIFY(fileManagerBus.registerService(kService));

        QVERIFY(platform::showInFolder(path));
        QVERIFY(testenv::waitUntil([&] { return !fileManager.shownItems.isEmpty(); }, 5000));
        QCOMPARE(fileManager.shownItems.size(), 1);
        QCOMPARE(fileManager.shownItems[0].size(), 1);
        const QUrl uri(fileManager.shownItems[0][0], QUrl::StrictMode);
        QVERIFY(uri.isValid());
        QCOMPARE(uri.scheme(), QStringLiteral("file"));
        QCOMPARE(uri.toLocalFile(), path);
        QCOMPARE(fileManager.startupIds, QStringList{QString()});
        // The file manager answered: the folder is not opened a second way.
        QTest::qWait(1000);
        QVERIFY(opened.urls().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));

        QVERIFY(fileManagerBus.unregisterService(kService));
        fileManagerBus.unregisterObject(kObjectPath);
    }

    // No one owns the name, or its owner lacks the interface: the folder opens instead.
    void withoutAFileManagerTheFolderOpens_data()
    {
        QTest::addColumn<bool>("serviceWithoutObject");
        QTest::newRow("no file manager") << false;
        QTest::newRow("name owned, no such object") << true;
    }

    void withoutAFileManagerTheFolderOpens()
    {
        QFETCH(bool, serviceWithoutObject);
        if (serviceWithoutObject)
            QVERIFY(fileManagerBus.registerService(kService));
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kService) || serviceWithoutObject);

        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QVERIFY(platform::showInFolder(path));
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(dir.path())});

        if (serviceWithoutObject)
            QVERIFY(fileManagerBus.unregisterService(kService));
    }
};

NORVEL_TEST_MAIN(TestShowInFolder, QGuiApplication)
#include "tst_showinfolder.moc"
