#include "desktop/savednotices.h"

#include "app/sclogger.h"
#include "platform/notifications.h"
#include "platform/showinfolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kOpen = QStringLiteral("open");
const QString kShowInFolder = QStringLiteral("show-in-folder");

} // namespace

SavedNotices::SavedNotices(QSystemTrayIcon *tray, QObject *parent)
    : QObject(parent), notifications(new platform::DesktopNotifications(tray, this))
{
    connect(notifications, &platform::DesktopNotifications::actionInvoked, this, &SavedNotices::onAction);
    connect(notifications, &platform::DesktopNotifications::closed, this, [this](quint32 id) { files.remove(id); });
    connect(notifications, &platform::DesktopNotifications::failed, this, [this](quint32 id, const QString &why) {
        SCLogger::instance()->info(
            QStringLiteral("No desktop notification for %1: %2").arg(files.take(id), why));
    });
}

SavedNotices::~SavedNotices() = default;

bool SavedNotices::tellSaved(const QString &path, Kind kind)
{
    const QString summary = kind == Kind::Recording ? tr("Recording saved") : tr("Screenshot saved");
    const QFileInfo info(path);
    // The name first: a notification may show only its first line.
    const QString body = info.fileName() + QLatin1Char('\n') + QDir::toNativeSeparators(info.absolutePath());
    const quint32 id = notifications->show(summary, body, {{kOpen, tr("Open")}, {kShowInFolder, tr("Show in folder")}},
                                           kind == Kind::Screenshot ? path : QString());
    if (id == 0) {
        SCLogger::instance()->info(QStringLiteral("No desktop notification for %1").arg(path));
        return false;
    }
    files.insert(id, path);
    return true;
}

void SavedNotices::onAction(quint32 id, const QString &key)
{
    const QString path = files.value(id);
    if (path.isEmpty())
        return;
    SCLogger::instance()->info(QStringLiteral("Notification action %1 for %2").arg(key, path));
    if (key == kOpen) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
            SCLogger::instance()->warning(QStringLiteral("Could not open file: %1").arg(path));
    } else if (key == kShowInFolder) {
        if (!platform::showInFolder(path))
            SCLogger::instance()->warning(QStringLiteral("Could not show in folder: %1").arg(path));
    }
}
