#pragma once

#include <QString>
#include <QStringList>

// Where the engine's modules and data are taken from.
struct EngineFolders
{
    QString modules;    // the module binaries
    QString moduleData; // each module's data, "%module%" standing for its name
    QString libobsData; // libobs's own data, with the trailing slash
    // Empty: every module in `modules` is the program's. Otherwise only these
    // are: the system's folder also holds plugins that are not (Qt 5 ones).
    QStringList onlyModules;
};

// An "obs-data" folder beside the executable (the build folder, Windows) wins;
// then one in share/norvel of the tree the program lives in (a moved or
// self-contained installation that carries its own copy); otherwise the
// system's libobs installation, where the build names one (Linux packages).
// systemModules empty means there is none.
EngineFolders engineFolders(const QString &programDir, const QString &systemModules, const QString &systemData,
                            const QStringList &moduleNames);

// The folders of this build, for the running program.
EngineFolders programEngineFolders();
