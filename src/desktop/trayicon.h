#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The icon in the desktop's tray (StatusNotifierItem or XEmbed, whichever the
// desktop offers; the notification area on Windows): it shows whether a
// recording runs, and its menu starts or stops one, takes a screenshot, shows
// the main window and quits. The actions are the main window's; this only asks.
class TrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    void setRecording(bool recording);
    bool isRecording() const { return recording; }
    void retranslate();
    QSystemTrayIcon *systemTrayIcon() const { return tray.get(); }
    QMenu *menu() const { return contextMenu.get(); }

Q_SIGNALS:
    void toggleRecordingRequested();
    void screenshotRequested();
    void showWindowRequested();
    void quitRequested();

private:
    std::unique_ptr<QMenu> contextMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
    QAction *recordAction = nullptr;
    QAction *screenshotAction = nullptr;
    QAction *showAction = nullptr;
    QAction *quitAction = nullptr;
    bool recording = false;
};
