#include "scfilemanager.h"

#include <QCheckBox>
#include <QCollator>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QListView>
#include <QMessageBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

#include <algorithm>

#include "library/filepreviews.h"
#include "platform/files.h"
#include "platform/showinfolder.h"

namespace {

const QString kDataFileName = QStringLiteral("file_data.json");
// Far beyond any real library (an entry takes about 150 bytes).
constexpr qint64 kMaxDataFileSize = 32 * 1024 * 1024;
// The view remembers the type it shows, so a rebuild lists the same entries.
constexpr char kFilterProperty[] = "currentFilter";

QString dataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return folder;
}

// An element the program itself would have written: an object whose "filepath"
// is a string and whose "properties", if present, is an object.
bool isWellFormedEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (!object.value(QStringLiteral("filepath")).isString())
        return false;
    return !object.contains(QStringLiteral("properties")) || object.value(QStringLiteral("properties")).isObject();
}

struct DeletionChoice
{
    bool confirmed = false;
    bool fromDisk = false;
};

// The paths go with the question: an entry may point anywhere, and the user
// must see which file would go with "from disk as well".
QString listOfPaths(const QStringList &paths)
{
    constexpr qsizetype kShown = 10;
    QStringList shown = paths.mid(0, kShown);
    if (paths.size() > kShown)
        shown << QStringLiteral("... (%1 more)").arg(paths.size() - kShown);
    return shown.join(QLatin1Char('\n'));
}

DeletionChoice askForDeletion(const QString &title, const QString &text, const QStringList &paths,
                              const QString &notes, bool canDeleteFromDisk, const QString &checkText,
                              const QString &deleteText)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(text);
    box.setInformativeText(notes.isEmpty() ? listOfPaths(paths) : listOfPaths(paths) + QStringLiteral("\n\n") + notes);
    box.setIcon(QMessageBox::Question);
    auto *fromDisk = new QCheckBox(checkText, &box);
    fromDisk->setEnabled(canDeleteFromDisk);
    box.setCheckBox(fromDisk);
    QPushButton *deleteButton = box.addButton(deleteText, QMessageBox::ActionRole);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setStyleSheet(SCFileManager::messageBoxStyleSheet());
    box.exec();
    DeletionChoice choice;
    choice.confirmed = box.clickedButton() == deleteButton;
    choice.fromDisk = canDeleteFromDisk && fromDisk->isChecked();
    return choice;
}

// The rows as the view gets them: filtered by name, in the chosen order, and
// dragged out to other programs as files.
class FileListProxy : public QSortFilterProxyModel
{
public:
    explicit FileListProxy(QObject *parent) : QSortFilterProxyModel(parent)
    {
        // Names as people sort them: any letter case, "take 9" before "take 10".
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
    }

    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        if (sortRole() == Qt::DisplayRole)
            return collator.compare(left.data().toString(), right.data().toString()) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    }

    QStringList mimeTypes() const override { return {QStringLiteral("text/uri-list")}; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QStringList paths;
        for (const QModelIndex &index : indexes) {
            const QString path = index.data(SCFileManager::PathRole).toString();
            if (!path.isEmpty())
                paths.append(path);
        }
        return paths.isEmpty() ? nullptr : SCFileManager::fileMimeData(paths);
    }

private:
    QCollator collator;
};

} // namespace

QString SCFileManager::messageBoxStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/message-box.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    return stream.readAll();
}

SCFileManager::SCFileManager(QObject *parent)
    : QObject(parent), model(new QStandardItemModel(this)), proxy(new FileListProxy(this)),
      previews(new FilePreviews(this)), delegate(new FileItemDelegate(this, previews))
{
    proxy->setSourceModel(model);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(previews, &FilePreviews::ready, this, &SCFileManager::onPreviewReady);
    loadFileData();
}

SCFileManager::~SCFileManager()
{
    saveFileData();
}

QString SCFileManager::dataFilePath() const
{
    return QDir(dataFolder()).filePath(kDataFileName);
}

