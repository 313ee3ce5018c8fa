// What the file list does beyond the mouse on its icons: search, order, the
// keyboard, the context menu, renaming, copying and dragging files out.
#include "scfilemanager.h"

#include "library/filepreviews.h"
#include "platform/showinfolder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QUrl>

#include <algorithm>

namespace {

// Names no file may have here or on the reference platform.
bool isValidFileName(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 255)
        return false;
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')) || name.startsWith(QLatin1Char(' ')))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.unicode() < 0x20 || forbidden.contains(c); });
}

QString durationText(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(two(seconds % 60));
    return QStringLiteral("%1:%2:%3").arg(seconds / 3600).arg(two(seconds / 60 % 60), two(seconds % 60));
}

} // namespace

QString SCFileManager::detailsText(const QDateTime &date, qint64 size, qint64 durationMs)
{
    const QLocale locale;
    QStringList parts;
    if (date.isValid())
        parts << locale.toString(date, QLocale::ShortFormat);
    if (size >= 0)
        parts << locale.formattedDataSize(size, 1, QLocale::DataSizeTraditionalFormat);
    if (durationMs >= 0)
        parts << durationText(durationMs);
    return parts.join(QStringLiteral("  \u00B7  "));
}

void SCFileManager::setNameFilter(const QString &text)
{
    proxy->setFilterFixedString(text);
}

QString SCFileManager::nameFilter() const
{
    return proxy->filterRegularExpression().pattern();
}

void SCFileManager::setSortKey(SortKey key)
{
    m_sortKey = key;
    sortReversed = false;
    applySort();
}

void SCFileManager::applySort()
{
    switch (m_sortKey) {
    case SortKey::Date:
        proxy->sort(-1); // the library's own order, which Reverse turns round for good
        break;
    case SortKey::Name:
        proxy->setSortRole(Qt::DisplayRole);
        proxy->sort(0, sortReversed ? Qt::DescendingOrder : Qt::AscendingOrder);
        break;
    case SortKey::Size:
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem *item = model->item(row);
            if (!item->data(SizeRole).isValid())
                item->setData(QFileInfo(item->data(PathRole).toString()).size(), SizeRole);
        }
        proxy->setSortRole(SizeRole);
        proxy->sort(0, sortReversed ? Qt::AscendingOrder : Qt::DescendingOrder); // largest first
        break;
    }
}

