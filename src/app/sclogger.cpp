#include "sclogger.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

SCLogger *s_instance = nullptr;
QString s_crashDumpFolder;

QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

SCLogger *SCLogger::instance()
{
    // The first call happens on the GUI thread during start-up.
    if (!s_instance)
        s_instance = new SCLogger(QCoreApplication::instance());
    return s_instance;
}

SCLogger::SCLogger(QObject *parent) : QObject(parent)
{
    stream.setEncoding(QStringConverter::Utf8);
}

SCLogger::~SCLogger()
{
    {
        QMutexLocker lock(&mutex);
        if (file.isOpen()) {
            stream.flush();
            file.close();
        }
    }
    if (s_instance == this)
        s_instance = nullptr;
}

QString SCLogger::logFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

QString SCLogger::defaultLogFilePath()
{
    return logFolder() + QStringLiteral("/quillbox_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log");
}

bool SCLogger::openFile()
{
    // Not Qt's text mode: it only translates line ends on Windows, and every
    // platform must write CRLF.
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool SCLogger::init(const QString &path)
{
    QMutexLocker lock(&mutex);
    if (initialized)
        return true;

    m_logFilePath = path.isEmpty() ? defaultLogFilePath() : path;
    QDir().mkpath(QFileInfo(m_logFilePath).absolutePath());

    file.setFileName(m_logFilePath);
    if (!openFile()) {
        qCritical() << "Failed to open log file:" << m_logFilePath;
        return false;
    }
    stream.setDevice(&file);
    const QString now = timestamp();
    stream << now << " - === Application Started ===\r\n";
    stream << now << " - Log file initialized: " << m_logFilePath << "\r\n";
    stream.flush();
    initialized = true;
    return true;
}

void SCLogger::writeToFile(const QString &text)
{
    QMutexLocker lock(&mutex);
    if (!initialized) {
        qWarning() << "Logger not initialized, cannot write:" << text;
        return;
    }
    if (!file.isOpen()) {
        if (!openFile()) {
            qCritical() << "Failed to open log file:" << m_logFilePath;
            return;
        }
        stream.setDevice(&file);
    }
    stream << timestamp() << " - " << text << "\r\n";
    stream.flush();
}

void SCLogger::debug(const QString &message)
{
    writeToFile(QStringLiteral("Debug: %1").arg(message));
    qDebug().noquote() << "[DEBUG]" << message;
}

void SCLogger::info(const QString &message)
{
    writeToFile(QStringLiteral("Info: %1").arg(message));
    qInfo().noquote() << "[INFO]" << message;
}

void SCLogger::warning(const QString &message)
{
    writeToFile(QStringLiteral("Warning: %1").arg(message));
    qWarning().noquote() << "[WARNING]" << message;
}

void SCLogger::error(const QString &message)
{
    writeToFile(QStringLiteral("Error: %1").arg(message));
    qCritical().noquote() << "[ERROR]" << message;
}

QString SCLogger::logFilePath() const
{
    QMutexLocker lock(&mutex);
    return m_logFilePath;
}

bool SCLogger::isInitialized() const
{
    QMutexLocker lock(&mutex);
    return initialized;
}

QString SCLogger::crashDumpFolder()
{
    return s_crashDumpFolder;
}

void SCLogger::installCrashHandler()
{
    if (s_crashDumpFolder.isEmpty())
        s_crashDumpFolder = logFolder();
    QDir().mkpath(s_crashDumpFolder);
    if (!platform::installCrashHandler(s_crashDumpFolder))
        qWarning() << "Failed to install the crash handler for" << s_crashDumpFolder;
}

bool SCLogger::writeCrashDump(void *exceptionPointers)
{
    return platform::writeCrashDump(exceptionPointers);
}
