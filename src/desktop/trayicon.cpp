#include "desktop/trayicon.h"

#include "app/sclogger.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

const QString kLogo = QStringLiteral(":/res/forms/images/logo.svg");

// The logo, with a red dot in its lower right corner while recording.
QIcon trayPicture(bool recording)
{
    const QIcon logo(kLogo);
    if (!recording)
        return logo;
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = logo.pixmap(size, size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal dot = size * 0.5;
        painter.setPen(QPen(Qt::white, qMax(1.0, size / 16.0)));
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        painter.drawEllipse(QRectF(size - dot - 0.5, size - dot - 0.5, dot, dot));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent), contextMenu(std::make_unique<QMenu>()), tray(std::make_unique<QSystemTrayIcon>())
{
    recordAction = contextMenu->addAction(QString(), this, &TrayIcon::toggleRecordingRequested);
    screenshotAction = contextMenu->addAction(QString(), this, &TrayIcon::screenshotRequested);
    showAction = contextMenu->addAction(QString(), this, &TrayIcon::showWindowRequested);
    contextMenu->addSeparator();
    quitAction = contextMenu->addAction(QString(), this, &TrayIcon::quitRequested);
    tray->setContextMenu(contextMenu.get());
    // A click on the icon itself brings the window back, as in most trays.
    connect(tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT showWindowRequested();
    });
    setRecording(false);
    retranslate();
    // Qt puts the icon into a tray that comes later too.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        SCLogger::instance()->info(QStringLiteral("No system tray yet: the tray icon shows once the desktop offers one"));
    tray->show();
}

TrayIcon::~TrayIcon()
{
    tray->hide();
}

void TrayIcon::setRecording(bool isRecording)
{
    recording = isRecording;
    tray->setIcon(trayPicture(recording));
    retranslate();
}

void TrayIcon::retranslate()
{
    recordAction->setText(recording ? tr("Stop Recording") : tr("Start Recording"));
    screenshotAction->setText(tr("Screenshot"));
    showAction->setText(tr("Show Norvel"));
    quitAction->setText(tr("Quit"));
    tray->setToolTip(recording ? tr("Norvel is recording") : QStringLiteral("Norvel"));
}