void SCFileManager::openFile(const QString &path)
{
    if (confirmOpening(path) && !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qWarning() << "Could not open file:" << path;
}

QModelIndexList SCFileManager::rowsFor(const QModelIndex &index) const
{
    if (!listView || !listView->selectionModel())
        return {index};
    const QModelIndexList selected = listView->selectionModel()->selectedRows();
    return selected.contains(index) ? selected : QModelIndexList{index};
}

QStringList SCFileManager::pathsOf(const QModelIndexList &rows) const
{
    QStringList paths;
    for (const QModelIndex &index : rows) {
        const QString path = index.data(PathRole).toString();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

void SCFileManager::deleteRows(const QModelIndexList &rows)
{
    if (!listView || rows.isEmpty())
        return;
    if (rows.size() > 1) {
        deleteSelectedFiles(listView);
        return;
    }
    // One row: the same question as its delete icon asks.
    const QPersistentModelIndex index = rows.first();
    const QString path = index.data(PathRole).toString();
    if (path.isEmpty())
        return;
    if (deleteAfterAsking({path}, QStringLiteral("Delete"), QStringLiteral("Do you want to delete this file?"),
                          QStringLiteral("Delete file from disk as well."), QStringLiteral("Delete"))
        && index.isValid())
        proxy->removeRow(index.row());
}

bool SCFileManager::handleKey(QKeyEvent *event)
{
    const QModelIndex current = listView->currentIndex();
    if (event->matches(QKeySequence::Copy)) {
        copyFiles(pathsOf(listView->selectionModel()->selectedRows()));
        return true;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid())
            openFile(current.data(PathRole).toString());
        return true;
    case Qt::Key_Delete:
        deleteRows(listView->selectionModel()->selectedRows());
        return true;
    case Qt::Key_F2:
        if (current.isValid())
            startRename(current);
        return true;
    default:
        return false;
    }
}

void SCFileManager::startRename(const QModelIndex &index)
{
    if (!listView || !index.isValid())
        return;
    listView->setCurrentIndex(index);
    listView->edit(index);
    // The view selects the editor's whole text when it opens it; the name without
    // its extension is what one types over.
    if (auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget())) {
        const QString name = editor->text();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        editor->setSelection(0, dot > 0 ? int(dot) : int(name.size()));
    }
}

void SCFileManager::renameFromEditor(const QString &path, const QString &newName)
{
    QString why;
    if (renameFile(path, newName, &why))
        return;
    qWarning() << "Rename refused:" << path << "to" << newName << "-" << why;
    QMessageBox box(QMessageBox::Warning, tr("Rename"), why, QMessageBox::Ok);
    box.setStyleSheet(SCFileManager::messageBoxStyleSheet());
    box.exec();
}

bool SCFileManager::renameFile(const QString &path, const QString &newName, QString *why)
{
    const QFileInfo old(path);
    const QString typed = newName.trimmed();
    if (typed == old.fileName())
        return true;
    // The extension stays: it says what the file is to the programs that open it.
    const QString suffix = old.suffix();
    QString name = typed;
    if (!suffix.isEmpty() && !name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        name += QLatin1Char('.') + suffix;
    if (!isValidFileName(typed) || !isValidFileName(name) || name.size() == suffix.size() + 1) {
        *why = tr("%1 cannot be a file name. A name may not be empty, begin or end with a space, end with a dot, or "
                  "hold a slash, backslash, colon, star, question mark, quotation mark, angle bracket or bar.")
                   .arg(typed);
        return false;
    }
    if (!old.exists()) {
        *why = tr("The file is no longer there: %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QString target = old.dir().filePath(name);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        *why = tr("There is already a file named %1 in this folder. Choose another name.").arg(name);
        return false;
    }
    QFile file(path);
    if (!file.rename(target)) {
        *why = tr("The file could not be renamed: %1").arg(file.errorString());
        return false;
    }
    const QList<FileRecord> before = records;
    for (FileRecord &record : records) {
        if (record.filepath == path)
            record.filepath = target;
    }
    // The entry must follow the file, or the next start drops it as gone.
    if (!saveFileData()) {
        records = before;
        if (!QFile::rename(target, path))
            qWarning() << "Could not give the file its old name back:" << target;
        *why = tr("The library could not be saved, so the file keeps its name.");
        return false;
    }
    previews->renamed(path, target);
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *item = model->item(row);
        if (item->data(PathRole).toString() == path) {
            item->setData(target, PathRole);
            item->setText(name);
        }
    }
    return true;
}

QMimeData *SCFileManager::fileMimeData(const QStringList &paths)
{
    QList<QUrl> urls;
    QStringList native;
    QByteArray gnome = "copy";
    for (const QString &path : paths) {
        const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        urls.append(url);
        native.append(QDir::toNativeSeparators(path));
        gnome += '\n' + url.toEncoded();
    }
    auto *data = new QMimeData;
    data->setUrls(urls);
    // GNOME's and its followers' file managers paste files from this form; chat
    // programs take text/uri-list, and text fields get the paths.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    data->setText(native.join(QLatin1Char('\n')));
    return data;
}

void SCFileManager::copyFiles(const QStringList &paths)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (paths.isEmpty())
        return;
    if (!clipboard) {
        qWarning() << "No clipboard to copy the files to";
        return;
    }
    clipboard->setMimeData(fileMimeData(paths)); // the clipboard owns it
}

void SCFileManager::fillContextMenu(QMenu *menu, const QModelIndex &index)
{
    const QPersistentModelIndex row = index;
    const QString path = index.data(PathRole).toString();
    const QModelIndexList rows = rowsFor(index);
    const QStringList paths = pathsOf(rows);
    auto add = [menu](const QString &name, const QString &text, auto slot) {
        QAction *action = menu->addAction(text);
        action->setObjectName(name);
        QObject::connect(action, &QAction::triggered, menu, slot);
        return action;
    };
    add(QStringLiteral("openAction"), tr("Open"), [this, path] { openFile(path); })->setEnabled(!path.isEmpty());
    add(QStringLiteral("showInFolderAction"), tr("Show in folder"), [path] {
        if (!platform::showInFolder(path))
            qWarning() << "Could not show the file in its folder:" << path;
    })->setEnabled(!path.isEmpty());
    menu->addSeparator();
    add(QStringLiteral("copyAction"), tr("Copy"), [this, paths] { copyFiles(paths); })->setEnabled(!paths.isEmpty());
    add(QStringLiteral("renameAction"), tr("Rename"), [this, row] { startRename(row); })
        ->setEnabled(rows.size() == 1 && !path.isEmpty());
    menu->addSeparator();
    QList<QPersistentModelIndex> kept(rows.cbegin(), rows.cend());
    add(QStringLiteral("deleteAction"), tr("Delete"), [this, kept] {
        QModelIndexList valid;
        for (const QPersistentModelIndex &keptRow : kept)
            if (keptRow.isValid())
                valid.append(keptRow);
        deleteRows(valid);
    });
}

void SCFileManager::showContextMenu(const QPoint &viewportPos, const QPoint &globalPos)
{
    QModelIndex index = listView->indexAt(viewportPos);
    QPoint where = globalPos;
    if (!index.isValid() && listView->currentIndex().isValid()) {
        // The menu key: the menu belongs to the current row.
        index = listView->currentIndex();
        where = listView->viewport()->mapToGlobal(listView->visualRect(index).center());
    }
    if (!index.isValid())
        return;
    // A right click outside the selection makes that row the selection, as file managers do.
    if (!listView->selectionModel()->isSelected(index))
        listView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    QMenu menu(listView);
    menu.setObjectName(QStringLiteral("fileContextMenu"));
    fillContextMenu(&menu, index);
    menu.exec(where);
}

void SCFileManager::onPreviewReady(const QString &path)
{
    if (!listView)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->data(PathRole).toString() == path)
            listView->update(proxy->mapFromSource(model->index(row, 0)));
    }
}
