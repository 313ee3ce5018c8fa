#include "app/settings.h"
#include "mainwindow/scmainwindow.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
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

    void cleanup() { window.reset(); }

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
