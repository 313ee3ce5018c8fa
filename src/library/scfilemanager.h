#pragma once

#include <QDateTime>
#include <QList>
#include <QModelIndexList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <functional>

class FilePreviews;
class QKeyEvent;
class QListView;
class QMenu;
class QMimeData;
class QSortFilterProxyModel;
class QStandardItemModel;

// One library entry: the file's path exactly as the adding caller gave it, and
// its properties ("type", "dateAdded" and any key a stored file brought along).
struct FileRecord
{
    QString filepath;
    QVariantMap properties;
};

// The library of produced recordings and screenshots: an ordered list (index 0
// is the top row) kept in "file_data.json" and shown one type at a time in a list view.
class SCFileManager : public QObject
{
    Q_OBJECT

public:
    // Paints one row of the file list: name, and on hover the folder and delete icons.
    // The name, under it the date, size and duration, and a small picture to its left.
    class FileItemDelegate : public QStyledItemDelegate
    {
    public:
        FileItemDelegate(SCFileManager *manager, FilePreviews *previews);

        void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
        bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                       const QModelIndex &index) override;
        // Renaming in place (F2, the menu's Rename).
        QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
        void setEditorData(QWidget *editor, const QModelIndex &index) const override;
        void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
        void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const override;

    private:
        SCFileManager *manager;
        FilePreviews *previews;
    };

    // The model roles of a row: the entry's path, its type, the date it was added
    // (absent for entries without one: the file's last change is shown), the file's
    // size in bytes (set once the list is sorted by size; else read when painted).
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int TypeRole = Qt::UserRole + 2;
    static constexpr int DateRole = Qt::UserRole + 3;
    static constexpr int SizeRole = Qt::UserRole + 4;
    static constexpr int RowHeight = 32;

    // The list's order: the library's own (newest first unless reversed), by name or by size.
    enum class SortKey { Date, Name, Size };

    explicit SCFileManager(QObject *parent = nullptr);
    ~SCFileManager() override;

    // Puts a new entry on top and saves.
    void addFile(const QString &filePath, const QString &type);
    bool contains(const QString &filePath) const;
    // Whether the library file can be written now; else why not, for the user.
    bool canSave(QString *why) const;
    // Takes the entry of a file that turned out unusable out of the library
    // (the file itself stays) and saves.
    void forgetFile(const QString &filePath);
    // Lists the entries of one type (all of them for an empty filter) in the view.
    void showFiles(QListView *view, const QString &filter);
    // Asks, then removes the view's selected entries (and their files, if chosen).
    void deleteSelectedFiles(QListView *view);
    // Reverses the whole library, every type at once, and saves.
    void reverseFileOrder();
    void selectFile(int row);

    // Shows only the rows whose name holds the text (any letter case).
    void setNameFilter(const QString &text);
    QString nameFilter() const;
    void setSortKey(SortKey key);
    SortKey sortKey() const { return m_sortKey; }

    // Renames the entry's file in its folder and the entry with it; the extension
    // stays. False with the reason for the user when refused (bad name, a file of
    // that name already there, the rename failing): then nothing has changed.
    bool renameFile(const QString &path, const QString &newName, QString *why);
    // The files as file managers and chat programs take them from the clipboard
    // or a drop: text/uri-list, x-special/gnome-copied-files and the paths as text.
    static QMimeData *fileMimeData(const QStringList &paths);
    void copyFiles(const QStringList &paths);
    // The editor's answer: renames, or says why not.
    void renameFromEditor(const QString &path, const QString &newName);
    // Fills the row's context menu; the actions' object names say what they do.
    void fillContextMenu(QMenu *menu, const QModelIndex &index);
    FilePreviews *filePreviews() const { return previews; }
    // The line under the name: date, size and, where known, duration.
    static QString detailsText(const QDateTime &date, qint64 size, qint64 durationMs);
    // The style of the library's message boxes (empty when it cannot be read).
    static QString messageBoxStyleSheet();
    QList<FileRecord> filesOfType(const QString &type) const;
    const QList<FileRecord> &fileRecords() const { return records; }

    // Where the program saves recordings and screenshots now; a double click
    // opens a file elsewhere (or of another kind) only after asking.
    void setSaveFolders(std::function<QStringList()> folders) { saveFolders = std::move(folders); }
    static bool isOwnFile(const QString &path, const QStringList &saveFolders);

    // Where a damaged library file was kept at this start; empty when none was.
    QString damagedFileKeptAside() const { return m_keptAside; }

    QString dataFilePath() const;
    bool loadFileData();
    bool saveFileData();

    // Row geometry, shared by painting and hit tests; row is the row's rectangle.
    static QRect textRect(const QRect &row);
    // Inside the text area: the picture at its left (not for sound files), the
    // name above and the details below, both right of the picture.
    static QRect thumbnailRect(const QRect &row);
    static QRect nameRect(const QRect &row, bool withPicture);
    static QRect detailsRect(const QRect &row, bool withPicture);
    static QRect folderIconRect(const QRect &row);
    static QRect deleteIconRect(const QRect &row);

Q_SIGNALS:
    // The name filter was cleared to show a row it hid (a new recording selected).
    void nameFilterCleared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What "from disk as well" does to an entry's file, from the safest on: a file
    // outside the save folders stays; ours goes to the Trash, or where its drive
    // has none, is deleted.
    enum class DiskAction { Keep, Trash, Remove };
    DiskAction diskActionFor(const QString &path) const;
    QString deletionNotes(const QList<DiskAction> &actions) const;
    // Asks (the notes say what happens on disk), then removes the entries and,
    // if chosen, the files; false when the user did not confirm.
    bool deleteAfterAsking(const QStringList &paths, const QString &title, const QString &text,
                           const QString &checkText, const QString &deleteText);
    bool removeFromDisk(const QString &path, DiskAction action);
    void deleteEntry(const QString &path);
    bool confirmSingleDeletion();
    bool confirmOpening(const QString &path);
    void openFile(const QString &path);
    // The rows an action works on: the selection when the row is in it, else the row.
    QModelIndexList rowsFor(const QModelIndex &index) const;
    QStringList pathsOf(const QModelIndexList &rows) const;
    void deleteRows(const QModelIndexList &rows);
    void startRename(const QModelIndex &index);
    bool handleKey(QKeyEvent *event);
    void showContextMenu(const QPoint &viewportPos, const QPoint &globalPos);
    void onPreviewReady(const QString &path);
    void applySort();
    // Writes the library file atomically, first keeping a damaged original aside.
    bool writeDataFile(const QByteArray &json);
    bool keepDamagedFileAside(const QString &path, bool copy);

    QList<FileRecord> records;
    QPointer<QListView> listView;
    QStandardItemModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    FilePreviews *previews = nullptr;
    FileItemDelegate *delegate = nullptr;
    SortKey m_sortKey = SortKey::Date;
    // The direction the Reverse button gives the name and size orders.
    bool sortReversed = false;
    // Set when the file read at start was not a clean library; its content is
    // copied aside before the first write replaces it.
    bool keepAsideBeforeWrite = false;
    std::function<QStringList()> saveFolders;
    QString m_keptAside;
};
