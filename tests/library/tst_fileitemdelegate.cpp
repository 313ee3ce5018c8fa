#include "library/scfilemanager.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>

#include <memory>

namespace {

const QRgb kRowBackground = qRgb(0x28, 0x28, 0x2E);
const QRgb kActiveBackground = qRgb(0x37, 0x37, 0x3D);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);
const QRgb kGrey = qRgb(0x99, 0xA1, 0xB0);
const QRgb kSeparator = qRgb(0x22, 0x22, 0x22);

int countPixels(const QImage &image, const QRect &rect, const std::function<bool(QRgb)> &test)
{
    int count = 0;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixel(x, y) & 0xFFFFFF) ? 1 : 0;
    return count;
}

int countColour(const QImage &image, const QRect &rect, QRgb colour)
{
    return countPixels(image, rect, [colour](QRgb p) { return p == (colour & 0xFFFFFF); });
}

// Pixels of an icon drawn over a row of the given colour.
int iconPixels(const QImage &image, const QRect &rect, QRgb background)
{
    return countPixels(image, rect, [background](QRgb p) { return p != (background & 0xFFFFFF); });
}

// The strongest red among the pixels: for a tinted icon, close to the tint's.
int brightestRed(const QImage &image, const QRect &rect)
{
    int red = 0;
    countPixels(image, rect, [&red](QRgb p) { red = std::max(red, qRed(p)); return false; });
    return red;
}

bool allColour(const QImage &image, const QRect &rect, QRgb colour)
{
    return countColour(image, rect, colour) == rect.intersected(image.rect()).width() * rect.intersected(image.rect()).height();
}

// The rows without their separator line.
QRect body(const QRect &row)
{
    return row.adjusted(0, 0, 0, -1);
}