bool SCFileManager::loadFileData()
{
    const QString path = dataFilePath();
    const QFileInfo info(path);
    // Only a regular file of a sane size is read: a FIFO would block the start
    // for ever, a link to a device would never end. Such a thing is moved aside.
    if ((info.exists() || info.isSymLink()) && (!info.isFile() || info.size() > kMaxDataFileSize)) {
        qWarning() << "Library file is not a regular file of at most" << kMaxDataFileSize << "bytes:" << path;
        keepDamagedFileAside(path, false);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Could not open file for reading:" << path;
        // A file that exists but cannot be read must not be replaced unseen by the next save.
        if (file.exists())
            keepAsideBeforeWrite = true;
        return false;
    }
    const QByteArray content = file.read(kMaxDataFileSize);
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    const bool blank = content.trimmed().isEmpty();
    bool damaged = false;
    if (parseError.error != QJsonParseError::NoError) {
        if (!blank) {
            qWarning() << "Library file is not valid JSON:" << parseError.errorString() << "at byte"
                       << parseError.offset << "-" << path;
            damaged = true;
        }
    } else if (!document.isArray()) {
        qWarning() << "Library file does not hold a JSON array:" << path;
        damaged = true;
    }

    const QJsonArray entries = document.array();
    records.clear();
    records.reserve(entries.size());
    QJsonArray kept;
    bool missingFile = false;
    int malformed = 0;
    for (const QJsonValue &value : entries) {
        if (!isWellFormedEntry(value))
            ++malformed;
        const QJsonObject object = value.toObject();
        const QString filepath = object.value(QStringLiteral("filepath")).toString();
        // A file that is gone is dropped, but not the entries of a folder that is
        // missing as a whole (a drive not mounted yet): they show again with it.
        if (!QDir::isAbsolutePath(filepath)
            || (!QFileInfo::exists(filepath) && QFileInfo::exists(QFileInfo(filepath).absolutePath()))) {
            missingFile = true;
            continue;
        }
        records.append(FileRecord{filepath, object.value(QStringLiteral("properties")).toObject().toVariantMap()});
        kept.append(value);
    }
    if (malformed > 0) {
        qWarning() << "Library file holds" << malformed << "entries of the wrong kind:" << path;
        damaged = true;
    }
    // The damaged original is copied aside now, so the user can be told where it is.
    if (damaged && !keepDamagedFileAside(path, true))
        keepAsideBeforeWrite = true;

    if (!missingFile)
        return true;
    if (!writeDataFile(QJsonDocument(kept).toJson(QJsonDocument::Indented))) {
        qDebug() << "Could not open file for writing:" << path;
        return false;
    }
    return true;
}

bool SCFileManager::saveFileData()
{
    QJsonArray entries;
    for (const FileRecord &record : std::as_const(records)) {
        QJsonObject object;
        object.insert(QStringLiteral("filepath"), record.filepath);
        object.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(record.properties));
        entries.append(object);
    }
    return writeDataFile(QJsonDocument(entries).toJson(QJsonDocument::Indented));
}

bool SCFileManager::canSave(QString *why) const
{
    // The same write as a save, stopped before it replaces anything.
    const QString path = dataFilePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString error = file.errorString();
        *why = error.contains(path) ? QDir::toNativeSeparators(error)
                                    : QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
        return false;
    }
    file.cancelWriting();
    return true;
}

bool SCFileManager::writeDataFile(const QByteArray &json)
{
    const QString path = dataFilePath();
    if (keepAsideBeforeWrite) {
        if (!keepDamagedFileAside(path, true))
            return false;
        keepAsideBeforeWrite = false;
    }
    // Written to a temporary file and renamed over the old one: a crash or a full
    // disk leaves the previous library whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Could not write library file:" << path << file.errorString();
        return false;
    }
    if (file.write(json) != json.size() || !file.commit()) {
        qWarning() << "Could not write library file:" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool SCFileManager::keepDamagedFileAside(const QString &path, bool copy)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString stem = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // Copy first, so the library file stays in place until the new one replaces it;
    // a file that cannot be read (or must not be: not a regular file) is moved.
    if ((copy && info.isFile() && QFile::copy(path, aside)) || QFile::rename(path, aside)) {
        qWarning() << "Kept the damaged library file as" << aside;
        m_keptAside = aside;
        return true;
    }
    qWarning() << "Could not keep the damaged library file aside; it is left unchanged:" << path;
    return false;
}

