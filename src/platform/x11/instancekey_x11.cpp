#include "platform/instancekey.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString singleInstanceKeyFolder()
{
    // The user's runtime folder (theirs alone, one per login); without one, the
    // program's own data folder, which is the user's too.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
    }
    return folder;
}

} // namespace platform
