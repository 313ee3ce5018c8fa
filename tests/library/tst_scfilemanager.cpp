#include "library/scfilemanager.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Fixture JSON written with single quotes (moc of Qt 6.4 misreads some raw string
// literals, and then generates nothing for the test class).
QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

QStringList paths(const QList<FileRecord> &records)
{
    QStringList result;
    for (const FileRecord &record : records)
        result.append(record.filepath);
    return result;
}

QStringList rowPaths(const QListView &view)
{
    QStringList result;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        result.append(view.model()->index(row, 0).data(SCFileManager::PathRole).toString());
    return result;
}

} // namespace

class TestFileManager : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    QString dataFile;

    // A file that exists on disk, named inside the media folder.
    QString mediaFile(const QString &name)
    {
        const QString path = media.filePath(name);
        QFile file(path);
        if (!file.exists() && file.open(QIODevice::WriteOnly))
            file.write("x");
        return path;
    }

    QStringList keptAside() const
    {
        return QFileInfo(dataFile).dir().entryList({QStringLiteral("file_data.json.corrupt-*")}, QDir::Files);
    }

    // The paths stored in the library file, in file order.
    QStringList storedPaths() const
    {
        QStringList result;
        const QJsonArray array = QJsonDocument::fromJson(readAll(dataFile)).array();
        for (const QJsonValue &value : array)
            result.append(value.toObject().value(QStringLiteral("filepath")).toString());
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zantaro"));
        QCoreApplication::setApplicationName(QStringLiteral("Norvel"));
        QVERIFY(media.isValid());
        dataFile = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/file_data.json");
        QVERIFY(dataFile.startsWith(QDir::homePath()) || dataFile.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }

    void init()
    {
        QDir folder = QFileInfo(dataFile).dir();
        if (folder.exists()) {
            for (const QString &name : folder.entryList({QStringLiteral("file_data.json*")}, QDir::Files))
                QVERIFY(folder.remove(name));
        }
    }

    void dataFilePathCreatesTheFolder()
    {
        QDir(QFileInfo(dataFile).absolutePath()).removeRecursively();
        SCFileManager manager;
        QCOMPARE(manager.dataFilePath(), dataFile);
        QVERIFY(QFileInfo(dataFile).dir().exists());
        QVERIFY(manager.fileRecords().isEmpty());
    }

    // %1, %2, %3 stand for files that exist, %9 for one that does not, %8 for
    // one in a folder that is missing altogether.
    void load_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("loaded");   // placeholders of the entries kept
        QTest::addColumn<QString>("fileAfterLoad"); // "unchanged", "rewritten", or "moved" aside unread
        QTest::addColumn<bool>("keptAside");        // original kept aside at the start

        QTest::newRow("three entries, middle file gone")
            << json("[{'filepath':'%1','properties':{'type':'video','dateAdded':'2025-03-14T09:26:53'},'note':'kept'},"
                             "{'filepath':'%9','properties':{'type':'video'}},"
                             "{'filepath':'%2','properties':{'type':'audio','rating':5,'tags':['a','b'],'extra':{'k':null}}}]")
            << QStringList{"%1", "%2"} << "rewritten" << false;
        QTest::newRow("all present") << json("[{'filepath':'%2','properties':{'type':'audio'}},"
                                                      "{'filepath':'%1','properties':{'type':'video'}}]")
                                     << QStringList{"%2", "%1"} << "unchanged" << false;
        QTest::newRow("empty array") << QByteArray("[]") << QStringList{} << "unchanged" << false;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << "unchanged" << false;
        QTest::newRow("not JSON") << QByteArray("file_data, but not JSON {") << QStringList{} << "unchanged" << true;
        QTest::newRow("JSON object") << json("{'filepath':'%1','properties':{'type':'video'}}")
                                     << QStringList{} << "unchanged" << true;
        QTest::newRow("truncated array") << json("[{'filepath':'%1','properties':{'type':'video'}},{'filepa")
                                         << QStringList{} << "unchanged" << true;
        QTest::newRow("invalid UTF-8")
            << json("[{'filepath':'%1','properties':{'type':'vid\xff\xfe\xc3'}}]")
            << QStringList{} << "unchanged" << true;
        QTest::newRow("elements of wrong types")
            << json("[5, '%1', null, [], {'filepath':7}, {'properties':{'type':'video'}},"
                             "{'filepath':'%1','properties':[1,2]}, {'filepath':'%2','properties':'video'},"
                             "{'filepath':'%3','properties':{'type':'screenshot'}}]")
            << QStringList{"%1", "%2", "%3"} << "rewritten" << true;
        QTest::newRow("50 MB of nesting") << QByteArray(50 * 1024 * 1024, '[') << QStringList{} << "moved" << true;
        QTest::newRow("one byte damaged")
            << json("[{'filepath':'%1','properties':{'type':'video'}}\x01{'filepath':'%2','properties':{'type':'audio'}}]")
            << QStringList{} << "unchanged" << true;
        QTest::newRow("folder missing, entry kept")
            << json("[{'filepath':'%8','properties':{'type':'video'}},{'filepath':'%1','properties':{'type':'video'}}]")
            << QStringList{"%8", "%1"} << "unchanged" << false;
        QTest::newRow("addresses and relative paths dropped")
            << json("[{'filepath':'tcp://127.0.0.1:45678/Recording.mp4','properties':{'type':'video'}},"
                    "{'filepath':'Recording.mp4','properties':{'type':'video'}},{'filepath':'%1','properties':{}}]")
            << QStringList{"%1"} << "rewritten" << false;
    }

    void load()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, loaded);
        QFETCH(QString, fileAfterLoad);
        QFETCH(bool, keptAside);

        const QStringList files{mediaFile("one.mp4"), mediaFile("two.mp3"), mediaFile("three shot.png")};
        const QString missing = media.filePath("gone.mp4");
        const QString unmounted = media.filePath("not mounted/Recording.mp4");
        auto substitute = [&](QString text) {
            for (int i = 0; i < files.size(); ++i)
                text.replace(QLatin1Char('%') + QString::number(i + 1), files[i]);
            return text.replace(QStringLiteral("%9"), missing).replace(QStringLiteral("%8"), unmounted);
        };
        if (content.size() < 1024 * 1024)
            content = content.replace("%1", files[0].toUtf8()).replace("%2", files[1].toUtf8())
                          .replace("%3", files[2].toUtf8()).replace("%9", missing.toUtf8())
                          .replace("%8", unmounted.toUtf8());
        writeAll(dataFile, content);
        QStringList expected;
        for (const QString &placeholder : loaded)
            expected.append(substitute(placeholder));

        {
            SCFileManager manager;
            QCOMPARE(paths(manager.fileRecords()), expected);
            if (fileAfterLoad == "unchanged") {
                QVERIFY(readAll(dataFile) == content);
            } else if (fileAfterLoad == "moved") {
                QVERIFY(!QFileInfo::exists(dataFile));
            } else {
                // Rewritten at once, old order, elements copied whole.
                QCOMPARE(storedPaths(), expected);
                const QJsonArray stored = QJsonDocument::fromJson(readAll(dataFile)).array();
                const QJsonArray original = QJsonDocument::fromJson(content).array();
                for (const QJsonValue &value : stored)
                    QVERIFY(original.contains(value));
            }
            // A damaged file is kept aside at once, and the user can be told where.
            QCOMPARE(this->keptAside().size(), keptAside ? 1 : 0);
            QCOMPARE(QFileInfo(manager.damagedFileKeptAside()).fileName(), keptAside ? this->keptAside().value(0) : QString());
            QVERIFY(manager.saveFileData());
            QCOMPARE(storedPaths(), expected);
            manager.addFile(files[0], QStringLiteral("video"));
        }

        const QStringList aside = this->keptAside();
        if (keptAside) {
            QCOMPARE(aside.size(), 1);
            QVERIFY(aside[0].contains(QRegularExpression(R"(^file_data\.json\.corrupt-\d{8}-\d{6}$)")));
            QVERIFY(readAll(QFileInfo(dataFile).dir().filePath(aside[0])) == content);
        } else {
            QVERIFY(aside.isEmpty());
        }
        // Whatever was read, the library file is now a clean array again.
        QCOMPARE(storedPaths(), QStringList{files[0]} + expected);
    }

    // Not a file to read at all: moved aside unread, so the start neither hangs
    // (a FIFO) nor runs out of memory (a link to an endless device).
    void notRegularFileIsMovedAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("folder") << "folder";
    }

    void notRegularFileIsMovedAside()
    {
        QFETCH(QString, kind);
        QDir().mkpath(QFileInfo(dataFile).path());
        if (kind == "fifo")
            QCOMPARE(QProcess::execute("mkfifo", {dataFile}), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(dataFile));
        else
            QVERIFY(QFile::link(kind == "zero" ? "/dev/zero" : media.filePath("nowhere"), dataFile));
        QElapsedTimer timer;
        timer.start();
        {
            SCFileManager manager;
            QVERIFY(timer.elapsed() < 5000);
            QVERIFY(manager.fileRecords().isEmpty());
            QVERIFY2(!manager.damagedFileKeptAside().isEmpty(), qPrintable(kind));
            QVERIFY(!QFileInfo::exists(dataFile) && !QFileInfo(dataFile).isSymLink());
            manager.addFile(mediaFile("one.mp4"), "video");
        }
        QCOMPARE(storedPaths(), QStringList{media.filePath("one.mp4")});
        const QDir folder = QFileInfo(dataFile).dir();
        for (const QString &name : folder.entryList({"file_data.json.corrupt-*"}, QDir::AllEntries | QDir::System)) {
            if (!QFile::remove(folder.filePath(name)))
                QDir(folder.filePath(name)).removeRecursively();
        }
    }

    // Entries of a folder that is not there are kept but not listed, until it is back.
    void entriesOfAMissingFolderWaitHidden()
    {
        const QString folder = media.filePath("drive");
        const QString file = folder + "/later.mp4";
        QDir().mkpath(QFileInfo(dataFile).path());
        writeAll(dataFile, json("[{'filepath':'%8','properties':{'type':'video'}}]").replace("%8", file.toUtf8()));
        SCFileManager manager;
        QListView view;
        manager.showFiles(&view, "video");
        QCOMPARE(rowPaths(view), QStringList{});
        QCOMPARE(paths(manager.fileRecords()), QStringList{file});
        QVERIFY(QDir().mkpath(folder));
        mediaFile("drive/later.mp4");
        manager.showFiles(&view, "video");
        QCOMPARE(rowPaths(view), QStringList{file});
    }

    // A shown view goes before the manager: its teardown hides it and removes its
    // children while the manager still filters its events (a sanitizer build sees
    // any touch of the half-destroyed view).
    void viewDestroyedBeforeTheManager()
    {
        SCFileManager manager;
        manager.addFile(mediaFile("shown.mp4"), "video");
        auto view = std::make_unique<QListView>();
        manager.showFiles(view.get(), "video");
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTest::mouseMove(view->viewport(), QPoint(20, 10));
        view.reset();
        manager.selectFile(0);
        QCOMPARE(manager.fileRecords().size(), 1);
    }

    void ownFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("own");
        QTest::newRow("recording") << "saved/Recording_1.mp4" << true;
        QTest::newRow("screenshot") << "saved/Screenshot_1.PNG" << true;
        QTest::newRow("launcher in a save folder") << "saved/evil.desktop" << false;
        QTest::newRow("script in a save folder") << "saved/run.sh" << false;
        QTest::newRow("recording elsewhere") << "elsewhere/Recording_2.mp4" << false;
        QTest::newRow("below a save folder") << "saved/deeper/Recording_3.mp4" << false;
        QTest::newRow("link out of a save folder") << "saved/link.mp4" << false;
        QTest::newRow("missing") << "saved/gone.mp4" << false;
    }

    void ownFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, own);
        for (const char *file : {"saved/Recording_1.mp4", "saved/Screenshot_1.PNG", "saved/evil.desktop",
                                 "saved/run.sh", "elsewhere/Recording_2.mp4", "saved/deeper/Recording_3.mp4"}) {
            QDir().mkpath(QFileInfo(media.filePath(file)).path());
            mediaFile(file);
        }
        QFile::link(media.filePath("elsewhere/Recording_2.mp4"), media.filePath("saved/link.mp4"));
        QCOMPARE(SCFileManager::isOwnFile(media.filePath(name), {media.filePath("saved"), media.filePath("shots")}), own);
    }

    void unknownPropertiesSurviveLoadAndSave()
    {
        const QString file = mediaFile("kept.mp4");
        const QJsonObject properties{{"type", "video"},
                                     {"dateAdded", "2025-03-14T09:26:53"},
                                     {"rating", 4},
                                     {"ratio", 0.5},
                                     {"tags", QJsonArray{"demo", 2}},
                                     {"camera", QJsonObject{{"on", true}, {"device", QJsonValue()}}}};
        writeAll(dataFile, QJsonDocument(QJsonArray{QJsonObject{{"filepath", file}, {"properties", properties}}}).toJson());
        {
            SCFileManager manager;
            QCOMPARE(manager.fileRecords().size(), 1);
            QVERIFY(manager.saveFileData());
        }
        SCFileManager again;
        QVERIFY(again.saveFileData());
        const QJsonArray stored = QJsonDocument::fromJson(readAll(dataFile)).array();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].toObject().value("properties").toObject(), properties);
    }

    void savedFileHasTheExactFormat()
    {
        const QString file = mediaFile("Recording_2025_03_14_09-26-53.mp4");
        {
            SCFileManager manager;
            manager.addFile(file, QStringLiteral("video"));
        }
        const QByteArray saved = readAll(dataFile);
        const QRegularExpressionMatch date = QRegularExpression(QStringLiteral("\"dateAdded\": \"([^\"]*)\"")).match(QString::fromUtf8(saved));
        QVERIFY(date.hasMatch());
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)").match(date.captured(1)).hasMatch(),
                 qPrintable(date.captured(1)));
        const QByteArray expected = "[\n"
                                    "    {\n"
                                    "        \"filepath\": \"" + file.toUtf8() + "\",\n"
                                    "        \"properties\": {\n"
                                    "            \"dateAdded\": \"" + date.captured(1).toUtf8() + "\",\n"
                                    "            \"type\": \"video\"\n"
                                    "        }\n"
                                    "    }\n"
                                    "]\n";
        QCOMPARE(saved, expected);
    }

    void survivesRestartAndPrunesFilesDeletedOutside()
    {
        const QString a = mediaFile("a.mp4"), b = mediaFile("b.mp3"), c = mediaFile("c.png");
        {
            SCFileManager manager;
            manager.addFile(a, QStringLiteral("video"));
            manager.addFile(b, QStringLiteral("audio"));
            manager.addFile(c, QStringLiteral("screenshot"));
        }
        {
            SCFileManager manager;
            QCOMPARE(paths(manager.fileRecords()), (QStringList{c, b, a}));
            QCOMPARE(manager.fileRecords()[1].properties.value("type").toString(), QStringLiteral("audio"));
        }
        QVERIFY(QFile::remove(b));
        SCFileManager manager;
        QCOMPARE(paths(manager.fileRecords()), (QStringList{c, a}));
        QCOMPARE(storedPaths(), (QStringList{c, a}));
        QVERIFY(keptAside().isEmpty());
    }

    void newestOnTopReverseAndFilters()
    {
        const QString a = mediaFile("a.mp4"), b = mediaFile("b.mp3"), c = mediaFile("c.mp4"), d = mediaFile("d.png");
        SCFileManager manager;
        QListView view;
        manager.addFile(a, QStringLiteral("video"));
        manager.addFile(b, QStringLiteral("audio"));
        manager.addFile(c, QStringLiteral("video"));
        QCOMPARE(storedPaths(), (QStringList{c, b, a}));

        // Before any list is shown, reversing changes nothing and writes nothing.
        QVERIFY(QFile::remove(dataFile));
        manager.reverseFileOrder();
        QVERIFY(!QFileInfo::exists(dataFile));
        QCOMPARE(paths(manager.fileRecords()), (QStringList{c, b, a}));

        manager.showFiles(&view, QStringLiteral("video"));
        QCOMPARE(rowPaths(view), (QStringList{c, a}));
        QCOMPARE(view.model()->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("c.mp4"));
        QCOMPARE(view.property("currentFilter").toString(), QStringLiteral("video"));

        // Reversing turns the whole library, keeps the shown type, and is saved.
        manager.reverseFileOrder();
        QCOMPARE(paths(manager.fileRecords()), (QStringList{a, b, c}));
        QCOMPARE(rowPaths(view), (QStringList{a, c}));
        QCOMPARE(storedPaths(), (QStringList{a, b, c}));

        manager.addFile(d, QStringLiteral("screenshot"));
        QCOMPARE(storedPaths(), (QStringList{d, a, b, c}));

        manager.showFiles(&view, QString());
        QCOMPARE(rowPaths(view), (QStringList{d, a, b, c}));
        manager.showFiles(&view, QStringLiteral("Video"));
        QCOMPARE(rowPaths(view), QStringList{});
        manager.showFiles(&view, QStringLiteral("audio"));
        QCOMPARE(rowPaths(view), QStringList{b});
        manager.showFiles(nullptr, QStringLiteral("video"));
        QCOMPARE(rowPaths(view), QStringList{b});

        // The same path twice is listed twice.
        manager.addFile(b, QStringLiteral("audio"));
        manager.showFiles(&view, QStringLiteral("audio"));
        QCOMPARE(rowPaths(view), (QStringList{b, b}));
    }

    void selectFile()
    {
        SCFileManager manager;
        manager.selectFile(0); // no list yet
        QListView view;
        manager.showFiles(&view, QStringLiteral("video"));
        manager.selectFile(0); // empty list
        QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());

        for (const char *name : {"1.mp4", "2.mp4", "3.png", "4.png", "5.png", "6.png"})
            manager.addFile(mediaFile(name), QString::fromLatin1(name).endsWith("mp4") ? "video" : "screenshot");
        manager.showFiles(&view, QStringLiteral("video"));
        manager.selectFile(5); // beyond the two shown rows
        QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());
        manager.selectFile(-1);
        QVERIFY(view.selectionModel()->selectedIndexes().isEmpty());

        manager.selectFile(1);
        manager.selectFile(0);
        const QModelIndexList selected = view.selectionModel()->selectedIndexes();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected[0].row(), 0);
        QCOMPARE(view.currentIndex().row(), 0);
    }
};

NORVEL_TEST_MAIN(TestFileManager, QApplication)
#include "tst_scfilemanager.moc"
