#include "enginefolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

EngineFolders besideOrUnder(const QString &obsData)
{
    return {obsData + QStringLiteral("/obs-plugins/64bit"), obsData + QStringLiteral("/data/obs-plugins/%module%"),
            obsData + QStringLiteral("/data/libobs/"), {}};
}

} // namespace

EngineFolders engineFolders(const QString &programDir, const QString &systemModules, const QString &systemData,
                            const QStringList &moduleNames)
{
    const QString beside = programDir + QStringLiteral("/obs-data");
    if (QFileInfo(beside + QStringLiteral("/obs-plugins/64bit")).isDir() || systemModules.isEmpty())
        return besideOrUnder(beside);
    const QString shared = QDir::cleanPath(programDir + QStringLiteral("/../share/norvel/obs-data"));
    if (QFileInfo(shared + QStringLiteral("/obs-plugins/64bit")).isDir())
        return besideOrUnder(shared);
    return {systemModules, systemData + QStringLiteral("/obs-plugins/%module%"), systemData + QStringLiteral("/libobs/"),
            moduleNames};
}

EngineFolders programEngineFolders()
{
    return engineFolders(QCoreApplication::applicationDirPath(), QStringLiteral(NORVEL_SYSTEM_ENGINE_MODULES),
                         QStringLiteral(NORVEL_SYSTEM_ENGINE_DATA),
                         QString::fromLatin1(NORVEL_ENGINE_MODULES).split(QLatin1Char(','), Qt::SkipEmptyParts));
}
