// The file list at work: search and order, renaming, the keyboard, the context
// menu, the files it hands to other programs, and the pictures made beside it.
#include "library/filepreviews.h"
#include "library/scfilemanager.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// Runs the action on the next popup menu (or message box) as soon as it shows.
void onNext(bool menu, std::function<void(QWidget *)> action, bool *shown)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, menu, action, shown] {
        QWidget *popup = menu ? static_cast<QWidget *>(qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                              : qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!popup || !popup->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        *shown = true;
        action(popup);
    });
    timer->start(20);
}

void onNextMenu(std::function<void(QWidget *)> action, bool *shown) { onNext(true, std::move(action), shown); }
void onNextBox(std::function<void(QWidget *)> action, bool *shown) { onNext(false, std::move(action), shown); }

QString boxText(QWidget *popup)
{
    auto *box = qobject_cast<QMessageBox *>(popup);
    return box ? box->text() : QString();
}

void cancelBox(QWidget *popup)
{
    auto *box = qobject_cast<QMessageBox *>(popup);
    QTest::keyClick(box, Qt::Key_Escape);
}

bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

int pixelsLike(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestFileList : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    OpenedUrls opened;
    std::unique_ptr<SCFileManager> manager;
    std::unique_ptr<QListView> view;

    QString path(const QString &name) const { return media.filePath(name); }
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            names.append(view->model()->index(row, 0).data().toString());
        return names;
    }
    QStringList storedPaths() const
    {
        QFile file(manager->dataFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList result;
        for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array())
            result.append(value.toObject().value("filepath").toString());
        return result;
    }
    QModelIndex rowIndex(int row) const { return view->model()->index(row, 0); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QImage grabRows() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A right click on a row as the window system delivers it (press, release, context menu).
    void rightClick(int row)
    {
        const QPoint pos = SCFileManager::nameRect(view->visualRect(rowIndex(row)), true).center();
        QTest::mouseClick(view->windowHandle(), Qt::RightButton, {}, view->viewport()->mapTo(view.get(), pos));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zantaro"));
        QCoreApplication::setApplicationName(QStringLiteral("Norvel"));
        // A red video of 2 s, a blue picture, a tone of 3 s, and two stand-ins of known sizes.
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=10:d=2", "-pix_fmt", "yuv420p", path("Beach.mp4")}));
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", path("song.mp3")}));
        QImage blue(200, 100, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(path("shot.png")));
        for (const auto &[name, size] : {std::pair{"alpha.mp4", 500000}, std::pair{"Zebra.mp4", 10}}) {
            QFile file(path(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(size, 'x'));
        }
        QVERIFY(QFileInfo(path("Beach.mp4")).size() > 10 && QFileInfo(path("Beach.mp4")).size() < 500000);
    }

    // Video rows, newest first: Beach, Zebra, alpha.
    void init()
    {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/file_data.json");
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        manager = std::make_unique<SCFileManager>();
        manager->setSaveFolders([this] { return QStringList{media.path()}; });
        manager->addFile(path("song.mp3"), "audio");
        manager->addFile(path("shot.png"), "screenshot");
        for (const char *name : {"alpha.mp4", "Zebra.mp4", "Beach.mp4"})
            manager->addFile(path(name), "video");
        view = std::make_unique<QListView>();
        view->setGeometry(400, 300, 480, 200);
        manager->showFiles(view.get(), "video");
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight() - QPoint(5, 5));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        opened.clear();
    }

    void cleanup()
    {
        view.reset();
        manager.reset();
    }

    void filterAndSort_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QStringList>("rows");
        const int date = int(SCFileManager::SortKey::Date), name = int(SCFileManager::SortKey::Name),
                  size = int(SCFileManager::SortKey::Size);
        QTest::newRow("library order") << "" << date << false << QStringList{"Beach.mp4", "Zebra.mp4", "alpha.mp4"};
        QTest::newRow("library order reversed") << "" << date << true
                                                << QStringList{"alpha.mp4", "Zebra.mp4", "Beach.mp4"};
        QTest::newRow("name, any letter case") << "" << name << false
                                               << QStringList{"alpha.mp4", "Beach.mp4", "Zebra.mp4"};
        QTest::newRow("name reversed") << "" << name << true << QStringList{"Zebra.mp4", "Beach.mp4", "alpha.mp4"};
        QTest::newRow("size, largest first") << "" << size << false
                                             << QStringList{"alpha.mp4", "Beach.mp4", "Zebra.mp4"};
        QTest::newRow("size reversed") << "" << size << true << QStringList{"Zebra.mp4", "Beach.mp4", "alpha.mp4"};
        QTest::newRow("search, any letter case") << "BE" << date << false << QStringList{"Beach.mp4"};
        QTest::newRow("search and sort") << "a" << name << false
                                         << QStringList{"alpha.mp4", "Beach.mp4", "Zebra.mp4"};
        QTest::newRow("the folder is not searched") << QFileInfo(media.path()).fileName() << date << false
                                                    << QStringList{};
        QTest::newRow("nothing matches") << "zz" << date << false << QStringList{};
    }

    void filterAndSort()
    {
        QFETCH(QString, filter);
        QFETCH(int, key);
        QFETCH(bool, reversed);
        QFETCH(QStringList, rows);
        manager->setSortKey(SCFileManager::SortKey(key));
        manager->setNameFilter(filter);
        if (reversed)
            manager->reverseFileOrder();
        QCOMPARE(rowNames(), rows);
        // A new tab or a rebuild after a deletion keeps search and order.
        manager->showFiles(view.get(), "audio");
        manager->showFiles(view.get(), "video");
        QCOMPARE(rowNames(), rows);
        // Only the library's own order is reversed for good.
        const QStringList stored = storedPaths();
        QCOMPARE(stored.indexOf(path("alpha.mp4")) < stored.indexOf(path("Beach.mp4")),
                 reversed && key == int(SCFileManager::SortKey::Date));
    }

    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result"); // empty: refused
        QTest::addColumn<QString>("reason");
        QTest::newRow("new name, extension kept") << "Holiday" << "Holiday.mp4" << "";
        QTest::newRow("typed with its extension") << "Holiday.mp4" << "Holiday.mp4" << "";
        QTest::newRow("another extension gets the file's own") << "Holiday.mkv" << "Holiday.mkv.mp4" << "";
        QTest::newRow("spaces round the name") << "  Sea side " << "Sea side.mp4" << "";
        QTest::newRow("the same name") << "Beach.mp4" << "Beach.mp4" << "";
        QTest::newRow("a file of that name") << "Zebra"
                                            << "" << "There is already a file named Zebra.mp4 in this folder.";
        QTest::newRow("another letter case of a file there") << "zebra.MP4" << "zebra.MP4" << "";
        QTest::newRow("a slash") << "a/b" << "" << "a/b cannot be a file name.";
        QTest::newRow("a star") << "what*" << "" << "cannot be a file name.";
        QTest::newRow("nothing") << "   " << "" << "cannot be a file name.";
        QTest::newRow("only the extension") << ".mp4" << "" << "cannot be a file name.";
        QTest::newRow("ends with a dot") << "clip.mp4." << "" << "cannot be a file name.";
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, reason);
        const QByteArray video = [&] {
            QFile file(path("Beach.mp4"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QString why;
        const bool done = manager->renameFile(path("Beach.mp4"), typed, &why);
        QCOMPARE(done, !result.isEmpty());
        QVERIFY2(why.contains(reason), qPrintable(why));
        const QString now = path(result.isEmpty() ? "Beach.mp4" : result);
        QFile file(now);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), video);
        // The entry follows the file, in the list and in the library file.
        QCOMPARE(rowNames().first(), QFileInfo(now).fileName());
        QCOMPARE(rowIndex(0).data(SCFileManager::PathRole).toString(), now);
        QCOMPARE(storedPaths().count(now), 1);
        QCOMPARE(QFileInfo(path("Zebra.mp4")).size(), 10); // never overwritten
        if (now != path("Beach.mp4")) {
            QVERIFY(!QFileInfo::exists(path("Beach.mp4")));
            QVERIFY(!storedPaths().contains(path("Beach.mp4")));
            QVERIFY(QFile::rename(now, path("Beach.mp4")));
        }
    }

    void keyboard()
    {
        view->setFocus();
        view->setCurrentIndex(rowIndex(0));
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(view.get(), Qt::Key_End);
        QCOMPARE(view->currentIndex().row(), 2);
        QTest::keyClick(view.get(), Qt::Key_Home);
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2}));
        QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls().size(), 3);

        // Delete asks as the button does, for all selected rows; then for one row as its icon does.
        bool shown = false;
        QString text;
        onNextBox([&](QWidget *box) { text = boxText(box); cancelBox(box); }, &shown);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QVERIFY(shown);
        QCOMPARE(text, "Do you want to delete 3 files?");
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(selectedRows(), QList<int>{1});
        shown = false;
        onNextBox([&](QWidget *box) { text = boxText(box); cancelBox(box); }, &shown);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        QVERIFY(shown);
        QCOMPARE(text, "Do you want to delete this file?");
        QCOMPARE(rowNames().size(), 3);

        QTest::keyClick(view.get(), Qt::Key_Return);
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(path("Zebra.mp4"))});

        // F2: the name without its extension is selected and typed over.
        QTest::keyClick(view.get(), Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->objectName(), "renameLineEdit");
        QCOMPARE(editor->selectedText(), "Zebra");
        QTest::keyClicks(editor, "Beach");
        QTest::keyClick(editor, Qt::Key_Return);
        // A clash is refused with a clear message, and nothing is lost.
        shown = false;
        onNextBox([&](QWidget *box) { text = boxText(box); QTest::keyClick(box, Qt::Key_Return); }, &shown);
        QVERIFY(testenv::waitUntil([&] { return shown; }, 5000));
        QCOMPARE(text, "There is already a file named Beach.mp4 in this folder. Choose another name.");
        QCOMPARE(rowNames(), (QStringList{"Beach.mp4", "Zebra.mp4", "alpha.mp4"}));
        QCOMPARE(QFileInfo(path("Zebra.mp4")).size(), 10);

        QTRY_VERIFY(view->hasFocus() || QApplication::focusWidget() == view.get());
        QTest::keyClick(view.get(), Qt::Key_F2);
        editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor && editor->objectName() == "renameLineEdit");
        QCOMPARE(editor->selectedText(), "Zebra");
        QTest::keyClicks(editor, "Stripes");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(rowNames(), (QStringList{"Beach.mp4", "Stripes.mp4", "alpha.mp4"}));
        QCOMPARE(QFileInfo(path("Stripes.mp4")).size(), 10);
        QVERIFY(storedPaths().contains(path("Stripes.mp4")));
        QVERIFY(QFile::rename(path("Stripes.mp4"), path("Zebra.mp4")));
    }

    void contextMenu()
    {
        // A right click outside the selection selects that row; the menu acts on it.
        view->selectionModel()->select(rowIndex(0), QItemSelectionModel::ClearAndSelect);
        bool shown = false;
        QStringList texts;
        onNextMenu([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    texts.append(action->text() + (action->isEnabled() ? "" : " (off)"));
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->findChild<QAction *>("copyAction")).center());
        }, &shown);
        rightClick(1);
        QTRY_VERIFY(shown);
        QCOMPARE(texts, (QStringList{"Open", "Show in folder", "Copy", "Rename", "Delete"}));
        QCOMPARE(selectedRows(), QList<int>{1});
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(path("Zebra.mp4"))});
        QCOMPARE(copied->data("x-special/gnome-copied-files"),
                 "copy\n" + QUrl::fromLocalFile(path("Zebra.mp4")).toEncoded());

        // Inside a selection of two: Copy and Delete take both, Rename is for one file.
        view->selectionModel()->select(rowIndex(2), QItemSelectionModel::Select);
        shown = false;
        texts.clear();
        QString question;
        onNextMenu([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            texts.append(menu->findChild<QAction *>("renameAction")->isEnabled() ? "rename on" : "rename off");
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->findChild<QAction *>("deleteAction")).center());
        }, &shown);
        bool asked = false;
        onNextBox([&](QWidget *box) { question = boxText(box); cancelBox(box); }, &asked);
        rightClick(2);
        QTRY_VERIFY(asked);
        QCOMPARE(texts, QStringList{"rename off"});
        QCOMPARE(question, "Do you want to delete 2 files?");
        QCOMPARE(selectedRows(), (QList<int>{1, 2}));

        // Rename opens the editor on the clicked row; Open opens the file.
        view->selectionModel()->clearSelection();
        shown = false;
        onNextMenu([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->findChild<QAction *>("renameAction")).center());
        }, &shown);
        rightClick(0);
        QTRY_VERIFY(shown);
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), "renameLineEdit");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(rowNames().first(), "Beach.mp4");
        shown = false;
        onNextMenu([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->findChild<QAction *>("openAction")).center());
        }, &shown);
        rightClick(0);
        QTRY_VERIFY(shown);

        // The menu key gives the current row's menu.
        view->setFocus();
        view->setCurrentIndex(rowIndex(2));
        shown = false;
        onNextMenu([&](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->findChild<QAction *>("copyAction")).center());
        }, &shown);
        const QPoint middle(view->width() / 2, 20);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, middle, view->mapToGlobal(middle));
        QApplication::sendEvent(view.get(), &key);
        QTRY_VERIFY(shown);
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(path("alpha.mp4"))});
        // (An opening of the test before may still be on its way: only this one counts.)
        QVERIFY(testenv::waitUntil([&] { return opened.urls().contains(QUrl::fromLocalFile(path("Beach.mp4"))); }, 5000));
    }

    // Rows dragged out carry the files as text/uri-list, the same as Copy gives.
    void dragMimeData()
    {
        QVERIFY(view->dragEnabled());
        QCOMPARE(view->dragDropMode(), QAbstractItemView::DragOnly);
        QVERIFY(view->model()->flags(rowIndex(0)).testFlag(Qt::ItemIsDragEnabled));
        QCOMPARE(view->model()->supportedDragActions(), Qt::CopyAction);
        const std::unique_ptr<QMimeData> data(view->model()->mimeData({rowIndex(2), rowIndex(0)}));
        QVERIFY(data && data->hasFormat("text/uri-list"));
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(path("alpha.mp4")), QUrl::fromLocalFile(path("Beach.mp4"))}));
        QCOMPARE(data->text(), path("alpha.mp4") + "\n" + path("Beach.mp4"));
    }

    // A real drag with the pointer, from two selected rows onto a window that
    // takes drops, as another program's would.
    void dragOut()
    {
        class DropTarget : public QWidget
        {
        public:
            QList<QUrl> urls;
            Qt::DropAction action = Qt::IgnoreAction;
            DropTarget() { setAcceptDrops(true); }
            void dragEnterEvent(QDragEnterEvent *event) override
            {
                if (event->mimeData()->hasUrls())
                    event->acceptProposedAction();
            }
            void dropEvent(QDropEvent *event) override
            {
                urls = event->mimeData()->urls();
                action = event->dropAction();
                event->acceptProposedAction();
            }
        } target;
        target.setGeometry(1000, 300, 300, 200);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        view->selectionModel()->select(rowIndex(0), QItemSelectionModel::ClearAndSelect);
        view->selectionModel()->select(rowIndex(2), QItemSelectionModel::Select);
        const QPoint from = view->viewport()->mapToGlobal(SCFileManager::nameRect(view->visualRect(rowIndex(2)), true).center());
        const QPoint to = target.mapToGlobal(target.rect().center());
        auto at = [](const QPoint &p) { return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())}; };
        QStringList steps = at(from) + QStringList{"sleep", "0.3", "mousedown", "1", "sleep", "0.3"};
        for (int i = 1; i <= 6; ++i)
            steps += at(from + (to - from) * i / 6) + QStringList{"sleep", "0.15"};
        steps += QStringList{"sleep", "0.5", "mouseup", "1"};
        QVERIFY(QProcess::startDetached("xdotool", steps));
        QTRY_VERIFY_WITH_TIMEOUT(!target.urls.isEmpty(), 10000);
        QCOMPARE(target.urls, (QList<QUrl>{QUrl::fromLocalFile(path("Beach.mp4")), QUrl::fromLocalFile(path("alpha.mp4"))}));
        QCOMPARE(target.action, Qt::CopyAction);
        // Dragged out, not moved: the list and the files stay.
        QCOMPARE(rowNames(), (QStringList{"Beach.mp4", "Zebra.mp4", "alpha.mp4"}));
        QVERIFY(QFileInfo::exists(path("alpha.mp4")));
    }

    // A file that changed after its preview was made (a recording that was still
    // being written) is made again when the list is shown again.
    void aChangedFileIsMadeAgain()
    {
        const QString take = path("Take.mp4");
        QFile::remove(take);
        QVERIFY(QFile::copy(path("Beach.mp4"), take));
        manager->addFile(take, "video");
        manager->showFiles(view.get(), "video");
        FilePreviews *previews = manager->filePreviews();
        QTRY_VERIFY_WITH_TIMEOUT(previews->preview(take, "video"), 10000);
        QVERIFY(std::abs(previews->preview(take, "video")->durationMs - 2000) < 150);

        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=10:d=4", "-pix_fmt", "yuv420p", path("longer.mp4")}));
        QFile::remove(take);
        QVERIFY(QFile::rename(path("longer.mp4"), take));
        manager->showFiles(view.get(), "video");
        QTRY_VERIFY_WITH_TIMEOUT(previews->preview(take, "video")
                                     && std::abs(previews->preview(take, "video")->durationMs - 4000) < 150, 10000);
        QFile::remove(take);
    }

    // The cache keeps its newest pictures only.
    void cacheKeepsTheNewest()
    {
        QTemporaryDir cache;
        const QDateTime now = QDateTime::currentDateTime();
        for (int age = 0; age < 5; ++age) {
            QFile file(cache.filePath(QStringLiteral("%1.png").arg(age)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
        }
        FilePreviews::pruneCache(cache.path(), 3);
        QCOMPARE(QDir(cache.path()).entryList(QDir::Files, QDir::Name), (QStringList{"0.png", "1.png", "2.png"}));
    }

    // The details line is cut where the row is narrow; its tool tip then gives
    // name and details whole. Where everything fits there is none.
    void toolTipWhereTheRowHasNoRoom_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("tip");
        QTest::newRow("room for it all") << 480 << false;
        QTest::newRow("too narrow") << 160 << true;
    }

    void toolTipWhereTheRowHasNoRoom()
    {
        QFETCH(int, width);
        QFETCH(bool, tip);
        view->resize(width, 200);
        view->doItemsLayout();
        QTRY_COMPARE(view->visualRect(rowIndex(2)).width(), view->viewport()->width());
        const QPoint pos = SCFileManager::nameRect(view->visualRect(rowIndex(2)), true).center();
        QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
        QCOMPARE(QToolTip::isVisible(), tip);
        if (tip) {
            const QString details = SCFileManager::detailsText(rowIndex(2).data(SCFileManager::DateRole).toDateTime(),
                                                               500000, -1);
            QCOMPARE(QToolTip::text(), "alpha.mp4\n" + details);
        }
        QToolTip::hideText();
    }

    void thumbnailsArriveWithoutBlocking_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("colour"); // of the picture; 0: none
        QTest::addColumn<int>("duration");
        QTest::newRow("video: its first frame, its duration") << "video" << int(qRgb(255, 0, 0)) << 2000;
        QTest::newRow("screenshot: the picture itself") << "screenshot" << int(qRgb(0, 0, 255)) << -1;
        QTest::newRow("sound: its duration only") << "audio" << 0 << 3000;
    }

    void thumbnailsArriveWithoutBlocking()
    {
        QFETCH(QString, type);
        QFETCH(int, colour);
        QFETCH(int, duration);
        // A start of its own: nothing made yet, in memory or on disk.
        view.reset();
        manager.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).removeRecursively();
        manager = std::make_unique<SCFileManager>();
        view = std::make_unique<QListView>();
        view->resize(480, 200);
        FilePreviews *previews = manager->filePreviews();
        QSignalSpy ready(previews, &FilePreviews::ready);
        manager->showFiles(view.get(), type);
        const auto like = [](QRgb target) {
            return [target](QRgb p) { return std::abs(qRed(p) - qRed(target)) + std::abs(qGreen(p) - qGreen(target))
                                             + std::abs(qBlue(p) - qBlue(target)) < 90; };
        };
        // The first paint does not wait for the picture.
        QElapsedTimer clock;
        clock.start();
        const QImage first = grabRows();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        const QRect row = view->visualRect(rowIndex(0));
        QCOMPARE(row.height(), 32);
        const QRect picture = SCFileManager::thumbnailRect(row).adjusted(8, 4, -8, -4);
        if (colour)
            QCOMPARE(pixelsLike(first, picture, like(QRgb(colour))), 0);
        const QString file = rowIndex(0).data(SCFileManager::PathRole).toString();
        QTRY_VERIFY_WITH_TIMEOUT(previews->preview(file, type), 10000);
        QVERIFY(ready.contains(QVariantList{file}));
        const FilePreview *made = previews->preview(file, type);
        QCOMPARE(made->thumbnail.isNull(), colour == 0);
        if (duration < 0)
            QCOMPARE(made->durationMs, -1);
        else
            QVERIFY2(std::abs(made->durationMs - duration) < 150, qPrintable(QString::number(made->durationMs)));
        QTRY_VERIFY(pixelsLike(grabRows(), picture, like(QRgb(colour))) == (colour ? picture.width() * picture.height() : 0));
        // Sound rows have no picture: the name starts where the Part's text does.
        QCOMPARE(SCFileManager::nameRect(row, colour != 0).left(), colour ? 56 : 8);

        // Kept on disk: a later start takes the cached one, not the file.
        const QStringList cached = QDir(previews->cacheFolder()).entryList({"*.png"}, QDir::Files);
        QCOMPARE(cached.size(), 1);
        QImage marked(8, 8, QImage::Format_RGB32);
        marked.fill(Qt::green);
        marked.setText("NorvelDurationMs", "1234");
        QVERIFY(marked.save(previews->cacheFolder() + "/" + cached.first()));
        const FilePreview again = FilePreviews::make(file, type, previews->cacheFolder());
        QCOMPARE(again.durationMs, 1234);
        QCOMPARE(again.thumbnail.pixel(0, 0), qRgb(0, 255, 0));
        // The details line under the name says it.
        const QString details = SCFileManager::detailsText(rowIndex(0).data(SCFileManager::DateRole).toDateTime(),
                                                           QFileInfo(file).size(), made->durationMs);
        QVERIFY2(details.contains(QLocale().formattedDataSize(QFileInfo(file).size(), 1,
                                                              QLocale::DataSizeTraditionalFormat)), qPrintable(details));
        QCOMPARE(details.contains(duration == 2000 ? "0:02" : "0:03"), duration > 0);
    }
};

NORVEL_TEST_MAIN(TestFileList, QApplication)
#include "tst_filelist.moc"
