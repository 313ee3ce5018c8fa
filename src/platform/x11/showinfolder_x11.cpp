#include "platform/showinfolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObjectPath = QStringLiteral("/org/freedesktop/FileManager1");
// Long enough for a file manager that D-Bus has to start first.
constexpr int kCallTimeoutMs = 10000;

bool openFolder(const QString &folder)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    if (!opened)
        qWarning() << "Could not open folder:" << folder;
    return opened;
}

} // namespace

bool showInFolder(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return openFolder(folder);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kService, QStringLiteral("ShowItems"));
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    call << QStringList{uri} << QString();

    // Asynchronous, so a slow or hung file manager never blocks the interface.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, folder] {
        if (watcher->isError()) {
            qDebug() << "No file manager answered ShowItems:" << watcher->error().name() << "- opening" << folder;
            openFolder(folder);
        }
        watcher->deleteLater();
    });
    return true;
}

} // namespace platform