// What a confirmation box showed, and the answer the test gave.
struct BoxSeen
{
    bool shown = false;
    QString title, text, informativeText, checkText, deleteText, styleSheet;
    bool checkedAtStart = true, deleteIsActionRole = false, cancelIsDefault = false, parentless = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

enum class Answer { DeleteFromDisk, Delete, Cancel, Escape };

// Answers the next modal message box as a person would, with the mouse or the keyboard.
void answerNextBox(Answer answer, BoxSeen *seen)
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        auto *deleteButton = box->findChild<QPushButton *>(QStringLiteral("deleteButton"));
        seen->shown = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->informativeText = box->informativeText();
        seen->icon = box->icon();
        seen->styleSheet = box->styleSheet();
        seen->parentless = box->parentWidget() == nullptr;
        seen->checkText = box->checkBox() ? box->checkBox()->text() : QString();
        seen->checkedAtStart = box->checkBox() && box->checkBox()->isChecked();
        seen->deleteText = deleteButton ? deleteButton->text() : QString();
        seen->deleteIsActionRole = deleteButton && box->buttonRole(deleteButton) == QMessageBox::ActionRole;
        seen->cancelIsDefault = box->defaultButton() == box->button(QMessageBox::Cancel);
        switch (answer) {
        case Answer::DeleteFromDisk:
            QTest::mouseClick(box->checkBox(), Qt::LeftButton, {}, QPoint(5, box->checkBox()->height() / 2));
            Q_FALLTHROUGH();
        case Answer::Delete:
            QTest::mouseClick(deleteButton, Qt::LeftButton);
            break;
        case Answer::Cancel:
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            break;
        case Answer::Escape:
            QTest::keyClick(box, Qt::Key_Escape);
            break;
        }
    });
    timer->start(20);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFileItemDelegate : public QObject
{
    Q_OBJECT

    QTemporaryDir media;
    OpenedUrls opened;
    std::unique_ptr<SCFileManager> manager;
    std::unique_ptr<QListView> view;
    QStringList files;

    QString dataFile() const { return manager->dataFilePath(); }

    QStringList storedPaths() const
    {
        QStringList result;
        const QJsonArray array = QJsonDocument::fromJson(readAll(dataFile())).array();
        for (const QJsonValue &value : array)
            result.append(value.toObject().value(QStringLiteral("filepath")).toString());
        return result;
    }

    QStringList rowPaths() const
    {
        QStringList result;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            result.append(view->model()->index(row, 0).data(SCFileManager::PathRole).toString());
        return result;
    }

    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
            rows.append(index.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    QRect rowRect(int row) const { return view->visualRect(view->model()->index(row, 0)); }

    // Puts the real pointer over a row and waits until the row shows its icons, so
    // that late pointer events from the X server cannot undo the hover.
    bool hover(const QPoint &pos)
    {
        QCursor::setPos(view->viewport()->mapToGlobal(pos));
        const QRect folder = SCFileManager::folderIconRect(view->visualRect(view->indexAt(pos)));
        return testenv::waitUntil([&] {
            QTest::mouseMove(view->viewport(), pos);
            const QImage image = grabRows();
            return iconPixels(image, folder, image.pixel(folder.left() - 1, folder.top())) > 20;
        }, 3000);
    }

    QImage grabRows() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void select(const QList<int> &rows)
    {
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Zantaro"));
        QCoreApplication::setApplicationName(QStringLiteral("Norvel"));
    }

    // Four files of one type, newest first: rows show d, c, b, a.
    void init()
    {
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/file_data.json");
        files.clear();
        for (const char *name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"}) {
            QFile file(media.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            files.append(file.fileName());
        }
        manager = std::make_unique<SCFileManager>();
        manager->setSaveFolders([this] { return QStringList{media.path()}; });
        for (const QString &file : std::as_const(files))
            manager->addFile(file, QStringLiteral("video"));
        view = std::make_unique<QListView>();
        view->setStyleSheet(QStringLiteral("QListView { background: #28282E; }"));
        view->setGeometry(400, 300, 420, 200);
        manager->showFiles(view.get(), QStringLiteral("video"));
        // Keep the real pointer off the list, so only the test's moves hover it.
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

    void viewSetUpAndRowGeometry()
    {
        QCOMPARE(view->itemDelegate(), static_cast<QAbstractItemDelegate *>(manager->findChild<QStyledItemDelegate *>()));
        QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(view->viewport()->testAttribute(Qt::WA_Hover));
        QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        for (int row = 0; row < 4; ++row) {
            const QRect r = rowRect(row);
            QCOMPARE(r, QRect(0, row * 32, view->viewport()->width(), 32));
        }
        const QRect r(0, 64, 420, 32);
        QCOMPARE(SCFileManager::folderIconRect(r), QRect(r.right() - 46, r.top() + 7, 18, 18));
        QCOMPARE(SCFileManager::deleteIconRect(r), QRect(r.right() - 20, r.top() + 8, 16, 16));
        QCOMPARE(SCFileManager::textRect(r), QRect(8, 64, r.width() - 8 - 48, 32));
    }

    void paintsStatesAndIcons()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/res/forms/images/folder.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/res/forms/images/delete.svg")));
        select({1});
        const QRect hovered = rowRect(0), selected = rowRect(1), plain = rowRect(2);
        QVERIFY(hover(SCFileManager::textRect(hovered).center()));
        const QImage image = grabRows();

        // Backgrounds: outside text and icons each row is one colour.
        const auto gap = [](const QRect &r) { return QRect(r.right() - 47, r.top(), 1, r.height() - 1); };
        QVERIFY(allColour(image, gap(hovered), kActiveBackground));
        QVERIFY(allColour(image, gap(selected), kActiveBackground));
        QVERIFY(allColour(image, gap(plain), kRowBackground));

        // Names: white while hovered or selected, grey otherwise and never brighter.
        QVERIFY(countColour(image, SCFileManager::textRect(hovered), kWhite) > 0);
        QVERIFY(countColour(image, SCFileManager::textRect(selected), kWhite) > 0);
        QVERIFY(countColour(image, SCFileManager::textRect(plain), kGrey) > 0);
        QCOMPARE(countPixels(image, SCFileManager::textRect(plain), [](QRgb p) { return qRed(p) > 0x99; }), 0);

        // Icons only under the mouse; selection alone shows none.
        for (const QRect &icon : {SCFileManager::folderIconRect(selected), SCFileManager::deleteIconRect(selected)})
            QVERIFY(allColour(image, icon, kActiveBackground));
        for (const QRect &icon : {SCFileManager::folderIconRect(plain), SCFileManager::deleteIconRect(plain)})
            QVERIFY(allColour(image, icon, kRowBackground));
        const QRect folder = SCFileManager::folderIconRect(hovered), remove = SCFileManager::deleteIconRect(hovered);
        QVERIFY(iconPixels(image, folder, kActiveBackground) > 20);
        QVERIFY(iconPixels(image, remove, kActiveBackground) > 20);
        QVERIFY(brightestRed(image, folder) >= 0x88);
        QVERIFY(brightestRed(image, remove) >= 0x88);
        // Tinted: nothing but the tint blended into the row colour.
        QCOMPARE(countPixels(image, folder.united(remove), [](QRgb p) { return qRed(p) > 0x99 || qRed(p) < 0x37; }), 0);

        // Separator along every row's bottom edge.
        for (const QRect &r : {hovered, selected, plain})
            QVERIFY(allColour(image, QRect(r.left(), r.bottom(), r.width(), 1), kSeparator));

        // Moving onto another row moves the icons with it.
        QVERIFY(hover(SCFileManager::textRect(selected).center()));
        const QImage after = grabRows();
        QVERIFY(iconPixels(after, SCFileManager::folderIconRect(selected), kActiveBackground) > 20);
        QVERIFY(allColour(after, SCFileManager::folderIconRect(hovered), kRowBackground));
        QVERIFY(allColour(after, gap(hovered), kRowBackground));
    }

    void longNameIsCutBeforeTheIcons()
    {
        const QString longName = media.filePath(QString(200, QLatin1Char('W')) + ".mp4");
        QFile file(longName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        manager->addFile(longName, QStringLiteral("video"));
        manager->showFiles(view.get(), QStringLiteral("video"));
        const QRect r = rowRect(0);
        for (bool mouseOver : {false, true}) {
            if (mouseOver)
                QVERIFY(hover(SCFileManager::textRect(r).center()));
            const QImage image = grabRows();
            const QRgb background = mouseOver ? kActiveBackground : kRowBackground;
            const QRgb text = mouseOver ? kWhite : kGrey;
            const QRect text_ = SCFileManager::textRect(r);
            // The letters run up to the text area's edge (full height, no ellipsis) ...
            QVERIFY(countColour(image, QRect(text_.right() - 5, r.top(), 6, r.center().y() - r.top()), text) > 0);
            // ... and stop there.
            QVERIFY(allColour(image, QRect(text_.right() + 1, r.top(), 1, r.height() - 1), background));
            if (!mouseOver)
                QVERIFY(allColour(image, body(QRect(text_.right() + 1, r.top(), r.right() - text_.right(), r.height())), background));
        }
    }

    void toolTips()
    {
        const QRect r = rowRect(2);
        auto tipAt = [this](const QPoint &pos) {
            QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(view->viewport(), &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tipAt(SCFileManager::folderIconRect(r).center()), QStringLiteral("Show in Folder"));
        QCOMPARE(tipAt(SCFileManager::deleteIconRect(r).center()), QStringLiteral("Delete"));
        QVERIFY(testenv::waitUntil([&] { return tipAt(SCFileManager::textRect(r).center()).isEmpty(); }, 2000));
    }

    void mouseOnRows()
    {
        select({2});
        // The folder icon shows the file and leaves the selection alone; with no
        // file manager on this session's bus, the folder itself is opened.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, SCFileManager::folderIconRect(rowRect(0)).center());
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, SCFileManager::folderIconRect(rowRect(0)).center());
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(media.path())});
        QCOMPARE(selectedRows(), QList<int>{2});

        // A double click opens the file itself.
        opened.clear();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, SCFileManager::textRect(rowRect(1)).center());
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl::fromLocalFile(files[2])});

        // A file the program did not save in its folders opens only after the
        // user has seen its path and agreed.
        QTemporaryDir elsewhere;
        const QString launcher = elsewhere.filePath("evil.desktop");
        QFile(launcher).open(QIODevice::WriteOnly);
        manager->addFile(launcher, QStringLiteral("video"));
        manager->showFiles(view.get(), QStringLiteral("video"));
        opened.clear();
        BoxSeen seen;
        answerNextBox(Answer::Cancel, &seen);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, SCFileManager::textRect(rowRect(0)).center());
        QVERIFY(seen.shown);
        QCOMPARE(seen.informativeText, launcher);
        QVERIFY(seen.cancelIsDefault);
        QTest::qWait(1000); // what is opened gets there through other processes
        QVERIFY(opened.urls().isEmpty());
        manager->forgetFile(launcher);
        select({2});

        // Presses on a name select as usual; below the rows nothing happens.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, SCFileManager::textRect(rowRect(3)).center());
        QCOMPARE(selectedRows(), QList<int>{3});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, SCFileManager::textRect(rowRect(0)).center());
        QCOMPARE(selectedRows(), (QList<int>{0, 3}));
        opened.clear();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(50, 4 * 32 + 20));
        QTest::qWait(1000); // what is opened gets there through other processes
        QVERIFY(opened.urls().isEmpty());
    }

    void singleDeletion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("button");
        QTest::newRow("delete from disk as well") << int(Answer::DeleteFromDisk) << int(Qt::LeftButton);
        QTest::newRow("delete entry only, right button") << int(Answer::Delete) << int(Qt::RightButton);
        QTest::newRow("cancel") << int(Answer::Cancel) << int(Qt::LeftButton);
        QTest::newRow("escape") << int(Answer::Escape) << int(Qt::LeftButton);
    }

    void singleDeletion()
    {
        QFETCH(int, answer);
        QFETCH(int, button);
        select({3}); // a stays selected throughout
        const QByteArray before = readAll(dataFile());
        BoxSeen seen;
        answerNextBox(Answer(answer), &seen);
        // Row 1 is c.
        QTest::mousePress(view->viewport(), Qt::MouseButton(button), {}, SCFileManager::deleteIconRect(rowRect(1)).center());
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Delete"));
        QCOMPARE(seen.text, QStringLiteral("Do you want to delete this file?"));
        QCOMPARE(seen.informativeText, files[2]); // the full path: an entry may point anywhere
        QCOMPARE(seen.checkText, QStringLiteral("Delete file from disk as well."));
        QCOMPARE(seen.deleteText, QStringLiteral("Delete"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QVERIFY(!seen.checkedAtStart);
        QVERIFY(seen.deleteIsActionRole);
        QVERIFY(seen.cancelIsDefault);
        QVERIFY(seen.parentless);

        const bool deleted = Answer(answer) == Answer::DeleteFromDisk || Answer(answer) == Answer::Delete;
        QCOMPARE(QFileInfo::exists(files[2]), Answer(answer) != Answer::DeleteFromDisk);
        if (deleted) {
            const QStringList rest{files[3], files[1], files[0]};
            QCOMPARE(rowPaths(), rest);
            QCOMPARE(storedPaths(), rest);
            QCOMPARE(manager->fileRecords().size(), 3);
            QCOMPARE(selectedRows(), QList<int>{2}); // still a
        } else {
            QCOMPARE(rowPaths(), (QStringList{files[3], files[2], files[1], files[0]}));
            QCOMPARE(readAll(dataFile()), before);
            QCOMPARE(selectedRows(), QList<int>{3});
        }
    }

    void multipleDeletion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("delete from disk as well") << int(Answer::DeleteFromDisk);
        QTest::newRow("delete entries only") << int(Answer::Delete);
        QTest::newRow("cancel") << int(Answer::Cancel);
    }

    void multipleDeletion()
    {
        QFETCH(int, answer);
        select({0, 1, 3}); // d, c, a
        const QByteArray before = readAll(dataFile());
        BoxSeen seen;
        answerNextBox(Answer(answer), &seen);
        manager->deleteSelectedFiles(view.get());
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Delete"));
        QCOMPARE(seen.text, QStringLiteral("Do you want to delete 3 files?"));
        QCOMPARE(seen.informativeText.split('\n').size(), 3);
        QCOMPARE(seen.checkText, QStringLiteral("Delete files from disk as well."));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QVERIFY(!seen.checkedAtStart);
        QVERIFY(seen.deleteIsActionRole);
        QVERIFY(seen.cancelIsDefault);

        const bool fromDisk = Answer(answer) == Answer::DeleteFromDisk;
        for (int i : {0, 2, 3})
            QCOMPARE(QFileInfo::exists(files[i]), !fromDisk);
        QVERIFY(QFileInfo::exists(files[1]));
        if (Answer(answer) == Answer::Cancel) {
            QCOMPARE(rowPaths().size(), 4);
            QCOMPARE(readAll(dataFile()), before);
            QCOMPARE(selectedRows(), (QList<int>{0, 1, 3}));
        } else {
            QCOMPARE(rowPaths(), QStringList{files[1]});
            QCOMPARE(storedPaths(), QStringList{files[1]});
            QVERIFY(selectedRows().isEmpty());
        }
    }

    void deletingAPathListedTwiceRemovesOneEntry()
    {
        manager->addFile(files[0], QStringLiteral("video"));
        manager->showFiles(view.get(), QStringLiteral("video"));
        QCOMPARE(rowPaths().count(files[0]), 2);
        BoxSeen seen;
        answerNextBox(Answer::Delete, &seen);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, SCFileManager::deleteIconRect(rowRect(4)).center());
        QVERIFY(seen.shown);
        QCOMPARE(rowPaths(), (QStringList{files[0], files[3], files[2], files[1]}));
        QCOMPARE(storedPaths(), (QStringList{files[3], files[2], files[1], files[0]}));
    }
};

NORVEL_TEST_MAIN(TestFileItemDelegate, QApplication)
#include "tst_fileitemdelegate.moc"