void SCFileManager::addFile(const QString &filePath, const QString &type)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("type"), type);
    properties.insert(QStringLiteral("dateAdded"), QDateTime::currentDateTime().toString(Qt::ISODate));
    records.prepend(FileRecord{filePath, properties});
    saveFileData();
}

bool SCFileManager::isOwnFile(const QString &path, const QStringList &saveFolders)
{
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("flv"),
                                        QStringLiteral("gif"), QStringLiteral("mp3"), QStringLiteral("aac"),
                                        QStringLiteral("flac"), QStringLiteral("png"), QStringLiteral("jpg")};
    const QFileInfo file(path);
    if (!file.isFile() || !extensions.contains(file.suffix().toLower()))
        return false;
    // The real place, links resolved: a link in a save folder may lead anywhere.
    const QString real = file.canonicalFilePath();
    return std::any_of(saveFolders.cbegin(), saveFolders.cend(), [&](const QString &folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return !canonical.isEmpty() && QFileInfo(real).absolutePath() == canonical;
    });
}

bool SCFileManager::confirmOpening(const QString &path)
{
    if (isOwnFile(path, saveFolders ? saveFolders() : QStringList()))
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Open"),
                    QStringLiteral("This entry is not a recording or screenshot that Norvel saved in its folders. "
                                   "Open it anyway?"),
                    QMessageBox::Open | QMessageBox::Cancel);
    box.setInformativeText(path);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setStyleSheet(SCFileManager::messageBoxStyleSheet());
    return box.exec() == QMessageBox::Open;
}

bool SCFileManager::contains(const QString &filePath) const
{
    return std::any_of(records.cbegin(), records.cend(), [&](const FileRecord &r) { return r.filepath == filePath; });
}

void SCFileManager::forgetFile(const QString &filePath)
{
    if (!contains(filePath))
        return;
    deleteEntry(filePath);
    saveFileData();
    if (listView)
        showFiles(listView, listView->property(kFilterProperty).toString());
}

QList<FileRecord> SCFileManager::filesOfType(const QString &type) const
{
    QList<FileRecord> result;
    for (const FileRecord &record : records) {
        if (record.properties.value(QStringLiteral("type")).toString() == type)
            result.append(record);
    }
    return result;
}

void SCFileManager::showFiles(QListView *view, const QString &filter)
{
    if (!view)
        return;
    listView = view;
    model->clear();
    previews->refresh();
    QList<FileRecord> shown = filter.isEmpty() ? records : filesOfType(filter);
    // Entries of a folder that is not there (yet) wait hidden until it comes back.
    shown.removeIf([](const FileRecord &r) { return !QFileInfo::exists(QFileInfo(r.filepath).absolutePath()); });

    view->setModel(proxy);
    view->setItemDelegate(delegate);
    view->setAttribute(Qt::WA_MouseTracking);
    // The list takes the keyboard: arrows, Home/End, Ctrl+A, Enter, Delete, F2.
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->viewport()->installEventFilter(this);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    view->setUniformItemSizes(true); // every row is as high: no measuring of 1,000 rows

    view->setProperty(kFilterProperty, filter);

    // One insertion for the whole list rather than one per row.
    QList<QStandardItem *> items;
    items.reserve(shown.size());
    for (const FileRecord &record : shown) {
        // No look at the disk here: the size and a missing date are read when a row
        // is painted, or for all rows when the list is sorted by size.
        auto *item = new QStandardItem(QFileInfo(record.filepath).fileName());
        item->setData(record.filepath, PathRole);
        item->setData(record.properties.value(QStringLiteral("type")).toString(), TypeRole);
        const QDateTime date =
            QDateTime::fromString(record.properties.value(QStringLiteral("dateAdded")).toString(), Qt::ISODate);
        if (date.isValid())
            item->setData(date, DateRole);
        item->setDropEnabled(false);
        items.append(item);
    }
    model->invisibleRootItem()->appendRows(items);
    if (m_sortKey == SortKey::Size)
        applySort();

    view->removeEventFilter(this);
    view->installEventFilter(this);
}

void SCFileManager::reverseFileOrder()
{
    // Sorted by name or size, the button turns that order round (for this run only).
    if (m_sortKey != SortKey::Date) {
        sortReversed = !sortReversed;
        applySort();
        return;
    }
    if (!listView || records.isEmpty())
        return;
    std::reverse(records.begin(), records.end());
    showFiles(listView, listView->property(kFilterProperty).toString());
    saveFileData();
}

