#include "app/settings.h"
#include "support/program.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

// The real program as a screen reader and a keyboard user meet it: the
// accessibility tree read over AT-SPI (tests/mainwindow/atspi_tree.py) and key
// presses sent with xdotool.
class TestAccessibility : public QObject
{
    Q_OBJECT

    struct Node
    {
        QString window;
        QString role;
        QString name;
        QStringList labelledBy;
        QStringList states;
        QPoint at;
        // What a screen reader says it is: Qt names a combo box by its value and
        // relates it to its label.
        QString said() const { return role == "combo box" && !labelledBy.isEmpty() ? labelledBy.first() : name; }
        bool has(const char *state) const { return states.contains(QLatin1String(state)); }
    };

    testenv::PrivateHome home;
    QString videos;
    std::unique_ptr<testenv::Program> norvel;

    QString atspi(const QStringList &arguments, bool *ok = nullptr)
    {
        QProcess reader;
        reader.start("/usr/bin/python3", QStringList{testenv::sourceDir() + "/tests/mainwindow/atspi_tree.py",
                                                     QString::number(norvel->process().processId())}
                                             + arguments);
        const bool finished = reader.waitForFinished(30000);
        if (ok)
            *ok = finished && reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
        if (!finished || reader.exitCode() != 0)
            qWarning().noquote() << "atspi_tree.py" << arguments << "failed:" << reader.readAllStandardError();
        return QString::fromUtf8(reader.readAllStandardOutput());
    }

    static Node node(const QJsonObject &o)
    {
        QStringList labels, states;
        for (const QJsonValue &v : o["labelledBy"].toArray())
            labels << v.toString();
        for (const QJsonValue &v : o["states"].toArray())
            states << v.toString();
        return {o["window"].toString(), o["role"].toString(), o["name"].toString(), labels, states,
                QPoint(o["x"].toInt(), o["y"].toInt())};
    }

    QList<Node> tree()
    {
        QList<Node> nodes;
        for (const QString &line : atspi({"tree"}).split('\n', Qt::SkipEmptyParts))
            nodes << node(QJsonDocument::fromJson(line.toUtf8()).object());
        return nodes;
    }

    // The controls of one window: what the keyboard can reach.
    QList<Node> controls(const QString &window)
    {
        QList<Node> found;
        for (const Node &n : tree()) {
            if (n.window == window && n.has("focusable"))
                found << n;
        }
        return found;
    }

    Node focused()
    {
        const QString line = atspi({"focus"}).trimmed();
        return node(QJsonDocument::fromJson(line.toUtf8()).object());
    }

    bool press(const QString &role, const QString &name)
    {
        bool ok = false;
        atspi({"press", role, name}, &ok);
        return ok;
    }

    static void key(const QString &keys)
    {
        testenv::run("xdotool", QStringList{"key", "--delay", "80"} + keys.split(' '));
        QTest::qWait(200);
    }

    // The names the Tab key goes through, once round, from the focused control on.
    QStringList tabCycle(int limit = 40)
    {
        QStringList names;
        const Node first = focused();
        names << first.said();
        for (int i = 0; i < limit; ++i) {
            key("Tab");
            const Node now = focused();
            if (now.at == first.at && now.said() == first.said())
                return names;
            names << now.said();
        }
        return names << "(no way round)";
    }

    // The cycle turned to start at `name`.
    static QStringList from(const QStringList &cycle, const QString &name)
    {
        const qsizetype at = cycle.indexOf(name);
        if (at < 0)
            return cycle;
        return cycle.mid(at) + cycle.mid(0, at);
    }

    bool windowShown(const QString &window)
    {
        for (const Node &n : tree()) {
            if (n.window == window)
                return true;
        }
        return false;
    }

    QString recordFormat()
    {
        return QSettings(home.settingsFile(), QSettings::IniFormat).value(settings::key::recordFormat).toString();
    }

    // How many of the program's windows show.
    qsizetype shownWindows()
    {
        return atspi({"tree"}).count("\"top\": true");
    }

