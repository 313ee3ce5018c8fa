#include "app/settings.h"
#include "library/scfilemanager.h"
#include "mainwindow/scmainwindow.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Answers the next modal message box with the named button.
void clickInNextBox(const QString &buttonObjectName, bool *shown)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonObjectName, shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *shown = true;
        QAbstractButton *button = buttonObjectName.isEmpty() ? box->button(QMessageBox::Cancel)
                                                             : box->findChild<QPushButton *>(buttonObjectName);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    timer->start(20);
}

// What the deletion box said, answered with "from disk as well" ticked (as far as
// the box lets the user) and Delete.
// What a box afterwards reported is kept too (and answered with OK).
struct DeletionBox
{
    bool shown = false;
    QString informativeText;
    bool fromDiskOffered = false;
    std::function<void()> whileOpen;
    QString report;
};

void deleteFromDiskInNextBox(DeletionBox *seen)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (seen->shown) {
            timer->stop();
            timer->deleteLater();
            seen->report = box->text() + '\n' + box->informativeText();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            return;
        }
        seen->shown = true;
        seen->informativeText = box->informativeText();
        seen->fromDiskOffered = box->checkBox() && box->checkBox()->isEnabled();
        if (seen->whileOpen)
            seen->whileOpen();
        if (box->checkBox())
            QTest::mouseClick(box->checkBox(), Qt::LeftButton, {}, QPoint(5, box->checkBox()->height() / 2));
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("deleteButton")), Qt::LeftButton);
    });
    timer->start(20);
}

// A file system of its own (tmpfs) for a save folder on another drive than the
// home's. Mounting needs root; elsewhere the cases that need it are skipped.
class ScratchDrive
{
public:
    explicit ScratchDrive(const QString &where) : mountPoint(where)
    {
        QDir().mkpath(mountPoint);
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "norvel-test", mountPoint}) == 0;
    }
    ~ScratchDrive()
    {
        if (mounted && QProcess::execute("umount", {mountPoint}) != 0)
            QProcess::execute("umount", {"-l", mountPoint});
    }
    bool isMounted() const { return mounted; }

