#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace testenv {

// Private HOME, XDG (runtime folder too) and temp folders under one temporary folder, so a test never
// touches another test's (or a user's) settings, library, logs or single-instance
// block. The session script gives the suite one HOME; each test takes its own.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    // Environment for a child process living in this home.
    QProcessEnvironment environment() const;
    // Sets this process's own environment to it (before QApplication exists).
    void applyToThisProcess() const;
    // Where the program keeps its logs inside this home.
    QString logFolder() const;
    // Every log file of the program in this home, oldest first, as one text.
    QString logText() const;
    QString dataFolder() const;
    QString settingsFile() const;
    // The paths the program's library file lists, in its order (none when it is missing).
    QStringList libraryFiles() const;

private:
    QTemporaryDir dir;
};

// The program under test (set by CTest).
QString norvelExecutable();
QString sourceDir();

// Polls until the condition holds or the time runs out, processing events.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// Runs a command and returns its standard output (trimmed); empty on failure.
QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000);

// What the program's start-up does to the application object that tests need too.
void prepareApplication();

// Records every message of Qt's message stream while it lives, and passes
// each on to the handler that was there before. One at a time.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList &messages();
};

// True inside the private desktop session that scripts/test starts.
bool inSession();

} // namespace testenv

// A QtTest main that first moves the test into a private home of its own.
#define NORVEL_TEST_MAIN(TestClass, AppClass)                                                                          \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        testenv::PrivateHome home;                                                                                     \
        home.applyToThisProcess();                                                                                     \
        AppClass app(argc, argv);                                                                                      \
        testenv::prepareApplication();                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
