#include "app/commandline.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QProcess>

using commandline::Request;
using platform::InstanceCommand;

Q_DECLARE_METATYPE(Request::Kind)
Q_DECLARE_METATYPE(std::optional<InstanceCommand>)

// What each command line asks for, and the program's answer in a terminal.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Request::Kind>("kind");
        QTest::addColumn<std::optional<InstanceCommand>>("command");
        const std::optional<InstanceCommand> none;
        QTest::newRow("no arguments") << QStringList{} << Request::Kind::Run << none;
        QTest::newRow("toggle") << QStringList{"--toggle-recording"} << Request::Kind::Run
                                << std::optional(InstanceCommand::ToggleRecording);
        QTest::newRow("screenshot") << QStringList{"--screenshot"} << Request::Kind::Run
                                    << std::optional(InstanceCommand::Screenshot);
        QTest::newRow("help") << QStringList{"--help"} << Request::Kind::Help << none;
        QTest::newRow("-h") << QStringList{"-h"} << Request::Kind::Help << none;
        QTest::newRow("version") << QStringList{"--version"} << Request::Kind::Version << none;
        QTest::newRow("-v") << QStringList{"-v"} << Request::Kind::Version << none;
        QTest::newRow("unknown option") << QStringList{"--record"} << Request::Kind::Error << none;
        QTest::newRow("stray argument") << QStringList{"file.mp4"} << Request::Kind::Error << none;
        QTest::newRow("two commands") << QStringList{"--screenshot", "--toggle-recording"} << Request::Kind::Error
                                      << none;
        // The toolkit's own options are the toolkit's.
        QTest::newRow("Qt's -platform") << QStringList{"-platform", "xcb", "--screenshot"} << Request::Kind::Run
                                        << std::optional(InstanceCommand::Screenshot);
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Request::Kind, kind);
        QFETCH(std::optional<InstanceCommand>, command);
        const Request request = commandline::parse(QStringList{"norvel"} + arguments);
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.command, command);
        QCOMPARE(request.text.isEmpty(), kind == Request::Kind::Run);
    }

    // Answered in the terminal without a window: no display is reachable, so
    // any attempt to open one would end the program with an error.
    void answeredWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "--toggle-recording" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Norvel 1.0.0" << "";
        QTest::newRow("unknown") << QStringList{"--bogus"} << 1 << "" << "Unknown option 'bogus'.";
        QTest::newRow("stray") << QStringList{"extra"} << 1 << "" << "Unexpected argument: extra";
    }

    void answeredWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        testenv::PrivateHome home;
        QProcessEnvironment env = home.environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(testenv::norvelExecutable(), arguments);
        QVERIFY(process.waitForFinished(20000));
        const QString stdoutText = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString stderrText = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY2(stdoutText.contains(out), qPrintable(stdoutText));
        QVERIFY2(stderrText.contains(err), qPrintable(stderrText));
        if (exitCode != 0)
            QVERIFY(stderrText.contains("--help for the options"));
        // Nothing of a start: no log folder was made.
        QVERIFY(!QFileInfo::exists(home.logFolder()));
    }
};

NORVEL_TEST_MAIN(TestCommandLine, QCoreApplication)

#include "tst_commandline.moc"