void SCFileManager::selectFile(int row)
{
    if (!listView || row < 0 || row >= records.size())
        return;
    QModelIndex index = proxy->mapFromSource(model->index(row, 0));
    if (!index.isValid() && model->index(row, 0).isValid() && !nameFilter().isEmpty()) {
        // The search hides the row that is to be shown (a new recording): the search goes.
        setNameFilter(QString());
        Q_EMIT nameFilterCleared();
        index = proxy->mapFromSource(model->index(row, 0));
    }
    if (!index.isValid())
        return;
    listView->clearSelection();
    listView->setCurrentIndex(index);
    listView->selectionModel()->select(index, QItemSelectionModel::Select);
    listView->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void SCFileManager::deleteEntry(const QString &path)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records.at(i).filepath == path) {
            records.removeAt(i);
            return;
        }
    }
}

SCFileManager::DiskAction SCFileManager::diskActionFor(const QString &path) const
{
    // Only what the program saved in its folders is ever taken off the disk: an
    // entry may point anywhere (the library file is the user's to edit).
    if (!isOwnFile(path, saveFolders ? saveFolders() : QStringList()))
        return DiskAction::Keep;
    return platform::hasTrashFor(QFileInfo(path).canonicalFilePath()) ? DiskAction::Trash : DiskAction::Remove;
}

QString SCFileManager::deletionNotes(const QList<DiskAction> &actions) const
{
    const auto kept = actions.count(DiskAction::Keep);
    const auto removed = actions.count(DiskAction::Remove);
    QStringList notes;
    if (kept > 0) {
        notes << (actions.size() == 1 ? tr("This file is not in Norvel's save folders: only the entry is removed and "
                                           "the file stays on disk.")
                                      : tr("%1 of these files are not in Norvel's save folders: only their entries are "
                                           "removed and the files stay on disk.").arg(kept));
    }
    if (removed > 0) {
        notes << (actions.size() == 1 ? tr("There is no Trash on this file's drive: deleting it from disk removes it "
                                           "for good.")
                                      : tr("%1 of these files are on a drive without a Trash: deleting them from disk "
                                           "removes them for good.").arg(removed));
    }
    return notes.join(QLatin1Char('\n'));
}

bool SCFileManager::removeFromDisk(const QString &path, DiskAction action)
{
    // The real file that was judged ours, not a link to it.
    const QString file = QFileInfo(path).canonicalFilePath();
    switch (action) {
    case DiskAction::Keep:
        qInfo() << "Kept on disk, not in the save folders:" << path;
        return true;
    case DiskAction::Trash:
        if (!file.isEmpty() && QFile::moveToTrash(file))
            return true;
        qWarning() << "Could not move file to the Trash:" << path;
        return false;
    case DiskAction::Remove:
        if (!file.isEmpty() && QFile::remove(file))
            return true;
        qWarning() << "Could not delete file from disk:" << path;
        return false;
    }
    return false;
}

bool SCFileManager::deleteAfterAsking(const QStringList &paths, const QString &title, const QString &text,
                                      const QString &checkText, const QString &deleteText)
{
    QList<DiskAction> shown;
    for (const QString &path : paths)
        shown.append(diskActionFor(path));
    const bool anyOnDisk = std::any_of(shown.cbegin(), shown.cend(), [](DiskAction a) { return a != DiskAction::Keep; });
    const DeletionChoice choice =
        askForDeletion(title, text, paths, deletionNotes(shown), anyOnDisk, checkText, deleteText);
    if (!choice.confirmed)
        return false;

    QStringList failed;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The box may have stood open for long: of what it said and what holds
        // now, the safer action is taken (never a deletion the user was not told of).
        const DiskAction action = std::min(shown.at(i), diskActionFor(paths.at(i)));
        if (choice.fromDisk && !removeFromDisk(paths.at(i), action))
            failed.append(paths.at(i));
        deleteEntry(paths.at(i));
    }
    saveFileData();
    if (!failed.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Delete"),
                        tr("These files could not be deleted from disk and are still there:"), QMessageBox::Ok);
        box.setInformativeText(listOfPaths(failed));
        box.setStyleSheet(SCFileManager::messageBoxStyleSheet());
        box.exec();
    }
    return true;
}

