// Times the library with N entries whose files all exist: loading file_data.json
// (parse plus one existence check per entry), the memory that adds, showFiles
// into a list view, painting its visible rows, and one addFile (a full save).
// Then the main window itself, against an empty library and one of 580 entries:
// from its construction to the Files page painted, and from a key typed into the
// search to the list painted again.
//
//   bench_library FOLDER N RUNS   (FOLDER gets N empty media files and the library file)

#include "app/settings.h"
#include "library/scfilemanager.h"
#include "mainwindow/scmainwindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWindow>
#include <QPixmap>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double ms(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

bool writeLibrary(const QString &dataFile, const QJsonArray &entries)
{
    QFile file(dataFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented)) > 0;
}

struct PageTimes
{
    QList<double> shown, keystroke;
};

// The main window on a library of the given entries: construction to the Files
// page painted on screen, then each key of a search typed into it to the list
// painted again (every key narrows the list).
bool timeFilesPage(const QString &dataFile, const QJsonArray &entries, int runs, PageTimes *times)
{
    const QString typed = QStringLiteral("09-0042");
    for (int run = 0; run < runs; ++run) {
        if (!writeLibrary(dataFile, entries))
            return false;
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<SCMainWindow>();
        window->show();
        auto *fileTab = window->findChild<QPushButton *>(QStringLiteral("fileTab"));
        auto *list = window->findChild<QListView *>(QStringLiteral("fileListView"));
        auto *search = window->findChild<QLineEdit *>(QStringLiteral("fileSearchLineEdit"));
        if (!fileTab || !list)
            return false;
        fileTab->click();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window->repaint(); // the whole window, the Files page on it, painted now
        times->shown.append(ms(timer));

        if (!search) // a build without the search: the start alone
            continue;
        search->setFocus();
        for (const QChar c : typed) {
            timer.restart();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(search, &press);
            list->viewport()->repaint();
            times->keystroke.append(ms(timer));
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zantaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Norvel"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_library FOLDER N RUNS\n");
        return 2;
    }
    const QString folder = args[1];
    const int count = args[2].toInt();
    const int runs = std::max(1, args[3].toInt());

    // The library as the program would have written it, newest first.
    QDir().mkpath(folder);
    QJsonArray entries;
    const char *types[] = {"video", "audio", "screenshot"};
    const char *suffixes[] = {"mp4", "mp3", "png"};
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/Recording_2025_03_14_09-%2.%3").arg(folder).arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(suffixes[i % 3]));
        QFile file(path);
        if (!file.exists() && !file.open(QIODevice::WriteOnly))
            return 1;
        QJsonObject properties{{"type", QLatin1String(types[i % 3])}, {"dateAdded", "2025-03-14T09:26:53"}};
        entries.append(QJsonObject{{"filepath", path}, {"properties", properties}});
    }
    SCFileManager probe; // creates the data folder, loads nothing yet
    const QString dataFile = probe.dataFilePath();
    {
        QFile file(dataFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented));
    }
    const qint64 fileBytes = QFileInfo(dataFile).size();

    QList<double> load, showAll, showVideo, firstPaint, add;
    long memory = 0;
    for (int run = 0; run < runs; ++run) {
        const long before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        auto *manager = new SCFileManager;
        load.append(ms(timer));
        if (run == 0) // later runs reuse memory the allocator kept
            memory = residentKiB() - before;
        if (manager->fileRecords().size() != count) {
            std::fprintf(stderr, "loaded %lld of %d entries\n", static_cast<long long>(manager->fileRecords().size()), count);
            return 1;
        }

        // Shown, as the Files page is when a tab is clicked; the view's layout of
        // the rows (normally run from the event loop right after) is counted too.
        QListView view;
        view.resize(650, 240);
        view.show();
        QCoreApplication::processEvents();
        timer.restart();
        manager->showFiles(&view, QString());
        view.doItemsLayout();
        showAll.append(ms(timer));
        timer.restart();
        manager->showFiles(&view, QStringLiteral("video"));
        view.doItemsLayout();
        showVideo.append(ms(timer));
        timer.restart();
        const QPixmap rows = view.viewport()->grab();
        firstPaint.append(ms(timer));

        timer.restart();
        manager->addFile(folder + QStringLiteral("/Recording_2025_03_14_09-00000.mp4"), QStringLiteral("video"));
        add.append(ms(timer));
        manager->reverseFileOrder(); // keep the bench's own entry from piling up
        delete manager;
        QFile::remove(dataFile);
        QFile file(dataFile);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QJsonDocument(entries).toJson(QJsonDocument::Indented));
    }

    // The main window: an empty library, the 580 entries of the report, and N.
    {
        auto store = settings::openSettings();
        store->setValue(settings::key::firstRun, false);
    }
    QList<int> sizes{0, 580, 1000};
    sizes.removeIf([count](int n) { return n > count; });
    if (count > 1000)
        sizes.append(count);
    QList<PageTimes> pages;
    for (int n : sizes) {
        PageTimes times;
        QJsonArray first;
        for (int i = 0; i < n; ++i)
            first.append(entries.at(i));
        if (!timeFilesPage(dataFile, first, runs, &times)) {
            std::fprintf(stderr, "the main window could not be timed\n");
            return 1;
        }
        pages.append(times);
    }

    QTextStream out(stdout);
    out << "main window, median of " << runs << " starts (keystrokes: " << runs * 7 << "):\n";
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const double shown = median(pages[i].shown), key = median(pages[i].keystroke);
        out << "  " << sizes[i] << " entries: start to Files page shown " << Qt::fixed << qSetRealNumberPrecision(1)
            << shown << " ms (" << qSetRealNumberPrecision(2) << shown / median(pages[0].shown)
            << "x empty), search keystroke to list updated " << qSetRealNumberPrecision(2) << key << " ms ("
            << key / median(pages[0].keystroke) << "x empty)\n";
    }
    out << "library of " << count << " entries (" << fileBytes / 1024 << " KiB file), median of " << runs << " runs:\n"
        << "  load (constructor: read, parse, check each file): " << Qt::fixed << qSetRealNumberPrecision(1) << median(load) << " ms\n"
        << "  resident memory added by the loaded library: " << memory / 1024.0 << " MiB\n"
        << "  showFiles and row layout, all " << count << " rows: " << median(showAll) << " ms\n"
        << "  showFiles and row layout, the " << (count + 2) / 3 << " video rows: " << median(showVideo) << " ms\n"
        << "  painting the visible rows (650 x 240): " << median(firstPaint) << " ms\n"
        << "  addFile (saves the whole library): " << median(add) << " ms\n";
    return 0;
}
