#include "platform/settingsfile.h"

#include <QStandardPaths>

namespace platform {

QString settingsFilePath(const QString &organization, const QString &application)
{
    // Where QSettings' native format keeps a user's store on Unix.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + organization
        + QLatin1Char('/') + application + QStringLiteral(".conf");
}

} // namespace platform
