#include "app/sctranslator.h"
#include "dialogs/scupgradewindow.h"
#include "dialogs/updatecheck.h"
#include "dialogs/updateserver.h"
#include "support/openedurls.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QJsonArray>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace {
// moc's parser does not follow raw strings, so the bodies are written out.
const QByteArray kNewer = "{\"win\": {\"version\": \"1.0.1\", \"size\": \"41MB\", \"date\": \"2025.06.01\", "
                          "\"url\": \"https://downloads.example.org/norvel-1.0.1.exe\", "
                          "\"change\": [\"Faster start\", \"Fewer crashes\"]}, \"mac\": {\"version\": \"9.9.9\"}}";

QByteArray json(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}
}

// The explicit check: the update window fetches "upgrade.json" itself from a
// real HTTPS server on the loopback address.
class TestSCUpgradeWindow : public QObject
{
    Q_OBJECT

    UpdateServer server;
    UpdateServer untrusted; // its certificate is never trusted
    OpenedUrls opened;

    static int shownPage(SCUpgradeWindow &window) { return window.findChild<QStackedWidget *>("stackedWidget")->currentIndex(); }
    static QString text(SCUpgradeWindow &window, const char *label)
    {
        return window.findChild<QLabel *>(label)->text();
    }

    std::unique_ptr<SCUpgradeWindow> openWindow(const QUrl &url)
    {
        updatecheck::setInfoUrl(url);
        auto window = std::make_unique<SCUpgradeWindow>();
        window->show();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.isRunning());
        QVERIFY(untrusted.isRunning());
        server.trust();
    }

    void versionComparison_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.0.1") << "1.0.1" << "1.0.0" << true;
        QTest::newRow("1.0.0.1") << "1.0.0.1" << "1.0.0" << true;
        QTest::newRow("same") << "1.0.0" << "1.0.0" << false;
        QTest::newRow("older") << "0.9.9" << "1.0.0" << false;
        QTest::newRow("empty") << "" << "1.0.0" << false;
        QTest::newRow("1.0.10 after 1.0.9") << "1.0.10" << "1.0.9" << true;
        QTest::newRow("1.0.9 before 1.0.10") << "1.0.9" << "1.0.10" << false;
        QTest::newRow("0.10") << "0.10" << "1.0.0" << false;
        QTest::newRow("trailing zero is the same") << "1.0.0.0" << "1.0.0" << false;
        QTest::newRow("two parts") << "1.1" << "1.0.0" << true;
        QTest::newRow("blanks around") << " 1.0.1 " << "1.0.0" << true;
        QTest::newRow("text after the number") << "1.0.1-beta" << "1.0.0" << false;
        QTest::newRow("prefix") << "v2.0.0" << "1.0.0" << false;
        QTest::newRow("not a version") << "latest" << "1.0.0" << false;
    }
    void versionComparison()
    {
        QFETCH(QString, candidate);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(updatecheck::isNewer(candidate, current), newer);
    }

    // Every way the answer can come back, through the real window.
    void explicitCheck_data()
    {
        QTest::addColumn<QString>("name"); // what is asked for on the server
        QTest::addColumn<QByteArray>("body"); // served under that name (none: nothing there)
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("page");
        // page 1 and 2: the version shown; page 3: part of the reason
        QTest::addColumn<QString>("expected");

        const int normal = 10000;
        const int up = SCUpgradeWindow::UpToDatePage, info = SCUpgradeWindow::UpgradeInfoPage,
                  failed = SCUpgradeWindow::CheckFailedPage;
        QTest::newRow("newer") << "newer.json" << kNewer << normal << info << "1.0.1";
        QTest::newRow("1.0.10") << "ten.json" << json("{'win':{'version':'1.0.10'}}") << normal << info
                                << "1.0.10";
        QTest::newRow("same") << "same.json" << json("{'win':{'version':'1.0.0'}}") << normal << up
                              << "1.0.0";
        QTest::newRow("older") << "older.json" << json("{'win':{'version':'0.9.9'}}") << normal << up
                               << "1.0.0";
        QTest::newRow("version missing") << "noversion.json" << json("{'win':{'size':'1MB'}}") << normal
                                         << up << "1.0.0";
        QTest::newRow("version a number") << "number.json" << json("{'win':{'version':2}}") << normal << up
                                          << "1.0.0";
        // Every answer that cannot be read ends on the failure page, never on "Waiting for checking...".
        QTest::newRow("not JSON") << "garbage.json" << QByteArray("<html>hello</html>") << normal << failed
                                  << "could not be read";
        QTest::newRow("array") << "array.json" << json("[{'win':{'version':'2.0'}}]") << normal << failed
                               << "could not be read";
        QTest::newRow("a bare value") << "value.json" << QByteArray("\"1.0.1\"") << normal << failed
                                      << "could not be read";
        QTest::newRow("empty object") << "empty.json" << QByteArray("{}") << normal << failed << "is empty";
        QTest::newRow("only mac") << "mac.json" << json("{'mac':{'version':'2.0'}}") << normal << failed
                                  << "nothing for this system";
        QTest::newRow("win not an object") << "winstring.json" << json("{'win':'1.0.1'}") << normal << failed
                                           << "nothing for this system";
        QTest::newRow("empty body") << "blank.json" << QByteArray(" ") << normal << failed << "could not be read";
        QTest::newRow("not found") << "missing.json" << QByteArray() << normal << failed << "Not Found";
        QTest::newRow("server down") << "closed" << QByteArray() << normal << failed << "refused";
        QTest::newRow("untrusted certificate") << "untrusted" << QByteArray() << normal << failed << "SSL";
        QTest::newRow("redirect to http") << "redirect-to-http" << QByteArray() << normal << failed << "edirect";
        QTest::newRow("body over 1 MiB") << "big.json" << QByteArray(updatecheck::kMaxBodyBytes + 1, ' ') << normal
                                         << failed << "larger than";
        QTest::newRow("over 1 MiB, length unannounced") << "huge-unannounced" << QByteArray() << normal << failed
                                                        << "larger than";
        QTest::newRow("no answer") << "stall" << QByteArray() << 1500 << failed << "did not answer";
        // The limit is for the whole request, not for each silence.
        QTest::newRow("one byte a second") << "drip" << QByteArray() << 1500 << failed << "did not answer";
    }
    void explicitCheck()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, body);
        QFETCH(int, timeoutMs);
        QFETCH(int, page);
        QFETCH(QString, expected);

        if (!body.isEmpty())
            server.put(name, body);
        const QUrl url = name == "closed"      ? UpdateServer::closedPortUrl()
                         : name == "untrusted" ? untrusted.url("same.json")
                                               : server.url(name);
        testenv::MessageRecorder messages;
        updatecheck::setTimeoutMs(timeoutMs);
        auto window = openWindow(url);
        QCOMPARE(shownPage(*window), int(SCUpgradeWindow::CheckingPage));
        QVERIFY2(testenv::waitUntil([&] { return shownPage(*window) == page; }, 15000),
                 qPrintable(messages.messages().join('\n')));
        updatecheck::setTimeoutMs(10000);
        QCOMPARE(shownPage(*window), page);
        if (page == SCUpgradeWindow::UpToDatePage)
            QCOMPARE(text(*window, "currentVersionLabel"), expected);
        if (page == SCUpgradeWindow::UpgradeInfoPage)
            QCOMPARE(text(*window, "newVersionLabel"), expected);
        if (page == SCUpgradeWindow::CheckFailedPage) {
            QVERIFY2(text(*window, "failureReasonLabel").contains(expected, Qt::CaseInsensitive),
                     qPrintable(text(*window, "failureReasonLabel")));
            QCOMPARE(text(*window, "checkFailedLabel"), QString("The check for updates failed."));
        }
    }

    // A failure of a known kind is said in the user's language, Qt's own
    // words after it; one of no known kind keeps Qt's words alone.
    void failureInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name"); // asked for on the server, or a special address
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("kind"); // the English source of the translated sentence; empty: none
        QTest::addColumn<QString>("detail"); // part of the raw detail that follows it
        const QString noConnection = "The update server could not be reached. Check the network connection.";
        const QString serverError = "The update server answered with an error.";
        for (const char *code : {"de_DE", "ja_JP", "oc_FR"}) {
            QTest::addRow("%s host not found", code) << code << "unknown host" << 10000 << noConnection << "not found";
            QTest::addRow("%s refused", code) << code << "closed" << 10000
                                              << "The update server refused the connection." << "refused";
            QTest::addRow("%s no answer", code) << code << "stall" << 1500
                                                << "The update server did not answer in time." << "within 1.5 s";
            QTest::addRow("%s server error", code) << code << "server-error" << 10000 << serverError
                                                   << "Internal Server Error";
            QTest::addRow("%s not found", code) << code << "missing.json" << 10000 << serverError << "Not Found";
            QTest::addRow("%s too large", code) << code << "huge-unannounced" << 10000
                                                << "The update information is too large." << "larger than";
            QTest::addRow("%s not JSON", code) << code << "garbage.json" << 10000
                                               << "The update information could not be read." << "illegal value";
            QTest::addRow("%s untrusted", code) << code << "untrusted" << 10000 << "" << "SSL";
        }
    }
    void failureInTheUsersLanguage()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(int, timeoutMs);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        server.put("garbage.json", "<html>hello</html>");
        SCTranslator translator;
        QVERIFY(translator.load(code));
        QCoreApplication::installTranslator(&translator);
        const auto restore = qScopeGuard([&] {
            QCoreApplication::removeTranslator(&translator);
            updatecheck::setTimeoutMs(10000);
        });
        // .invalid never resolves (RFC 2606).
        const QUrl url = name == "unknown host" ? QUrl("https://norvel-update.invalid/upgrade.json")
                         : name == "closed"     ? UpdateServer::closedPortUrl()
                         : name == "untrusted"  ? untrusted.url("same.json")
                                                : server.url(name);
        updatecheck::setTimeoutMs(timeoutMs);
        auto window = openWindow(url);
        QVERIFY(testenv::waitUntil([&] { return shownPage(*window) == SCUpgradeWindow::CheckFailedPage; }, 15000));
        const QString reason = text(*window, "failureReasonLabel");
        if (kind.isEmpty()) {
            QVERIFY2(reason.contains(detail) && !reason.contains('\n'), qPrintable(reason));
        } else {
            const QString translated = translator.translate("SCUpgradeWindow", kind.toUtf8().constData());
            QVERIFY(translated != kind);
            QVERIFY2(reason.startsWith(translated + "\n("), qPrintable(reason));
            QVERIFY2(reason.contains(detail, Qt::CaseInsensitive) && reason.endsWith(')'), qPrintable(reason));
        }
        QCOMPARE(text(*window, "checkFailedLabel"),
                 translator.translate("SCUpgradeWindow", "The check for updates failed."));
    }

    // The release notes scroll in the window's dark colours, not the desktop's.
    void releaseNotesScrollBarIsDark()
    {
        QJsonArray notes;
        for (int i = 0; i < 40; ++i)
            notes.append(QString("Change number %1").arg(i));
        SCUpgradeWindow window(nullptr, QJsonObject{{"win", QJsonObject{{"version", "2.0.0"}, {"change", notes}}}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar *bar = window.findChild<QTextEdit *>("upgradeInfoTextEdit")->verticalScrollBar();
        QVERIFY(testenv::waitUntil([&] { return bar->isVisible(); }, 3000));
        const QImage image = bar->grab().toImage();
        QCOMPARE(image.width(), 12);
        // The track at the bottom, the handle at the top (the notes start scrolled up).
        QCOMPARE(image.pixelColor(6, image.height() - 3).name(), QString("#28282e"));
        QCOMPARE(image.pixelColor(6, 12).name(), QString("#37373d"));
    }

    // A server that trickles the answer out (one byte a second, 200 s in all)
    // holds the window no longer than the 10 s limit.
    void slowServerEndsOnTheFailurePage()
    {
        QCOMPARE(updatecheck::timeoutMs(), 10000);
        QElapsedTimer clock;
        clock.start();
        auto window = openWindow(server.url("drip"));
        QVERIFY(testenv::waitUntil([&] { return shownPage(*window) == SCUpgradeWindow::CheckFailedPage; }, 30000));
        const qint64 elapsed = clock.elapsed();
        qInfo("The slow server's check ended after %lld ms", elapsed);
        QVERIFY2(elapsed >= 9500 && elapsed < 20000, qPrintable(QString::number(elapsed)));
        QVERIFY(text(*window, "failureReasonLabel").contains("within 10 s"));
    }

    void newerVersionPage()
    {
        server.put("newer.json", kNewer);
        auto window = openWindow(server.url("newer.json"));
        QVERIFY(testenv::waitUntil([&] { return shownPage(*window) == SCUpgradeWindow::UpgradeInfoPage; }, 15000));
        QCOMPARE(text(*window, "sizeLabel"), QString("41MB"));
        QCOMPARE(text(*window, "releaseDateLabel"), QString("2025.06.01"));
        QCOMPARE(window->findChild<QTextEdit *>("upgradeInfoTextEdit")->toPlainText(),
                 QString("Faster start\nFewer crashes\n"));

        opened.clear();
        QTest::mouseClick(window->findChild<QPushButton *>("upgradeBtn"), Qt::LeftButton);
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl("https://downloads.example.org/norvel-1.0.1.exe")});
        QVERIFY(window->isVisible());
        QTest::mouseClick(window->findChild<QPushButton *>("laterBtn"), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    // From the keyboard: Return presses Upgrade Now wherever the focus is
    // outside a button (the release notes), Escape closes as Remind Me Later.
    void newerVersionPageKeys()
    {
        server.put("newer.json", kNewer);
        auto window = openWindow(server.url("newer.json"));
        QVERIFY(testenv::waitUntil([&] { return shownPage(*window) == SCUpgradeWindow::UpgradeInfoPage; }, 15000));
        auto *notes = window->findChild<QTextEdit *>("upgradeInfoTextEdit");
        notes->setFocus();
        opened.clear();
        QTest::keyClick(notes, Qt::Key_Return);
        QVERIFY(testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, 5000));
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl("https://downloads.example.org/norvel-1.0.1.exe")});
        QVERIFY(window->isVisible());
        QTest::keyClick(notes, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
    }

    // The download address comes from the server: only a web page reaches the
    // browser, and an address that is not opened is never passed over in silence.
    void downloadAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://downloads.example.org/n.exe" << true;
        QTest::newRow("http") << "http://downloads.example.org/n.exe" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "norvel://run?cmd=rm" << false;
        QTest::newRow("no host") << "https:///n.exe" << false;
        QTest::newRow("missing") << "" << false;
    }
    void downloadAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QJsonObject win{{"version", "2.0.0"}};
        if (!url.isEmpty())
            win["url"] = url;
        testenv::MessageRecorder messages;
        SCUpgradeWindow window(nullptr, QJsonObject{{"win", win}});
        window.show();
        QCOMPARE(shownPage(window), int(SCUpgradeWindow::UpgradeInfoPage));
        opened.clear();
        // The box is modal: it is answered from inside its own loop.
        QString boxText;
        QTimer::singleShot(0, &window, [&] {
            testenv::waitUntil([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); },
                               opens ? 1000 : 5000);
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        QTest::mouseClick(window.findChild<QPushButton *>("upgradeBtn"), Qt::LeftButton);
        // The desktop's opener runs as a process of its own: give it time either way.
        testenv::waitUntil([&] { return !opened.urls().isEmpty(); }, opens ? 5000 : 700);
        QCOMPARE(opened.urls().size(), opens ? 1 : 0);
        if (opens) {
            QVERIFY2(boxText.isEmpty(), qPrintable(boxText));
        } else {
            QVERIFY2(boxText.startsWith("The download page could not be opened."), qPrintable(boxText));
            QVERIFY(boxText.contains(url));
            QVERIFY(messages.messages().join('\n').contains(url.isEmpty() ? "names no download address"
                                                                           : "Refusing to open the download address"));
        }
        QVERIFY(window.isVisible());
    }
};

NORVEL_TEST_MAIN(TestSCUpgradeWindow, QApplication)
#include "tst_scupgradewindow.moc"
