#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace platform {

// Desktop notifications with actions. On Linux they go to the session's
// notification service (org.freedesktop.Notifications over D-Bus); on Windows
// they are the tray icon's balloon, whose click is the first action.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        QString key;   // what actionInvoked reports
        QString label; // what the user sees
    };

    // tray: the icon Windows shows its balloons from (may be null); unused on Linux.
    explicit DesktopNotifications(QSystemTrayIcon *tray, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Asks for the notification without waiting for the desktop. Returns its id
    // (never 0), or 0 when nothing can show one; a service that does not answer
    // is reported through failed().
    quint32 show(const QString &summary, const QString &body, const QList<Action> &actions,
                 const QString &imagePath = QString());

Q_SIGNALS:
    void actionInvoked(quint32 id, const QString &key);
    // The notification could not be shown (no service runs, or it refused).
    void failed(quint32 id, const QString &why);
    void closed(quint32 id);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
