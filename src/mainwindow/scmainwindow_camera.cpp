// The webcam switch and the camera window it shows and hides.
#include "scmainwindow.h"
#include "ui_scmainwindow.h"

#include "app/sclogger.h"
#include "tools/sccamerawindow.h"
#include "widgets/scswitchwidget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QThreadPool>

#include <utility>

void SCMainWindow::setupCameraToggle()
{
    connect(ui->webcamSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onWebcamSwitchToggled);
}

void SCMainWindow::onWebcamSwitchToggled(bool checked)
{
    const bool noCamera = QMediaDevices::videoInputs().isEmpty();
    if (checked && noCamera) {
        QMessageBox box(QMessageBox::Warning, tr("Warning"), tr("No camera device found!"), QMessageBox::Ok);
        box.setStyleSheet(messageBoxStyleSheet());
        box.exec();
        ui->webcamSwitch->setChecked(false);
        return;
    }
    // The switch toggles the window: a window hidden by its own controls while
    // the switch stayed on comes back when the switch goes off.
    if (checked || !noCamera)
        onShowCameraClicked();
}

void SCMainWindow::onShowCameraClicked()
{
    if (cameraWindow && cameraWindow->isVisible()) {
        SCLogger::instance()->info(QStringLiteral("Hiding camera window"));
        cameraWindow->hideCameraWindow();
        return;
    }
    if (cameraWindow) {
        SCLogger::instance()->info(QStringLiteral("Showing existing camera window"));
        positionCameraWindow();
        cameraWindow->show();
        cameraWindow->raise();
        cameraWindow->activateWindow();
        return;
    }
    if (cameraWindowPending) {
        // Turned off again before the window exists: it is not created.
        cameraWindowPending = false;
        return;
    }
    // The first creation goes through the thread pool and straight back to the
    // GUI thread; the window itself is only ever touched there.
    cameraWindowPending = true;
    QPointer<SCMainWindow> self(this);
    QThreadPool::globalInstance()->start([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->createCameraWindow();
            },
            Qt::QueuedConnection);
    });
}

void SCMainWindow::createCameraWindow()
{
    if (!std::exchange(cameraWindowPending, false) || cameraWindow)
        return;
    SCLogger::instance()->info(QStringLiteral("Creating new camera window"));
    cameraWindow = new SCCameraWindow;
    positionCameraWindow();
    cameraWindow->show();
    cameraWindow->raise();
    cameraWindow->activateWindow();
}

void SCMainWindow::onHideCameraClicked()
{
    if (cameraWindow)
        cameraWindow->hideCameraWindow();
}

void SCMainWindow::positionCameraWindow()
{
    if (!cameraWindow)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect geometry(area.right() - 20 - 320, area.bottom() - 20 - 240, 320, 240);
    cameraWindow->setGeometry(geometry);
    SCLogger::instance()->info(QStringLiteral("Positioned camera window at (%1,%2) with size %3x%4")
                                   .arg(geometry.x())
                                   .arg(geometry.y())
                                   .arg(geometry.width())
                                   .arg(geometry.height()));
}