private:
    QString mountPoint;
    bool mounted = false;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFilesPage : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    OpenedUrls opened;
    std::unique_ptr<SCMainWindow> window;
    QStringList videos, audios, shots;

    template<typename T>
    T *child(const char *name) const
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qWarning("no %s in the main window", name);
        return widget;
    }
    QListView *list() const { return child<QListView>("fileListView"); }

    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            names.append(list()->model()->index(row, 0).data().toString());
        return names;
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : list()->selectionModel()->selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QPoint nameOf(int row) const
    {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        return QPoint(r.left() + 20, r.center().y());
    }

    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QString::fromLatin1(settings::kOrganization));
        QCoreApplication::setApplicationName(QString::fromLatin1(settings::kApplication));
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
        store->setValue(settings::key::recordSaveLocation, media.filePath("Videos"));
        store->setValue(settings::key::screenshotSaveLocation, media.filePath("Pictures"));
        store->sync();
    }

    // Writes the library as an earlier run left it and opens the main window on it.
    void openWindowOn(const QJsonArray &entries)
    {
        window.reset();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        QFile file(folder + "/file_data.json");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(entries).toJson());
        file.close();

        window = std::make_unique<SCMainWindow>();
        window->move(300, 200);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        opened.clear();
    }

    static void setRecordFolder(const QString &folder)
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::recordSaveLocation, folder);
        store->sync();
    }

    // The library as an earlier run left it, newest first.
    void init()
    {
        videos = QStringList{"v3.mp4", "v2.mp4", "v1.mp4"};
        audios = QStringList{"a1.mp3"};
        shots = QStringList{"s1.png"};
        QJsonArray entries;
        auto add = [&](const QStringList &names, const char *type) {
            for (const QString &name : names) {
                QFile file(media.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                entries.append(QJsonObject{{"filepath", file.fileName()}, {"properties", QJsonObject{{"type", type}}}});
            }
        };
        add(audios, "audio");
        add(videos, "video");
        add(shots, "screenshot");
        openWindowOn(entries);
    }

    void cleanup()
    {
        window.reset();
        setRecordFolder(media.filePath("Videos"));
    }

    void typeTabs()
    {
        QVERIFY(child<QPushButton>("videoTab")->isChecked());
        QCOMPARE(rowNames(), videos);
        click("fileTab");
        QCOMPARE(child<QStackedWidget>("mainFunctionPages")->currentWidget(), child<QWidget>("filesPage"));
        QVERIFY(!child<QPushButton>("deleteFilesBtn")->isVisible());

        click("audioTab");
        QCOMPARE(rowNames(), audios);
        click("imageTab");
        QCOMPARE(rowNames(), shots);
        QVERIFY(child<QPushButton>("imageTab")->isChecked());
        QVERIFY(!child<QPushButton>("videoTab")->isChecked() && !child<QPushButton>("audioTab")->isChecked());
        click("videoTab");
        QCOMPARE(rowNames(), videos);

        click("openTypeFolderBtn");
        click("imageTab");
        click("openTypeFolderBtn");
        click("audioTab");
        click("openTypeFolderBtn");
        // Each opening runs in a process of its own: compare without order.
        QList<QUrl> expected{QUrl::fromLocalFile(media.filePath("Videos")), QUrl::fromLocalFile(media.filePath("Pictures")),
                             QUrl::fromLocalFile(media.filePath("Videos"))};
        QVERIFY(testenv::waitUntil([&] { return opened.urls().size() >= expected.size(); }, 5000));
        QList<QUrl> urls = opened.urls();
        std::sort(urls.begin(), urls.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(urls, expected);
    }

    void deleteButtonFollowsTheSelection()
    {
        click("fileTab");
        auto *deleteFiles = child<QPushButton>("deleteFilesBtn");
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, nameOf(0));
        QCOMPARE(selectedRows(), QList<int>{0});
        QVERIFY(!deleteFiles->isVisible());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, nameOf(2));
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
        // A selection the program makes (as selectFile does), the mouse elsewhere.
        QTest::mouseMove(window.get(), QPoint(5, 5));
        list()->clearSelection();
        QTest::qWait(100);
        list()->selectionModel()->select(QItemSelection(list()->model()->index(0, 0), list()->model()->index(2, 0)),
                                         QItemSelectionModel::Select);
        QVERIFY(deleteFiles->isVisible());

        // On screen, every selected row shows as selected, the middle one of the range too.
        QTest::qWait(100);
        const QPoint origin = list()->viewport()->mapToGlobal(QPoint(0, 0));
        const QImage rows = window->screen()->grabWindow(0, origin.x(), origin.y(), list()->viewport()->width(),
                                                         list()->viewport()->height()).toImage();
        for (int row = 0; row < 3; ++row) {
            const QRect r = list()->visualRect(list()->model()->index(row, 0));
            QCOMPARE(rows.pixel(r.right() - 47, r.center().y()) & 0xFFFFFF, 0x37373Du);
        }

        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, nameOf(1));
        QVERIFY(deleteFiles->isVisible());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, nameOf(2));
        QCOMPARE(selectedRows(), QList<int>{0});
        QVERIFY(!deleteFiles->isVisible());

        // Reversing rebuilds the list, which leaves nothing selected: the button goes.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, nameOf(1));
        QVERIFY(deleteFiles->isVisible());
        click("fileOrderBtn");
        QCOMPARE(rowNames(), (QStringList{"v1.mp4", "v2.mp4", "v3.mp4"}));
        QVERIFY(selectedRows().isEmpty());
        QVERIFY(!deleteFiles->isVisible());
        click("audioTab");
        click("videoTab");
        QCOMPARE(rowNames(), (QStringList{"v1.mp4", "v2.mp4", "v3.mp4"}));

        // Cancel keeps everything; Delete removes the two entries and the button.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, nameOf(0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ControlModifier, nameOf(2));
        bool shown = false;
        clickInNextBox(QString(), &shown);
        click("deleteFilesBtn");
        QVERIFY(shown);
        QCOMPARE(rowNames().size(), 3);
        QVERIFY(deleteFiles->isVisible());
        shown = false;
        clickInNextBox(QStringLiteral("deleteButton"), &shown);
        click("deleteFilesBtn");
        QVERIFY(shown);
        QCOMPARE(rowNames(), QStringList{"v2.mp4"});
        QVERIFY(!deleteFiles->isVisible());
        QVERIFY(QFileInfo::exists(media.filePath("v1.mp4")));
    }

    // "From disk as well" sends what the program saved in its folders to the Trash;
    // an entry elsewhere (a crafted library, a link out of the folder) only loses
    // its row; a drive without a trash deletes, and the box says so first.
    void deleteFromDisk_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("save folder: home trash") << "save folder" << "" << "home trash";
        QTest::newRow("outside the save folders: kept")
            << "outside" << "This file is not in Norvel's save folders: only the entry is removed and the file stays "
                            "on disk." << "kept";
        QTest::newRow("link in the save folder to a file outside: kept")
            << "link" << "This file is not in Norvel's save folders" << "kept";
        QTest::newRow("trash lost while the box is open: kept, and said")
            << "trash lost" << "" << "not deleted";
        QTest::newRow("other drive: its own trash") << "drive" << "" << "drive trash";
        QTest::newRow("other drive without a trash: deleted")
            << "drive without trash"
            << "There is no Trash on this file's drive: deleting it from disk removes it for good." << "deleted";
        QTest::newRow("two selected, one outside")
            << "two" << "1 of these files are not in Norvel's save folders: only their entries are removed and the "
                        "files stay on disk." << "home trash";
    }

    void deleteFromDisk()
    {
        QFETCH(QString, place);
        QFETCH(QString, note);
        QFETCH(QString, outcome);
        const QString saveFolder = media.filePath("Videos");
        const QString drivePath = media.filePath("drive");
        const QString homeTrash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        QDir(homeTrash).removeRecursively();
        QDir().mkpath(saveFolder);
        std::unique_ptr<ScratchDrive> drive;
        QString folder = saveFolder;
        if (place.startsWith("drive")) {
            drive = std::make_unique<ScratchDrive>(drivePath);
            if (!drive->isMounted())
                QSKIP("a tmpfs cannot be mounted here (not root)");
            folder = drivePath;
            setRecordFolder(folder);
        }
        // The file to delete, and for a link or a second row the file beside it.
        const QString target = folder + "/take.mp4";
        QString outsider = media.filePath("outside.mp4");
        QFile::remove(outsider);
        QFile::remove(target);
        for (const QString &path : {target, outsider}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(path.toUtf8());
        }
        if (place == "drive without trash") {
            // A trash folder name taken by a plain file: no trash can be made there.
            QFile blocker(drivePath + "/.Trash-" + QString::number(QFileInfo(target).ownerId()));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QString entry = target;
        if (place == "outside") {
            entry = outsider;
        } else if (place == "link") {
            entry = saveFolder + "/link.mp4";
            QFile::remove(entry);
            QVERIFY(QFile::link(outsider, entry));
        }
        QJsonArray entries{QJsonObject{{"filepath", entry}, {"properties", QJsonObject{{"type", "video"}}}}};
        if (place == "two")
            entries.append(QJsonObject{{"filepath", outsider}, {"properties", QJsonObject{{"type", "video"}}}});
        openWindowOn(entries);
        click("fileTab");
        QCOMPARE(rowNames().size(), entries.size());

        DeletionBox seen;
        if (place == "trash lost") {
            // A plain file where the trash keeps its files: moving there fails, and the
            // box promised the Trash, so the file must not be deleted instead.
            seen.whileOpen = [homeTrash] {
                QDir().mkpath(homeTrash);
                QFile blocker(homeTrash + "/files");
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            };
        }
        deleteFromDiskInNextBox(&seen);
        if (place == "two") {
            list()->selectionModel()->select(QItemSelection(list()->model()->index(0, 0), list()->model()->index(1, 0)),
                                             QItemSelectionModel::Select);
            click("deleteFilesBtn");
        } else {
            const QRect row = list()->visualRect(list()->model()->index(0, 0));
            QTest::mousePress(list()->viewport(), Qt::LeftButton, {}, SCFileManager::deleteIconRect(row).center());
        }
        QVERIFY(testenv::waitUntil([&] { return seen.shown && !QApplication::activeModalWidget(); }, 5000));
        QVERIFY2(note.isEmpty() ? !seen.informativeText.contains("\n\n") : seen.informativeText.contains(note),
                 qPrintable(seen.informativeText));
        QCOMPARE(seen.fromDiskOffered, outcome != "kept");
        QCOMPARE(rowNames(), QStringList());

        const QString driveTrash = drivePath + "/.Trash-" + QString::number(QFileInfo(media.path()).ownerId());
        // What was never ours is untouched, whatever the box offered.
        QCOMPARE(contentOf(outsider), outsider.toUtf8());
        if (outcome == "kept") {
            QVERIFY(QFileInfo(entry).exists());
            QVERIFY(!QFileInfo::exists(homeTrash + "/files/" + QFileInfo(entry).fileName()));
        } else if (outcome == "not deleted") {
            QCOMPARE(contentOf(target), target.toUtf8());
            QCOMPARE(seen.report, "These files could not be deleted from disk and are still there:\n" + target);
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        if (outcome != "not deleted")
            QVERIFY2(seen.report.isEmpty(), qPrintable(seen.report));
        if (outcome == "home trash") {
            QCOMPARE(contentOf(homeTrash + "/files/take.mp4"), target.toUtf8());
            const QByteArray info = contentOf(homeTrash + "/info/take.mp4.trashinfo");
            QVERIFY2(info.contains("Path=" + QUrl::toPercentEncoding(target, "/") + "\n"), info.constData());
            QVERIFY(info.contains("DeletionDate="));
        } else if (outcome == "drive trash") {
            QCOMPARE(contentOf(driveTrash + "/files/take.mp4"), target.toUtf8());
            QVERIFY(QFileInfo::exists(driveTrash + "/info/take.mp4.trashinfo"));
        } else if (outcome == "deleted") {
            QVERIFY(!QFileInfo(driveTrash).isDir());
            QVERIFY(!QFileInfo::exists(homeTrash + "/files/take.mp4"));
        }
        window.reset();
        QDir(homeTrash).removeRecursively();
    }

    // The search narrows every tab as it is typed; the order applies to every tab;
    // a new recording is never hidden by a search.
    void searchAndSort()
    {
        click("fileTab");
        auto *search = child<QLineEdit>("fileSearchLineEdit");
        auto *sort = child<QComboBox>("fileSortComboBox");
        QCOMPARE(search->placeholderText(), "Search");
        QCOMPARE(sort->count(), 3);
        QTest::keyClicks(search, "V2");
        QCOMPARE(rowNames(), QStringList{"v2.mp4"});
        click("audioTab");
        QCOMPARE(rowNames(), QStringList());
        click("videoTab");
        QCOMPARE(rowNames(), QStringList{"v2.mp4"});
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(rowNames(), videos);

        sort->setCurrentIndex(1);
        QCOMPARE(rowNames(), (QStringList{"v1.mp4", "v2.mp4", "v3.mp4"}));
        click("fileOrderBtn");
        QCOMPARE(rowNames(), (QStringList{"v3.mp4", "v2.mp4", "v1.mp4"}));
        sort->setCurrentIndex(0);
        QCOMPARE(rowNames(), videos);

        QTest::keyClicks(search, "zzz");
        QCOMPARE(rowNames(), QStringList());
        window->showLibraryAfterRecording();
        QCOMPARE(search->text(), QString());
        QCOMPARE(rowNames(), videos);
        QCOMPARE(selectedRows(), QList<int>{0});

        // Return in the search hands the first row to the keyboard.
        QTest::keyClicks(search, "v1");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(list()->hasFocus());
        QCOMPARE(selectedRows(), QList<int>{0});
        QCOMPARE(rowNames(), QStringList{"v1.mp4"});
    }

    void libraryAfterRecording_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("top");
        QTest::newRow("MP4") << 0 << "videoTab" << "v3.mp4";
        QTest::newRow("GIF") << 3 << "videoTab" << "v3.mp4";
        QTest::newRow("MP3") << 4 << "audioTab" << "a1.mp3";
        QTest::newRow("FLAC") << 6 << "audioTab" << "a1.mp3";
    }

    void libraryAfterRecording()
    {
        QFETCH(int, format);
        QFETCH(QString, tab);
        QFETCH(QString, top);
        click("recordingTab");
        click("imageTab");
        child<QComboBox>("recordFormatComboBox")->setCurrentIndex(format);
        window->showLibraryAfterRecording();
        QVERIFY(child<QPushButton>("fileTab")->isChecked());
        QVERIFY(!child<QPushButton>("recordingTab")->isChecked());
        QCOMPARE(child<QStackedWidget>("mainFunctionPages")->currentWidget(), child<QWidget>("filesPage"));
        QVERIFY(window->findChild<QPushButton *>(tab)->isChecked());
        QVERIFY(!child<QPushButton>("imageTab")->isChecked());
        QCOMPARE(selectedRows(), QList<int>{0});
        QCOMPARE(rowNames().value(0), top);
    }
};

NORVEL_TEST_MAIN(TestFilesPage, QApplication)
#include "tst_filespage.moc"
