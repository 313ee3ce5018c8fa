#include "platform/showinfolder.h"
#include "platform/win/win32core.h"

#include <QDebug>
#include <QDir>
#include <QProcess>

namespace platform {

bool showInFolder(const QString &path)
{
    // Explorer opens the containing folder with the file selected. Its command
    // line is given as it stands: Qt would quote the path only if it held a blank.
    const std::wstring arguments = win32::explorerSelectArguments(QDir::toNativeSeparators(path).toStdWString());
    if (arguments.empty()) {
        qWarning() << "Cannot show in Explorer:" << path;
        return false;
    }
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer"));
    explorer.setNativeArguments(QString::fromStdWString(arguments));
    const bool started = explorer.startDetached();
    if (!started)
        qWarning() << "Could not start explorer for:" << path;
    return started;
}

} // namespace platform