bool SCFileManager::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses matter here. The view's teardown sends other events (hide, child
    // removal) while it is no longer a list view, and then it must not be touched,
    // not even through the typed guard.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress
        && type != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    if (!listView || (watched != listView && watched != listView->viewport()))
        return QObject::eventFilter(watched, event);

    if (type == QEvent::KeyPress && watched == listView)
        return handleKey(static_cast<QKeyEvent *>(event)) || QObject::eventFilter(watched, event);
    if (type == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        // From the keyboard (the menu key) the menu is the current row's, wherever the pointer is.
        QPoint pos = watched == listView ? listView->viewport()->mapFrom(listView, menuEvent->pos())
                                         : menuEvent->pos();
        if (menuEvent->reason() == QContextMenuEvent::Keyboard)
            pos = QPoint(-1, -1);
        showContextMenu(pos, menuEvent->globalPos());
        return true;
    }

    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = listView->indexAt(mouse->position().toPoint());
        if (!index.isValid())
            return false;
        const QString path = index.data(PathRole).toString();
        if (!path.isEmpty())
            openFile(path);
        return QObject::eventFilter(watched, event);
    }

    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint pos = mouse->position().toPoint();
        const QPersistentModelIndex index = listView->indexAt(pos);
        if (!index.isValid())
            return false;
        const QRect row = listView->visualRect(index);
        const QString path = index.data(PathRole).toString();
        if (folderIconRect(row).contains(pos)) {
            if (!path.isEmpty())
                platform::showInFolder(path);
            return true;
        }
        if (deleteIconRect(row).contains(pos)) {
            if (path.isEmpty())
                return true;
            if (!deleteAfterAsking({path}, QStringLiteral("Delete"), QStringLiteral("Do you want to delete this file?"),
                                   QStringLiteral("Delete file from disk as well."), QStringLiteral("Delete")))
                return true;
            if (index.isValid())
                proxy->removeRow(index.row());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

    return QObject::eventFilter(watched, event);
}

void SCFileManager::deleteSelectedFiles(QListView *view)
{
    if (!view || !view->selectionModel() || !model)
        return;
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;

    QStringList paths;
    for (const QModelIndex &index : selected) {
        const QString path = index.data(PathRole).toString();
        if (!path.isEmpty())
            paths.append(path);
    }
    if (!deleteAfterAsking(paths, tr("Delete"), tr("Do you want to delete %1 files?").arg(selected.size()),
                           tr("Delete files from disk as well."), tr("Delete")))
        return;
    showFiles(view, view->property(kFilterProperty).toString());
}

QRect SCFileManager::textRect(const QRect &row)
{
    QRect rect(row.left() + 8, row.top(), 0, row.height());
    rect.setRight(row.right() - 48);
    return rect;
}

QRect SCFileManager::thumbnailRect(const QRect &row)
{
    return QRect(row.left() + 8, row.top() + 4, 40, row.height() - 8);
}

QRect SCFileManager::nameRect(const QRect &row, bool withPicture)
{
    QRect rect = textRect(row);
    if (withPicture)
        rect.setLeft(thumbnailRect(row).right() + 9);
    rect.setTop(row.top() + 2);
    rect.setHeight(16);
    return rect;
}

QRect SCFileManager::detailsRect(const QRect &row, bool withPicture)
{
    QRect rect = nameRect(row, withPicture);
    rect.moveTop(rect.bottom() + 1);
    rect.setHeight(row.bottom() - 1 - rect.top());
    return rect;
}

namespace {

// An icon's square at the row's right end: its left edge offset from the row's
// right edge, inset from top and bottom, the width set last.
QRect iconRect(const QRect &row, int fromRight, int inset, int width)
{
    QRect rect;
    rect.setLeft(row.right() - fromRight);
    rect.setTop(row.top() + inset);
    rect.setBottom(row.bottom() - inset);
    rect.setWidth(width);
    return rect;
}

} // namespace

QRect SCFileManager::folderIconRect(const QRect &row)
{
    return iconRect(row, 46, 7, 18);
}

QRect SCFileManager::deleteIconRect(const QRect &row)
{
    return iconRect(row, 20, 8, 16);
}
