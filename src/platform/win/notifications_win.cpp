#include "platform/notifications.h"

#include <QDebug>
#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

// The shell shows one balloon at a time and reports only a click on it: that
// click is the first action of the latest notification.
struct DesktopNotifications::Private
{
    QPointer<QSystemTrayIcon> tray;
    quint32 lastId = 0;
    QString firstAction;
};

DesktopNotifications::DesktopNotifications(QSystemTrayIcon *tray, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->tray = tray;
    if (!tray)
        return;
    connect(tray, &QSystemTrayIcon::messageClicked, this, [this] {
        if (d->lastId != 0 && !d->firstAction.isEmpty())
            Q_EMIT actionInvoked(d->lastId, d->firstAction);
    });
}

DesktopNotifications::~DesktopNotifications() = default;

quint32 DesktopNotifications::show(const QString &summary, const QString &body, const QList<Action> &actions,
                                   const QString &)
{
    if (!d->tray || !d->tray->isVisible() || !QSystemTrayIcon::supportsMessages()) {
        qWarning() << "No tray icon to show the notification from:" << summary << body;
        return 0;
    }
    d->firstAction = actions.isEmpty() ? QString() : actions.first().key;
    d->tray->showMessage(summary, body, QSystemTrayIcon::Information);
    return ++d->lastId;
}

} // namespace platform
