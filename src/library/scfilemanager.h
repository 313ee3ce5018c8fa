#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <functional>

class QListView;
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
    class FileItemDelegate : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;

        void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
        QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
        bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                       const QModelIndex &index) override;
    };

    // The model role that holds an entry's path.
    static constexpr int PathRole = Qt::UserRole + 1;
    static constexpr int RowHeight = 32;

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
    static QRect folderIconRect(const QRect &row);
    static QRect deleteIconRect(const QRect &row);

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
    // Writes the library file atomically, first keeping a damaged original aside.
    bool writeDataFile(const QByteArray &json);
    bool keepDamagedFileAside(const QString &path, bool copy);

    QList<FileRecord> records;
    QPointer<QListView> listView;
    QStandardItemModel *model = nullptr;
    FileItemDelegate *delegate = nullptr;
    // Set when the file read at start was not a clean library; its content is
    // copied aside before the first write replaces it.
    bool keepAsideBeforeWrite = false;
    std::function<QStringList()> saveFolders;
    QString m_keptAside;
};