    bool activateMainWindow()
    {
        const QString id = testenv::run("xdotool", {"search", "--onlyvisible", "--pid",
                                                    QString::number(norvel->process().processId()), "--name",
                                                    "^MainWindow$"})
                               .section('\n', 0, 0);
        if (id.isEmpty())
            return false;
        testenv::run("xdotool", {"windowactivate", id});
        return testenv::waitUntil([&] { return focused().window == "Norvel"; }, 3000);
    }

    static QString describe(const QList<QPair<QString, QString>> &rows)
    {
        QStringList lines;
        for (const auto &[role, name] : rows)
            lines << role + " \"" + name + "\"";
        return lines.join(", ");
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testenv::inSession())
            QSKIP("needs the private desktop session (scripts/test)");
        if (!QFile::exists("/usr/bin/python3") || testenv::run("/usr/bin/python3", {"-c", "import pyatspi; print(1)"}) != "1")
            QFAIL("needs python3-pyatspi (scripts/test installs it)");
        // Starts the accessibility bus, as a desktop with a screen reader has it.
        QVERIFY(!testenv::run("gdbus", {"call", "--session", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                                        "org.a11y.Bus.GetAddress"})
                     .isEmpty());
        videos = home.path() + "/home/Videos/Norvel";
        {
            QSettings store(home.settingsFile(), QSettings::IniFormat);
            store.setValue(settings::key::firstRun, false);
            store.setValue(settings::key::micSwitch, false);
            store.setValue(settings::key::recordFormat, "MP4");
            store.setValue(settings::key::recordSaveLocation, videos);
        }
        QProcessEnvironment env = home.environment();
        env.insert("QT_ACCESSIBILITY", "1");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        norvel = std::make_unique<testenv::Program>(env);
        QVERIFY2(norvel->waitForEngine(30000), qPrintable(norvel->output()));
        QVERIFY2(testenv::waitUntil([&] { return windowShown("Norvel"); }, 10000), "the main window is not on the bus");
    }

    // Every control of the three pages by name and kind, and the Tab key going
    // round them in the order of the page, and only them.
    void pages_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QList<QPair<QString, QString>>>("expected"); // role, what is said
        using Row = QList<QPair<QString, QString>>;
        const Row title{{"push button", "Settings"}, {"push button", "Menu"},      {"push button", "Minimize"},
                        {"push button", "Close"},    {"page tab", "Recording"},    {"page tab", "Screenshot"},
                        {"page tab", "Files"}};
        QTest::newRow("Recording") << "Recording"
                                   << title + Row{{"push button", "Screen"},
                                                  {"push button", "Full Screen"},
                                                  {"push button", "Select Region"},
                                                  {"push button", "Select Window"},
                                                  {"combo box", "Ratio"},
                                                  {"text", "Width"},
                                                  {"push button", "Keep Aspect Ratio"},
                                                  {"text", "Height"},
                                                  {"push button", "Desktop Audio"},
                                                  {"push button", "Microphone"},
                                                  {"push button", "Camera"},
                                                  {"push button", "Mouse Effects"},
                                                  {"text", "File Name"},
                                                  {"combo box", "Format"},
                                                  {"text", "File Location"},
                                                  {"push button", "Change"},
                                                  {"push button", "Open Folder"},
                                                  {"push button", "Start Recording"}};
        QTest::newRow("Screenshot") << "Screenshot"
                                    << title + Row{{"push button", "Full Screen"},  {"push button", "Select Region"},
                                                   {"push button", "Select Window"}, {"combo box", "Format"},
                                                   {"combo box", "Delay"},          {"check box", "Still Screen"},
                                                   {"text", "File Location"},
                                                   {"push button", "Change"},       {"push button", "Open Folder"}};
        QTest::newRow("Files") << "Files"
                               << title + Row{{"page tab", "Video"},
                                              {"page tab", "Audio"},
                                              {"page tab", "Screenshot"},
                                              {"text", "Search files by name"},
                                              {"combo box", "Date"}, // announced by its value: no label names it
                                              {"push button", "Reverse File Order"},
                                              {"push button", "Open Folder"}};
    }

    void pages()
    {
        QFETCH(QString, tab);
        using Row = QList<QPair<QString, QString>>;
        QFETCH(Row, expected);
        QVERIFY(press("page tab", tab));
        QTest::qWait(300);

        QList<Node> shown = controls("Norvel");
        // The file list takes the keyboard once it has keys of its own; then it comes last.
        for (const Node &n : shown) {
            if (n.role == "list")
                expected << qMakePair(n.role, n.name);
        }
        Row got;
        for (const Node &n : shown)
            got << qMakePair(n.role, n.said());
        QCOMPARE(describe(got), describe(expected));
        // Nor is any control of the program's other windows (the recording toolbar) nameless.
        for (const Node &n : tree())
            QVERIFY2(!n.has("focusable") || !n.said().isEmpty(), qPrintable(n.window + " " + n.role));

        // The switches tell whether they are on (the screen is, the microphone
        // is not); the chosen page's tab is the selected one.
        for (const Node &n : shown) {
            if (n.role == "page tab" && n.name == tab && n.at.x() < 100)
                QVERIFY2(n.has("selected"), qPrintable(n.name));
            if (n.name == "Screen")
                QVERIFY(n.has("checked") && n.has("pressed"));
            if (n.name == "Microphone")
                QVERIFY(!n.has("checked") && !n.has("pressed"));
        }

        QStringList order;
        for (const auto &[role, name] : expected)
            order << name;
        // Into the page from its tab.
        key("Tab");
        QCOMPARE(from(tabCycle(), "Settings").join(", "), order.join(", "));
    }

    // Space on a switch turns it over, as the mouse does.
    void switchesTakeSpace()
    {
        QVERIFY(press("page tab", "Recording"));
        QTest::qWait(300);
        const auto microphone = [&] {
            for (const Node &n : controls("Norvel")) {
                if (n.name == "Microphone")
                    return n;
            }
            return Node{};
        };
        QVERIFY(!microphone().has("checked"));
        for (int i = 0; i < 40 && focused().name != "Microphone"; ++i)
            key("Tab");
        QCOMPARE(focused().name, QString("Microphone"));
        key("space");
        QVERIFY(testenv::waitUntil([&] { return microphone().has("checked"); }, 3000));
        key("space");
        QVERIFY(testenv::waitUntil([&] { return !microphone().has("checked"); }, 3000));
    }

    // The settings, about and update windows: their controls named, the Tab
    // key round them, Escape closing as Cancel and Return pressing the default.
    void windows_data()
    {
        // What opens it: a button pressed over the bus, then keys (the main menu
        // is a popup, which Qt leaves out of the tree: its entries are reached with arrows).
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QList<QPair<QString, QString>>>("expected");
        QTest::addColumn<QStringList>("order");
        using Row = QList<QPair<QString, QString>>;
        QTest::newRow("settings") << QStringList{"push button", "Settings"} << "Settings"
                                  << Row{{"push button", "Close"},      {"page tab", "Recording"},
                                         {"page tab", "Screenshot"},    {"page tab", "Hotkeys"},
                                         {"page tab", "Mouse"},         {"combo box", "Format"},
                                         {"text", "File Location"},     {"push button", "Change"},
                                         {"push button", "Save"},       {"push button", "Cancel"}}
                                  // One stop for the page tabs, the chosen one; arrows go between them.
                                  << QStringList{"Close", "Recording", "Format", "File Location", "Change", "Save",
                                                 "Cancel"};
        QTest::newRow("about") << QStringList{"push button", "Menu", "Up Return"} << "About"
                               << Row{{"push button", "Close"}, {"label", "https://norvel.zantaro.com"}}
                               << QStringList{"Close", "https://norvel.zantaro.com"};
        // The test build asks a port where nothing answers: the failure page.
        QTest::newRow("update") << QStringList{"push button", "Menu", "Down Down Down Return"} << "Upgrade"
                                << Row{{"push button", "Close"}} << QStringList{"Close"};
    }

    void windows()
    {
        QFETCH(QStringList, open);
        QFETCH(QString, window);
        using Row = QList<QPair<QString, QString>>;
        QFETCH(Row, expected);
        QFETCH(QStringList, order);
        QVERIFY(activateMainWindow());
        const auto openIt = [&] {
            if (!press(open.at(0), open.at(1)))
                return false;
            QTest::qWait(400);
            if (open.size() > 2)
                key(open.at(2));
            return testenv::waitUntil([&] { return windowShown(window); }, 5000);
        };

        QVERIFY(openIt());
        Row got;
        for (const Node &n : controls(window))
            got << qMakePair(n.role, n.said());
        QCOMPARE(describe(got), describe(expected));
        QVERIFY(testenv::waitUntil([&] { return focused().window == window; }, 3000));
        QCOMPARE(from(tabCycle(), "Close").join(", "), order.join(", "));
        if (window == "Settings") {
            while (focused().said() != "Recording")
                key("Tab");
            key("Down");
            QCOMPARE(focused().said(), QString("Screenshot"));
            QVERIFY(focused().has("selected"));
            key("Up");
        }

        // Escape: closed, and in the settings a changed format is not kept.
        const QString format = recordFormat();
        if (window == "Settings") {
            while (focused().said() != "Format")
                key("Tab");
            key("Down");
        }
        key("Escape");
        QVERIFY(testenv::waitUntil([&] { return !windowShown(window); }, 5000));
        QCOMPARE(recordFormat(), format);

        // Return: the default button (Save in the settings; the only way out elsewhere).
        QVERIFY(openIt());
        QVERIFY(testenv::waitUntil([&] { return focused().window == window; }, 3000));
        // From a control that does not take Return itself (a link opens on it).
        const QString from = window == "Settings" ? "Format" : "Close";
        for (int i = 0; i < 20 && focused().said() != from; ++i)
            key("Tab");
        if (window == "Settings")
            key("Down");
        key("Return");
        QVERIFY(testenv::waitUntil([&] { return !windowShown(window); }, 5000));
        if (window == "Settings")
            QVERIFY2(recordFormat() != format, qPrintable(recordFormat()));
    }

    // The start control reached with Tab and pressed with Return starts a real
    // recording; the toggle command ends it and the file is there.
    void startControlByKeyboard()
    {
        {
            QSettings store(home.settingsFile(), QSettings::IniFormat);
            QVERIFY(store.value(settings::key::recordFormat).isValid());
        }
        QVERIFY(activateMainWindow());
        QVERIFY(press("page tab", "Recording"));
        QTest::qWait(300);
        for (int i = 0; i < 40 && focused().name != "Start Recording"; ++i)
            key("Tab");
        QCOMPARE(focused().name, QString("Start Recording"));
        key("Return");
        QVERIFY2(norvel->waitUntilSaid("Recording status: 0", 15000), qPrintable(norvel->output()));
        QTest::qWait(2000);
        testenv::Program toggle(norvel->process().processEnvironment(), {"--toggle-recording"});
        QVERIFY(toggle.process().waitForFinished(15000));
        QVERIFY2(testenv::waitUntil(
                     [&] { return norvel->output().count("Recording status: 2") >= 1; }, 30000),
                 qPrintable(norvel->output()));
        const QStringList files = QDir(videos).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QFileInfo(videos + "/" + files.first()).size() > 0);
    }

    // Space and Return press the capture tiles: what a click opens shows, and Escape closes it.
    void tilesTakeSpaceAndReturn_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("keys");
        QTest::newRow("Full Screen, Space") << "Full Screen" << "space";
        QTest::newRow("Select Region, Return") << "Select Region" << "Return";
        QTest::newRow("Full Screen, keypad Enter") << "Full Screen" << "KP_Enter";
    }

    void tilesTakeSpaceAndReturn()
    {
        QFETCH(QString, tile);
        QFETCH(QString, keys);
        QVERIFY(activateMainWindow());
        QVERIFY(press("page tab", "Screenshot"));
        QTest::qWait(300);
        for (int i = 0; i < 40 && focused().name != tile; ++i)
            key("Tab");
        QCOMPARE(focused().name, tile);
        const qsizetype before = shownWindows();
        key(keys);
        QVERIFY2(testenv::waitUntil([&] { return shownWindows() > before; }, 5000), qPrintable(tile));
        key("Escape");
        QVERIFY2(testenv::waitUntil([&] { return shownWindows() == before; }, 5000), qPrintable(tile));
    }

    void cleanupTestCase()
    {
        if (!norvel)
            return;
        norvel->process().terminate();
        QVERIFY(norvel->process().waitForFinished(30000));
    }
};

NORVEL_TEST_MAIN(TestAccessibility, QApplication)
#include "tst_accessibility.moc"
