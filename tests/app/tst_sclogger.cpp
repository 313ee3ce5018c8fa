#include "app/sclogger.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QRegularExpression>

// The logger is one per process, so the cases run in order: before init, init,
// the level lines, a second init.
class TestLogger : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path() const { return dir.path() + "/nested/folder/run.log"; }

    QByteArray fileContent() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName("Zantaro");
        QCoreApplication::setApplicationName("Norvel");
    }

    void messageBeforeInitOnlyWarns()
    {
        QTest::ignoreMessage(QtWarningMsg, "Logger not initialized, cannot write: \"Info: early\"");
        QTest::ignoreMessage(QtInfoMsg, "[INFO] early");
        SCLogger::instance()->info("early");
        QVERIFY(!SCLogger::instance()->isInitialized());
        QVERIFY(!QFileInfo::exists(path()));
    }

    void defaultPath()
    {
        const QString file = SCLogger::defaultLogFilePath();
        QCOMPARE(QFileInfo(file).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/logs");
        QVERIFY2(QRegularExpression(R"(^quillbox_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.log$)")
                     .match(QFileInfo(file).fileName()).hasMatch(), qPrintable(file));
    }

    void initWritesHeader()
    {
        QVERIFY(SCLogger::instance()->init(path()));
        const QList<QByteArray> lines = fileContent().split('\n');
        QCOMPARE(lines.size(), 3); // two CRLF lines and the empty rest
        const QRegularExpression header(
            QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) - === Application Started ===\r$)"));
        const auto first = header.match(QString::fromUtf8(lines[0]));
        QVERIFY2(first.hasMatch(), lines[0].constData());
        QCOMPARE(QString::fromUtf8(lines[1]),
                 first.captured(1) + " - Log file initialized: " + path() + "\r");
    }

    void levelLines_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("fileText");
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("mirror");
        QTest::newRow("debug") << "debug" << "Debug: a \"quoted\" ümlaut" << int(QtDebugMsg)
                               << "[DEBUG] a \"quoted\" ümlaut";
        QTest::newRow("info") << "info" << "Info: a \"quoted\" ümlaut" << int(QtInfoMsg)
                              << "[INFO] a \"quoted\" ümlaut";
        QTest::newRow("warning") << "warning" << "Warning: a \"quoted\" ümlaut" << int(QtWarningMsg)
                                 << "[WARNING] a \"quoted\" ümlaut";
        QTest::newRow("error") << "error" << "Error: a \"quoted\" ümlaut" << int(QtCriticalMsg)
                               << "[ERROR] a \"quoted\" ümlaut";
    }

    void levelLines()
    {
        QFETCH(QString, level);
        QFETCH(QString, fileText);
        QFETCH(int, severity);
        QFETCH(QString, mirror);
        const QString message = QString::fromUtf8("a \"quoted\" ümlaut");
        QTest::ignoreMessage(QtMsgType(severity), mirror.toUtf8().constData());
        SCLogger *log = SCLogger::instance();
        QMetaObject::invokeMethod(log, [&] {
            if (level == "debug") log->debug(message);
            else if (level == "info") log->info(message);
            else if (level == "warning") log->warning(message);
            else log->error(message);
        });
        const QList<QByteArray> lines = fileContent().split('\n');
        const QString last = QString::fromUtf8(lines.at(lines.size() - 2));
        QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} - )"
                                    + QRegularExpression::escape(fileText) + "\r$")
                     .match(last).hasMatch(),
                 qPrintable(last));
    }

    void secondInitChangesNothing()
    {
        const QByteArray before = fileContent();
        QVERIFY(SCLogger::instance()->init(dir.path() + "/other.log"));
        QVERIFY(SCLogger::instance()->init(QString()));
        QCOMPARE(SCLogger::instance()->logFilePath(), path());
        QCOMPARE(fileContent(), before);
        QVERIFY(!QFileInfo::exists(dir.path() + "/other.log"));
    }

    void linesFromManyThreadsNeverInterleave()
    {
        const qsizetype before = fileContent().count('\n');
        // The mirrored lines would flood the test output.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        QList<QThread *> threads;
        for (int t = 0; t < 8; ++t) {
            threads << QThread::create([t] {
                for (int i = 0; i < 200; ++i)
                    SCLogger::instance()->info(QString("thread %1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            thread->wait();
            delete thread;
        }
        qInstallMessageHandler(previous);
        const QList<QByteArray> lines = fileContent().split('\n');
        QCOMPARE(lines.size() - 1 - before, 8 * 200);
        const QRegularExpression shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} - Info: thread \d line \d+\r$)");
        for (qsizetype i = before; i < lines.size() - 1; ++i)
            QVERIFY2(shape.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());
    }
};

NORVEL_TEST_MAIN(TestLogger, QCoreApplication)
#include "tst_sclogger.moc"
