#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>

// Process-wide file logger: one file per run, one timestamped CRLF line per
// message, each message mirrored to Qt's message stream. Any thread may log.
class SCLogger : public QObject
{
    Q_OBJECT

public:
    static SCLogger *instance();

    bool init(const QString &path);

    void debug(const QString &message);
    void info(const QString &message);
    void warning(const QString &message);
    void error(const QString &message);

    QString logFilePath() const;
    bool isInitialized() const;

    // The per-user log folder (application data + "/logs"), also the crash-dump folder.
    static QString logFolder();
    // "quillbox_" + local time + ".log" inside the log folder.
    static QString defaultLogFilePath();

    // Installs the fatal-error handler that writes crash dumps into the log folder.
    static void installCrashHandler();
    static bool writeCrashDump(void *exceptionPointers);
    static QString crashDumpFolder();

private:
    explicit SCLogger(QObject *parent);
    ~SCLogger() override;

    void writeToFile(const QString &text);
    bool openFile();

    QFile file;
    QTextStream stream;
    QString m_logFilePath;
    mutable QMutex mutex;
    bool initialized = false;
};
