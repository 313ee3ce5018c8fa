#include "platform/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QHash>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The desktop entry and icon the package installs.
const QString kAppId = QStringLiteral("com.zantaro.Norvel");
// Long enough for a service that D-Bus starts on the first call.
constexpr int kCallTimeoutMs = 10000;

// Receives the service's signals; QtDBus delivers them to slots only.
class ServiceSignals : public QObject
{
    Q_OBJECT

public:
    explicit ServiceSignals(std::function<void(quint32, const QString &)> action,
                            std::function<void(quint32)> close)
        : onAction(std::move(action)), onClosed(std::move(close))
    {
    }

public Q_SLOTS:
    void actionInvoked(uint id, const QString &key) { onAction(id, key); }
    void notificationClosed(uint id, uint /*reason*/) { onClosed(id); }

private:
    std::function<void(quint32, const QString &)> onAction;
    std::function<void(quint32)> onClosed;
};

} // namespace

struct DesktopNotifications::Private
{
    quint32 lastId = 0;
    // The service's ids of our notifications, to ours.
    QHash<quint32, quint32> ours;
    std::unique_ptr<ServiceSignals> receiver;
};

DesktopNotifications::DesktopNotifications(QSystemTrayIcon *, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->receiver = std::make_unique<ServiceSignals>(
        [this](quint32 serviceId, const QString &key) {
            if (const quint32 id = d->ours.value(serviceId))
                Q_EMIT actionInvoked(id, key);
        },
        [this](quint32 serviceId) {
            if (const quint32 id = d->ours.take(serviceId))
                Q_EMIT closed(id);
        });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Any sender: the service's unique name changes when it is restarted.
    bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), d->receiver.get(),
                SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), d->receiver.get(),
                SLOT(notificationClosed(uint, uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

quint32 DesktopNotifications::show(const QString &summary, const QString &body, const QList<Action> &actions,
                                   const QString &imagePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qWarning() << "No session bus: the notification is not shown:" << summary << body;
        return 0;
    }
    QStringList actionList;
    for (const Action &action : actions)
        actionList << action.key << action.label;
    QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId}};
    if (!imagePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), QString::fromUtf8(QUrl::fromLocalFile(imagePath).toEncoded()));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    call << QStringLiteral("Norvel") << uint(0) << kAppId << summary << body << actionList << hints << int(-1);
    const quint32 id = ++d->lastId;
    // Asynchronous: a slow or missing service never holds up the program.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, id, summary, body] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            const QString why = reply.error().name() + QStringLiteral(": ") + reply.error().message();
            qWarning().noquote() << "No notification shown (" + why + "):" << summary << body;
            Q_EMIT failed(id, why);
            return;
        }
        d->ours.insert(reply.value(), id);
    });
    return id;
}

} // namespace platform

#include "notifications_x11.moc"
