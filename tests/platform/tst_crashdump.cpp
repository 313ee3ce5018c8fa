#include "platform/platform.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile int g_depthLimit = 1 << 30;

// Deep enough to run out of any thread's stack; the padding keeps every frame large.
int recurse(int depth)
{
    volatile char padding[1024];
    padding[0] = char(depth);
    return depth < g_depthLimit ? recurse(depth + 1) + padding[0] : 0;
}

} // namespace

// Crashes in a child process with the crash handler installed: the dump must be
// written whatever thread dies, also when that thread's own stack is used up.
class TestCrashDump : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashOnAnyThreadLeavesADump_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stack overflow on a worker thread") << "overflow worker";
        QTest::newRow("stack overflow on the main thread") << "overflow main";
        QTest::newRow("SIGSEGV raised on a worker thread") << "raise worker";
    }

    void crashOnAnyThreadLeavesADump()
    {
        QFETCH(QString, how);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (!platform::installCrashHandler(folder.path()))
                ::_exit(3);
            const auto crash = [&how] {
                if (how.startsWith("overflow"))
                    recurse(0);
                else
                    ::raise(SIGSEGV); // on the calling thread
            };
            if (how.endsWith("worker"))
                std::thread(crash).join();
            else
                crash();
            ::_exit(4);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(status)));
        QCOMPARE(WTERMSIG(status), SIGSEGV);
        const QStringList dumps = QDir(folder.path()).entryList({"crash_*.dmp"}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QFile dump(folder.filePath(dumps[0]));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        QVERIFY2(text.contains("signal: SIGSEGV"), text.left(300).constData());
        QVERIFY(text.contains("backtrace:"));
    }
};

NORVEL_TEST_MAIN(TestCrashDump, QCoreApplication)
#include "tst_crashdump.moc"
