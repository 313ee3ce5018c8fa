#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace platform {
class DesktopNotifications;
}

// Tells the user through a desktop notification where a file went that was
// saved while the main window was out of sight, with "Open" and "Show in folder".
class SavedNotices : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Recording, Screenshot };

    // tray: where Windows shows notifications from (may be null).
    explicit SavedNotices(QSystemTrayIcon *tray, QObject *parent = nullptr);
    ~SavedNotices() override;

    // False when no notification can be shown (said in the log; nothing else changes).
    bool tellSaved(const QString &path, Kind kind);

private:
    void onAction(quint32 id, const QString &key);

    platform::DesktopNotifications *notifications = nullptr;
    // The file each notification of ours names, until it is closed.
    QHash<quint32, QString> files;
};
