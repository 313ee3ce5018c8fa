#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include "platform/platform.h"
#include "support/sharedmemory.h"

namespace testenv {

namespace {
const char *const kFolders[][2] = {
    {"HOME", "home"},           {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},   {"TMPDIR", "tmp"},
    {"XDG_RUNTIME_DIR", "runtime"},
};
}

PrivateHome::PrivateHome()
{
    for (const auto &folder : kFolders)
        QDir(dir.path()).mkpath(QString::fromLatin1(folder[1]));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(dir.path()).mkpath(QStringLiteral("home/Videos"));
    QDir(dir.path()).mkpath(QStringLiteral("home/Pictures"));
}

PrivateHome::~PrivateHome()
{
    dropOrphanedSharedMemory(dir.path());
}

QProcessEnvironment PrivateHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &folder : kFolders)
        env.insert(QString::fromLatin1(folder[0]), dir.path() + QLatin1Char('/') + QString::fromLatin1(folder[1]));
    return env;
}

void PrivateHome::applyToThisProcess() const
{
    for (const auto &folder : kFolders)
        qputenv(folder[0], (dir.path() + QLatin1Char('/') + QString::fromLatin1(folder[1])).toLocal8Bit());
}

QString PrivateHome::dataFolder() const
{
    return dir.path() + QStringLiteral("/data/Zantaro/Norvel");
}

QStringList PrivateHome::libraryFiles() const
{
    QFile file(dataFolder() + QStringLiteral("/file_data.json"));
    QStringList paths;
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
        paths << entry.toObject().value(QStringLiteral("filepath")).toString();
    return paths;
}

QString PrivateHome::logFolder() const
{
    return dataFolder() + QStringLiteral("/logs");
}

QString PrivateHome::logText() const
{
    QString text;
    for (const QString &name : QDir(logFolder()).entryList({QStringLiteral("quillbox_*.log")}, QDir::Files, QDir::Name)) {
        QFile file(logFolder() + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QString PrivateHome::settingsFile() const
{
    return dir.path() + QStringLiteral("/config/Zantaro/Norvel.conf");
}

QString norvelExecutable()
{
    return qEnvironmentVariable("NORVEL_EXE");
}

QString sourceDir()
{
    return qEnvironmentVariable("NORVEL_SOURCE_DIR");
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

QString run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

namespace {
QStringList g_recorded;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_recorded.append(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}
} // namespace

MessageRecorder::MessageRecorder()
{
    g_recorded.clear();
    g_previousHandler = qInstallMessageHandler(recordMessage);
}

MessageRecorder::~MessageRecorder()
{
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

QStringList &MessageRecorder::messages()
{
    return g_recorded;
}

void prepareApplication()
{
    platform::installWindowGeometryWatch();
}

bool inSession()
{
    return !qEnvironmentVariableIsEmpty("NORVEL_SESSION") && !qEnvironmentVariableIsEmpty("DISPLAY");
}

} // namespace testenv
