#include "platform/showinfolder.h"

#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QStringList>

namespace platform {

bool showInFolder(const QString &path)
{
    // Explorer opens the containing folder with the file selected.
    const bool started = QProcess::startDetached(QStringLiteral("explorer"),
                                                 {QStringLiteral("/select,"), QDir::toNativeSeparators(path)});
    if (!started)
        qWarning() << "Could not start explorer for:" << path;
    return started;
}

} // namespace platform
